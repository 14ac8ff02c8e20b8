// Scanning through SANE, loaded when first needed: the program starts and runs without it (the
// scan commands are then off). The calls block, so they run on a worker; each finished page
// comes out as a packed DIB (24-bit colour, 8-bit grey with a grey palette, or 1-bit with black
// for 1), bottom-up as the DIB format keeps its rows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plat::scan {

struct SaneDevice {
    std::string name;  // what sane_open takes
    std::string vendor, model, type;
};

// True when libsane could be loaded and initialised (once per process).
bool SaneAvailable();

// The scanners SANE finds now (this may take seconds: call it on a worker). False with *why when
// SANE is missing or the query failed.
bool ListSaneDevices(std::vector<SaneDevice>& devices, std::string* why = nullptr);

struct ScanRequest {
    std::string device;  // empty: the first device
    std::string mode;    // "Color", "Gray", "Lineart"...; empty: the device's default
    int resolution = 0;  // dpi; 0: the device's default
    std::string source;  // "Flatbed", "Automatic Document Feeder"...; empty: the default
    // Further device options by name, set after the ones above ("depth" = "16", "three-pass" = "yes").
    std::vector<std::pair<std::string, std::string>> options;
    // Pages at most: a feeder is read until it is empty, a flatbed gives one page.
    int maxPages = 1;
    // A page is refused before it is read when it is larger than this.
    uint64_t maxPixels = uint64_t(1) << 28;
    uint32_t maxSide = 1u << 20;
};

enum class ScanResult { Done, Cancelled, NoSane, NoDevice, Failed };

struct ScanOutcome {
    ScanResult result = ScanResult::Failed;
    int pages = 0;    // pages handed to the receiver
    std::string why;  // SANE's status text (or ours) when it failed
};

// Scans pages with the request's settings and hands each finished page (a packed DIB) to
// `page`, on this thread. `cancel` is looked at between reads; a set flag stops the scanner
// (sane_cancel) and the page being read is dropped.
ScanOutcome ScanPages(const ScanRequest& request, const std::function<void(std::vector<uint8_t> dib)>& page,
                      const std::atomic<bool>& cancel, const std::function<void(int percent)>& progress = {});

// Whether a source name is a document feeder (read until it is empty).
bool IsFeederSource(const std::string& source);

}  // namespace plat::scan
