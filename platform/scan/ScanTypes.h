// What a scan is asked for and what it gives: shared by the scanning program (which talks to
// SANE) and the main program (which talks to the scanning program).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plat::scan {

struct SaneDevice {
    std::string name;  // what sane_open takes
    std::string vendor, model, type;
};

// One setting of a scanner as the device describes it: its kind, unit, and the values it takes
// (a list, or a range from min to max in steps of `step`, 0 for any).
struct ScanOption {
    enum class Kind { Int, Fixed, String, Bool };
    std::string name;   // "mode", "resolution", "source", "tl-x", "tl-y", "br-x", "br-y"
    std::string title;  // the device's own words for it
    Kind kind = Kind::Int;
    std::string unit;                  // "mm", "dpi", "pixel", "%" or ""
    std::vector<std::string> choices;  // the values of a list, as text
    bool range = false;
    double min = 0, max = 0, step = 0;
    std::string value;  // the value now, as text
};

struct ScanRequest {
    std::string device;  // empty: the first device
    std::string mode;    // "Color", "Gray", "Lineart"...; empty: the device's default
    int resolution = 0;  // dpi; 0: the device's default
    std::string source;  // "Flatbed", "Automatic Document Feeder"...; empty: the default
    // Further device options by name, set after the ones above ("depth" = "16", "tl-x" = "10").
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

// Whether a source name is a document feeder (read until it is empty).
bool IsFeederSource(const std::string& source);

}  // namespace plat::scan
