// OrvixScan: runs SANE for the main program, one request a run. Its standard input is a socket
// to the main program (platform/scan/ScanProtocol.h): the request comes in, the devices,
// settings or pages go out, then the end frame. Cancel may come at any time; so does the end of
// the main program, which ends this one too.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "platform/scan/SaneScanner.h"
#include "platform/scan/ScanProtocol.h"

namespace {

namespace proto = plat::scan::proto;
using plat::scan::ScanResult;

int channel = -1;

// Sends a frame; a main program that no longer listens ends this one.
void Send(char type, std::string_view payload) {
    const std::string bytes = proto::EncodeFrame(type, payload);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(channel, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(3);
        done += size_t(n);
    }
}

// The end frame, then out. Whatever SANE still holds goes with the process: some back ends
// stop their own threads in ways that do not suit an orderly exit.
[[noreturn]] void End(ScanResult result, int pages, const std::string& why) {
    Send(proto::kEnd, proto::EncodeFields({std::to_string(int(result)), std::to_string(pages), why}));
    ::_exit(0);
}

}  // namespace

// libsane and its back ends keep blocks until the process ends; the leak checker of the
// sanitizer build is told they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane\n"; }

int main() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The socket moves off the standard streams: what a back end prints goes to standard error.
    channel = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (channel < 0) return 2;
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, 0);
    ::dup2(2, 1);

    proto::FrameReader reader;
    char type = 0;
    std::string payload;
    char buffer[4096];
    while (!reader.Next(type, payload)) {
        const ssize_t n = ::recv(channel, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || reader.Broken()) return 2;
        reader.Feed(buffer, size_t(n));
    }
    std::string command;
    const auto fields = proto::DecodeFields(payload);
    const auto request = fields ? proto::RequestFromFields(*fields, command) : std::nullopt;
    if (type != proto::kRequest || !request) return 2;

    // Cancel, or the main program gone, stops the scan at its next read.
    static std::atomic<bool> cancel{false};
    std::thread([r = std::move(reader)]() mutable {
        char t = 0;
        std::string p;
        char b[256];
        for (;;) {
            while (r.Next(t, p))
                if (t == proto::kCancel) cancel = true;
            const ssize_t n = ::recv(channel, b, sizeof b, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || r.Broken()) {
                cancel = true;
                return;
            }
            r.Feed(b, size_t(n));
        }
    }).detach();

    std::string why;
    if (command == "devices") {
        std::vector<plat::scan::SaneDevice> devices;
        const bool listed = plat::scan::ListSaneDevices(devices, &why);
        for (const auto& d : devices) Send(proto::kDevice, proto::EncodeFields({d.name, d.vendor, d.model, d.type}));
        End(listed ? ScanResult::Done : plat::scan::SaneLoaded() ? ScanResult::Failed : ScanResult::NoSane, 0, why);
    }
    if (command == "options") {
        std::string device = request->device;
        std::vector<plat::scan::ScanOption> options;
        const ScanResult r = plat::scan::ReadSaneOptions(device, options, &why);
        if (r == ScanResult::Done) Send(proto::kDevice, proto::EncodeFields({device, "", "", ""}));
        for (const auto& o : options) Send(proto::kOption, proto::EncodeFields(proto::OptionFields(o)));
        End(r, 0, why);
    }
    if (command == "scan") {
        int lastPercent = -1;
        const plat::scan::ScanOutcome out = plat::scan::ScanPages(
            *request,
            [](std::vector<uint8_t> dib) {
                Send(proto::kPageStart, std::to_string(dib.size()));
                for (size_t at = 0; at < dib.size(); at += proto::kRowsChunk) {
                    const size_t n = std::min(proto::kRowsChunk, dib.size() - at);
                    Send(proto::kRows, std::string_view(reinterpret_cast<const char*>(dib.data() + at), n));
                }
                Send(proto::kPageEnd, {});
            },
            cancel,
            [&lastPercent](int percent) {
                if (percent == lastPercent) return;
                lastPercent = percent;
                Send(proto::kProgress, std::to_string(percent));
            });
        End(out.result, out.pages, out.why);
    }
    End(ScanResult::Failed, 0, "unknown request " + command);
}
