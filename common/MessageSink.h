// How core code (workers, engines) reaches a window: it posts a private message with an owned
// payload. The gui side implements the sink over the toolkit's event queue; the receiver takes
// the payload. When the receiving window is gone, the payload is simply destroyed.
#pragma once

#include <cstdint>
#include <memory>

namespace orv {

// Identifiers of the program's private messages (WM_OV_*). The list lives in OvMessages.h.
using MessageId = uint32_t;

// Base of every payload that travels with a message.
struct MessagePayload {
    virtual ~MessagePayload() = default;
};

// A payload that carries one value (texts, plain records).
template <typename T>
struct ValuePayload : MessagePayload {
    explicit ValuePayload(T v) : value(std::move(v)) {}
    T value;
};

struct PostedMessage {
    MessageId id = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    std::unique_ptr<MessagePayload> payload;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Queues the message for the receiver's thread; never blocks and never runs the handler
    // on the caller's thread. Safe to call from any thread.
    virtual void Post(PostedMessage message) = 0;

    void Post(MessageId id, uint64_t wParam = 0, int64_t lParam = 0,
              std::unique_ptr<MessagePayload> payload = nullptr) {
        Post(PostedMessage{id, wParam, lParam, std::move(payload)});
    }
};

}  // namespace orv
