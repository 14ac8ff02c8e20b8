/*
 * Turns requests and settings into bytes for the socket and back. On the way out a value becomes a
 * list of fields, which EncodeFields packs into a payload and EncodeFrame wraps. On the way in,
 * FrameReader collects bytes until a frame is whole, DecodeFields splits its payload, and the
 * typed decoders check the texts, answering nullopt for what they refuse. Encoder and decoder
 * agree only by field position, so a change to one needs the same change in its partner.
 */
#include "platform/scan/ScanProtocol.h"

#include <charconv>
#include <cstring>

namespace plat::scan::proto {

namespace {

// Lowest byte first whatever the machine's own order: 300 goes out as 2C 01 00 00.
void AppendLength(std::string& out, uint32_t n) {
    for (int i = 0; i < 4; ++i) out += char(uint8_t(n >> (8 * i)));
}

// The caller makes sure four bytes exist from `at`. Without the cast to uint8_t, a byte of 0x80 or
// more could be sign-extended and spoil the higher bits.
uint32_t LengthAt(std::string_view s, size_t at) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    return n;
}

// The number must take up the whole text: "12x", an empty text and a value that does not fit T are
// refused.
template <class T>
bool Number(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end;
}

// Numbers with a point whatever the locale: the two programs may run in different ones.
bool Real(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end;
}

}  // namespace

std::string EncodeFrame(char type, std::string_view payload) {
    std::string out;
    out.reserve(payload.size() + 5);
    out += type;
    AppendLength(out, uint32_t(payload.size()));
    out.append(payload);
    return out;
}

std::string EncodeFields(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) {
        AppendLength(out, uint32_t(f.size()));
        out += f;
    }
    return out;
}

std::optional<std::vector<std::string>> DecodeFields(std::string_view payload) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < payload.size()) {
        if (payload.size() - at < 4) return std::nullopt;
        const uint32_t n = LengthAt(payload, at);
        at += 4;
        // Compared with the bytes left, so no sum can wrap. An empty payload never gets here and
        // gives an empty list, not nullopt.
        if (n > payload.size() - at) return std::nullopt;
        fields.emplace_back(payload.substr(at, n));
        at += n;
    }
    return fields;
}

void FrameReader::Feed(const char* data, size_t size) {
    // Bytes already read are dropped only once they are half the buffer, which keeps the moving
    // cheap: with 100 held and 60 read, the last 40 move to the front.
    if (at_ > 0 && at_ >= buffer_.size() / 2) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    buffer_.append(data, size);
}

bool FrameReader::Next(char& type, std::string& payload) {
    if (broken_ || buffer_.size() - at_ < 5) return false;
    const uint32_t n = LengthAt(buffer_, at_ + 1);
    // Checked before waiting for the payload, so a senseless length is not buffered for. The
    // broken state stays: there is no way to find the next frame's start.
    if (n > kMaxPayload) {
        broken_ = true;
        return false;
    }
    // at_ has not moved, so the same header is read again after the next Feed.
    if (buffer_.size() - at_ - 5 < n) return false;
    type = buffer_[at_];
    payload.assign(buffer_, at_ + 5, n);
    at_ += 5 + size_t(n);
    return true;
}

std::vector<std::string> RequestFields(const std::string& command, const ScanRequest& r) {
    std::vector<std::string> f = {command,
                                  r.device,
                                  r.mode,
                                  std::to_string(r.resolution),
                                  r.source,
                                  std::to_string(r.maxPages),
                                  std::to_string(r.maxPixels),
                                  std::to_string(r.maxSide)};
    for (const auto& [name, value] : r.options) {
        f.push_back(name);
        f.push_back(value);
    }
    return f;
}

std::optional<ScanRequest> RequestFromFields(const std::vector<std::string>& f, std::string& command) {
    // Eight fixed fields, then name and value pairs: two options make 12 fields, while 11 are
    // refused.
    if (f.size() < 8 || (f.size() - 8) % 2 != 0) return std::nullopt;
    ScanRequest r;
    command = f[0];
    r.device = f[1];
    r.mode = f[2];
    r.source = f[4];
    if (!Number(f[3], r.resolution) || !Number(f[5], r.maxPages) || !Number(f[6], r.maxPixels) ||
        !Number(f[7], r.maxSide))
        return std::nullopt;
    for (size_t i = 8; i < f.size(); i += 2) r.options.emplace_back(f[i], f[i + 1]);
    return r;
}

std::string RealTextOf(double v) {
    char text[40];
    // Gives the shortest text that reads back as the same double. No terminator is written, hence
    // the string is built up to `end`.
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? std::string(text, end) : "0";
}

std::vector<std::string> OptionFields(const ScanOption& o) {
    std::vector<std::string> f = {o.name,
                                  o.title,
                                  std::to_string(int(o.kind)),
                                  o.unit,
                                  o.range ? "1" : "0",
                                  RealTextOf(o.min),
                                  RealTextOf(o.max),
                                  RealTextOf(o.step),
                                  o.value};
    // The choices come last because their number varies; everything after the ninth field is one.
    f.insert(f.end(), o.choices.begin(), o.choices.end());
    return f;
}

std::optional<ScanOption> OptionFromFields(const std::vector<std::string>& f) {
    if (f.size() < 9) return std::nullopt;
    ScanOption o;
    int kind = 0;
    // The kind is checked against the last enumerator, Bool, before it is cast, so no value
    // outside the enum gets through.
    if (!Number(f[2], kind) || kind < 0 || kind > int(ScanOption::Kind::Bool) || !Real(f[5], o.min) ||
        !Real(f[6], o.max) || !Real(f[7], o.step))
        return std::nullopt;
    o.name = f[0];
    o.title = f[1];
    o.kind = ScanOption::Kind(kind);
    o.unit = f[3];
    o.range = f[4] == "1";
    o.value = f[8];
    o.choices.assign(f.begin() + 9, f.end());
    return o;
}

}  // namespace plat::scan::proto
