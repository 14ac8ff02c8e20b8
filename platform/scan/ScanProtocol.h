// What the main program and the scanning program (OrvixScan) say to each other over one stream
// socket: frames of a type byte, a 4-byte little-endian length and that many bytes. A payload
// is a list of fields, each a 4-byte little-endian length and its bytes.
//
//   main -> scanning program   'Q' the request: the command ("devices", "options", "scan") and
//                                  its fields; 'C' cancel
//   scanning program -> main   'D' a device (name, vendor, model, type)
//                              'O' a setting (see ScanOption)
//                              'G' progress of the page being read (percent)
//                              'P' a page begins: its size in bytes (a packed DIB)
//                              'R' the next bytes of the page ('P' to 'E' carry its rows)
//                              'E' the page is whole
//                              'X' the end: result, pages, why
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scan/ScanTypes.h"

namespace plat::scan::proto {

enum Frame : char {
    kRequest = 'Q',
    kCancel = 'C',
    kDevice = 'D',
    kOption = 'O',
    kProgress = 'G',
    kPageStart = 'P',
    kRows = 'R',
    kPageEnd = 'E',
    kEnd = 'X',
};

// A frame larger than this is a broken stream.
constexpr uint32_t kMaxPayload = 16u << 20;
// Rows go in frames of at most this much.
constexpr size_t kRowsChunk = 1u << 20;

std::string EncodeFrame(char type, std::string_view payload);
std::string EncodeFields(const std::vector<std::string>& fields);
// The fields of a payload; nullopt when it is not a list of fields.
std::optional<std::vector<std::string>> DecodeFields(std::string_view payload);

// Collects bytes as they come and hands out whole frames.
class FrameReader {
public:
    void Feed(const char* data, size_t size);
    // The next whole frame, when there is one. False also when the stream is broken (Broken()).
    bool Next(char& type, std::string& payload);
    bool Broken() const { return broken_; }
    // Bytes of a frame begun and not yet whole.
    bool Pending() const { return buffer_.size() > at_; }

private:
    std::string buffer_;
    size_t at_ = 0;
    bool broken_ = false;
};

// The request and its fields.
std::vector<std::string> RequestFields(const std::string& command, const ScanRequest& r);
std::optional<ScanRequest> RequestFromFields(const std::vector<std::string>& fields, std::string& command);

// A number as text with a point, whatever the locale ("215.9").
std::string RealTextOf(double v);

std::vector<std::string> OptionFields(const ScanOption& o);
std::optional<ScanOption> OptionFromFields(const std::vector<std::string>& fields);

}  // namespace plat::scan::proto
