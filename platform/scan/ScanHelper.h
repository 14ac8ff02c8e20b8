// Scanning from the main program: SANE runs in a small program of our own (OrvixScan, beside
// the main program), started for each device list, settings query and scan and spoken to over a
// socket (ScanProtocol.h). A back end's threads, hangs and crashes stay in that process: Cancel
// asks it to stop and ends it when it does not, and a scan never leaves this process waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/scan/ScanTypes.h"

namespace plat::scan {

// True when libsane1 is installed (looked at once; SANE is never started in this process).
bool SaneInstalled();

class ScanHelper {
public:
    explicit ScanHelper(std::filesystem::path program) : program_(std::move(program)) {}

    // SANE is installed and the scanning program is there to run it.
    bool Available() const;

    // The scanners SANE finds now (may take seconds: call it on a worker).
    bool ListDevices(std::vector<SaneDevice>& devices, std::string* why = nullptr) const;

    // The settings `device` offers for a scan dialog; *device is set to the scanner read when it
    // was empty (the first one).
    ScanResult ReadOptions(std::string& device, std::vector<ScanOption>& options, std::string* why = nullptr) const;

    // Scans pages and hands each finished page (a packed DIB) to `page` on this thread. `cancel`
    // is looked at ten times a second: the page being read is dropped, no page is handed over
    // after it, and the scan ends within `cancelGrace` whatever the back end does.
    ScanOutcome Scan(const ScanRequest& request, const std::function<void(std::vector<uint8_t> dib)>& page,
                     const std::atomic<bool>& cancel, const std::function<void(int percent)>& progress = {}) const;

    // How long a cancelled or finished scanning program may take to end before it is killed.
    std::chrono::milliseconds cancelGrace{3000};
    // A scanner silent for this long has stopped: the scan fails.
    std::chrono::milliseconds silenceLimit{std::chrono::minutes(3)};

private:
    std::filesystem::path program_;
};

}  // namespace plat::scan
