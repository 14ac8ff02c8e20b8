// The private messages on the toolkit's side: one event type that carries a PostedMessage
// (the id says which message, the payload is the typed object of FrameMessages.h), and the
// MessageSink that core code posts through. A message still queued when its window goes away
// is deleted with the event, and its payload with it.
#pragma once

#include <memory>

#include <wx/event.h>
#include <wx/weakref.h>

#include "common/MessageSink.h"

namespace orv::app {

class OvMessageEvent : public wxEvent {
public:
    OvMessageEvent(wxEventType type, std::shared_ptr<PostedMessage> message)
        : wxEvent(0, type), message_(std::move(message)) {}
    wxEvent* Clone() const override { return new OvMessageEvent(*this); }
    // The message, taken once (a second take gives an empty message).
    PostedMessage Take() {
        if (!message_) return {};
        PostedMessage m = std::move(*message_);
        message_.reset();
        return m;
    }

private:
    std::shared_ptr<PostedMessage> message_;
};

wxDECLARE_EVENT(EVT_OV_MESSAGE, OvMessageEvent);

// Posts to a window's event queue from any thread.
class WindowMessageSink : public MessageSink {
public:
    explicit WindowMessageSink(wxEvtHandler* target) : target_(target) {}
    using MessageSink::Post;
    void Post(PostedMessage message) override;

private:
    wxEvtHandler* target_;
};

}  // namespace orv::app
