// The first thing a start of Orvix does: hand its path to a running instance and end, or become
// the running instance and keep the socket that later starts talk to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/CommandLine.h"

namespace plat {
class InstanceServer;
}

namespace orv::app {

// The name the instance socket goes by.
inline constexpr const char kInstanceName[] = "Orvella";

// Frames that arrive on the socket's thread wait here until the user-interface thread is ready;
// from then on each arrival calls the notifier, which posts a drain to the UI thread.
class HandOverMailbox {
public:
    void Put(std::vector<uint8_t> frame);
    // Installs the notifier (called on the socket's thread) and calls it once when frames wait.
    void SetNotifier(std::function<void()> notify);
    std::vector<std::vector<uint8_t>> TakeAll();

private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> frames_;
    std::function<void()> notify_;
};

struct InstanceStart {
    bool handedOver = false;                       // a running instance took the start: end now
    std::unique_ptr<plat::InstanceServer> server;  // set when this start is the running instance
    std::string message;                           // what to tell the user on stderr, if anything
};

// The launcher's part of a start, before any toolkit library is loaded: with `oneInstance` on,
// one attempt to give the start's request to a running instance.
enum class QuickHandOver {
    HandedOver,  // the running instance took it: the start ends (with `message`, if any, on stderr)
    NoInstance,  // none runs (or one instance is off): the program proper starts and claims
    NoAnswer,    // one runs but did not take it: the program proper starts on its own, without
                 // asking again (`message` says so); kStandaloneVariable tells it
};
QuickHandOver TryHandOver(const CommandLineInfo& cl, const std::filesystem::path& workingFolder, bool oneInstance,
                          std::string& message, std::string_view name = kInstanceName);

// Set to 1 in the program proper's environment when it must run without the instance socket.
inline constexpr const char kStandaloneVariable[] = "ORVIX_STANDALONE";

// With `oneInstance` off every start runs on its own (no socket). Otherwise: send the start's
// request (raise only, or open the absolute path) to a running instance; when none answers,
// claim the socket, delivering later frames to `mailbox`. A path too long to hand over is
// reported and the running instance is only raised. `name` is the program's socket name.
InstanceStart ClaimOrHandOver(const CommandLineInfo& cl, const std::filesystem::path& workingFolder, bool oneInstance,
                              std::shared_ptr<HandOverMailbox> mailbox, std::string_view name = kInstanceName);

}  // namespace orv::app
