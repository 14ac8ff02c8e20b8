#include "app/core/InstanceHandOver.h"

#include <chrono>
#include <cstdio>
#include <utility>
#include <thread>

#include "app/core/HandOver.h"
#include "common/ResourceText.h"
#include "platform/instance/SingleInstance.h"

namespace orv::app {
namespace {
constexpr unsigned kIdsPathTooLong = 39918;  // "The path is too long to hand over (%zu bytes; ...)"
constexpr unsigned kIdsNoAnswer = 39919;     // "The running Orvix does not answer; ..."

// The frame a start sends; a path too long to hand over becomes a plain raise, and `tooLong`
// says so.
std::vector<uint8_t> StartFrame(const CommandLineInfo& cl, const std::filesystem::path& workingFolder,
                                std::string& tooLong) {
    HandOverRequest request = MakeHandOverRequest(MakeHandOverPath(cl.fileName, workingFolder), cl.trayStart);
    std::vector<uint8_t> frame = EncodeHandOver(request);
    if (frame.empty()) {
        char text[256];
        std::snprintf(text, sizeof text, LoadResourceText(kIdsPathTooLong).c_str(), request.path.size());
        tooLong = text;
        frame = EncodeHandOver(HandOverRequest{});
    }
    return frame;
}
}  // namespace

void HandOverMailbox::Put(std::vector<uint8_t> frame) {
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.push_back(std::move(frame));
        notify = notify_;
    }
    if (notify) notify();
}

void HandOverMailbox::SetNotifier(std::function<void()> notify) {
    bool waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        notify_ = std::move(notify);
        waiting = !frames_.empty();
    }
    if (waiting && notify_) notify_();
}

std::vector<std::vector<uint8_t>> HandOverMailbox::TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(frames_, {});
}

QuickHandOver TryHandOver(const CommandLineInfo& cl, const std::filesystem::path& workingFolder, bool oneInstance,
                          std::string& message, std::string_view name) {
    if (!oneInstance) return QuickHandOver::NoInstance;
    std::string tooLong;
    const std::vector<uint8_t> frame = StartFrame(cl, workingFolder, tooLong);
    switch (plat::SendToInstance(name, frame)) {
    case plat::SendResult::Delivered: message = tooLong; return QuickHandOver::HandedOver;
    case plat::SendResult::Failed: message = LoadResourceText(kIdsNoAnswer); return QuickHandOver::NoAnswer;
    case plat::SendResult::NoInstance: break;
    }
    return QuickHandOver::NoInstance;
}

InstanceStart ClaimOrHandOver(const CommandLineInfo& cl, const std::filesystem::path& workingFolder, bool oneInstance,
                              std::shared_ptr<HandOverMailbox> mailbox, std::string_view name) {
    InstanceStart out;
    if (!oneInstance) return out;
    std::string tooLong;
    const std::vector<uint8_t> frame = StartFrame(cl, workingFolder, tooLong);
    // Between a first instance taking the lock and listening there is a short gap; a start that
    // falls into it tries again rather than starting a second instance.
    for (int attempt = 0; attempt < 50; ++attempt) {
        switch (plat::SendToInstance(name, frame)) {
        case plat::SendResult::Delivered:
            out.handedOver = true;
            out.message = tooLong;
            return out;
        case plat::SendResult::Failed: out.message = LoadResourceText(kIdsNoAnswer); return out;
        case plat::SendResult::NoInstance: break;
        }
        std::string error;
        out.server = plat::InstanceServer::Claim(
            name, kHandOverFrameMax, [mailbox](std::vector<uint8_t> f) { mailbox->Put(std::move(f)); }, &error);
        if (out.server) return out;
        if (!error.empty()) {
            out.message = error;  // no usable socket folder: run without single instance
            return out;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return out;
}

}  // namespace orv::app
