/*
 * Converts levels settings to and from a small text format and moves that text to and from disk.
 * ParseLevelsFile and FormatLevelsFile work on bytes in memory only; ReadLevelsFile and
 * WriteLevelsFile add the file access, and LoadSaveLevelsFile adds the folder for relative paths
 * and the message to the user. Parsing builds a separate settings object, so the caller's settings
 * change only after every check has passed.
 */
#include "photo/LevelsFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "platform/fs/AtomicOutputFile.h"

namespace photo {

namespace {

constexpr std::string_view kHeader = "[LEVEL]";
// Longer lines are not levels lines (a channel line is about 30 characters).
constexpr size_t kMaxLine = 256;
// Files are a few hundred bytes; anything far larger is not a levels file.
constexpr std::uintmax_t kMaxFileSize = 64 * 1024;

// The next line without its LF or CR LF; false at the end of the bytes or for an overlong line.
bool NextLine(std::string_view& rest, std::string_view& line) {
    if (rest.empty()) return false;
    const size_t lf = rest.find('\n');
    line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    // The CR goes before the length is checked, so the limit counts text alone. A last line
    // without LF is accepted as well.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line.size() <= kMaxLine;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view NextToken(std::string_view& s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !IsBlank(s[j])) ++j;
    // At the end of the line this is an empty token, which the number parsers refuse; that is how
    // a missing field is noticed.
    std::string_view tok = s.substr(i, j - i);
    s.remove_prefix(j);
    return tok;
}

bool ParseByte(std::string_view tok, int& out) {
    // from_chars does not accept a leading plus sign, so it is dropped first.
    if (!tok.empty() && tok.front() == '+') tok.remove_prefix(1);
    int v = 0;
    auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
    if (ec != std::errc() || p != tok.data() + tok.size() || v < 0 || v > 255) return false;
    out = v;
    return true;
}

bool ParseGamma(std::string_view tok, double& out) {
    if (!tok.empty() && tok.front() == '+') tok.remove_prefix(1);
    double v = 0;
    auto [p, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
    // from_chars reads "inf" and "nan" as valid numbers, hence the isfinite test. The end pointer
    // test refuses trailing characters, as in "1.0x".
    if (ec != std::errc() || p != tok.data() + tok.size() || !std::isfinite(v) || !(v > 0)) return false;
    out = v;
    return true;
}

}  // namespace

std::optional<LevelsSettings> ParseLevelsFile(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    std::string_view rest = bytes, line;
    if (!NextLine(rest, line) || line != kHeader) return std::nullopt;
    LevelsSettings s;
    for (int k = 0; k < kLevelsChannels; ++k) {
        if (!NextLine(rest, line)) return std::nullopt;
        LevelsChannel& c = s[k];
        // Each NextToken call consumes part of the line, so the fields must be read in file order;
        // || guarantees left to right. That order puts gamma last, unlike the struct. A low input
        // above the high one passes here; LevelsTool::Load brings such a pair into order.
        if (!ParseByte(NextToken(line), c.lowInput) || !ParseByte(NextToken(line), c.highInput) ||
            !ParseByte(NextToken(line), c.lowOutput) || !ParseByte(NextToken(line), c.highOutput) ||
            !ParseGamma(NextToken(line), c.gamma))
            return std::nullopt;
        if (!NextToken(line).empty()) return std::nullopt;
    }
    // Text after the fifth channel line is not examined, apart from the NUL search above.
    return s;
}

std::string FormatLevelsFile(const LevelsSettings& s) {
    std::string out(kHeader);
    out += '\n';
    for (const LevelsChannel& c : s.channels) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d %d %d %d ", c.lowInput, c.highInput, c.lowOutput, c.highOutput);
        out += buf;
        // to_chars ignores the locale, so a decimal comma never gets in. Six decimals as a rule;
        // a gamma they would write as 0 or that does not fit goes in the shortest form that
        // reads back equal (with an exponent).
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, c.gamma, std::chars_format::fixed, 6);
        double back = 0;
        // The error test comes first because buf holds no usable number when to_chars fails. A
        // gamma of 0.0000001 prints as 0.000000, reads back as 0 and is written as 1e-07 instead.
        if (ec != std::errc() || std::from_chars(buf, p, back).ec != std::errc() || !(back > 0)) {
            auto shortest = std::to_chars(buf, buf + sizeof buf, c.gamma);
            p = shortest.ec == std::errc() ? shortest.ptr : buf;
        }
        out.append(buf, p);
        out += '\n';
    }
    return out;
}

LevelsFileResult ReadLevelsFile(const std::filesystem::path& path, LevelsSettings& settings) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return LevelsFileResult::CannotOpen;
    std::string bytes;
    // One byte more than the limit is asked for, so an oversized file shows itself without its
    // size being queried. A shorter file ends the read early, which does not set bad(). The buffer
    // is then cut to the bytes read, as the parser would refuse its leftover NULs.
    bytes.resize(kMaxFileSize + 1);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (in.bad()) return LevelsFileResult::BadContent;
    bytes.resize(size_t(in.gcount()));
    if (bytes.size() > kMaxFileSize) return LevelsFileResult::BadContent;
    auto parsed = ParseLevelsFile(bytes);
    if (!parsed) return LevelsFileResult::BadContent;
    settings = *parsed;
    return LevelsFileResult::Ok;
}

LevelsFileResult WriteLevelsFile(const std::filesystem::path& path, const LevelsSettings& settings) {
    plat::AtomicOutputFile out;
    // A failed write or commit is also reported as CannotOpen, so saving has a single failure
    // result.
    if (!out.Open(path) || !out.Write(FormatLevelsFile(settings)) || !out.Commit()) return LevelsFileResult::CannotOpen;
    return LevelsFileResult::Ok;
}

bool LoadSaveLevelsFile(bool load, const std::filesystem::path& given, LevelsSettings& settings) {
    const std::filesystem::path path = given.is_relative() ? orv::GetLevelsFilesFolder() / given : given;
    const LevelsFileResult r = load ? ReadLevelsFile(path, settings) : WriteLevelsFile(path, settings);
    if (r == LevelsFileResult::Ok) return true;
    std::string text =
        LoadResourceText(r == LevelsFileResult::CannotOpen ? kTextUnableToOpenFile : kTextErrorReadingFile);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path.string());
    orv::GetNotifier().Show(orv::NoticeKind::Error, text);
    return false;
}

}  // namespace photo
