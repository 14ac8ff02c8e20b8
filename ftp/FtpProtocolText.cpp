#include "ftp/FtpProtocolText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "ftp/ListParser.h"

namespace orv::ftp {

FtpAddressParts SplitFtpAddress(const std::string& addressIn) {
    FtpAddressParts parts;
    parts.host = addressIn;
    std::replace(parts.host.begin(), parts.host.end(), '\\', '/');
    // Peel folder levels off the end; a double slash (as in "scheme://") stops the split.
    for (;;) {
        const size_t slash = parts.host.rfind('/');
        if (slash == std::string::npos || slash == 0 || parts.host[slash - 1] == '/') break;
        parts.folder.insert(0, parts.host, slash, std::string::npos);
        parts.host.resize(slash);
    }
    return parts;
}

namespace {

bool ParseByte(std::string_view text, int& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty() || text.size() > 3) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > 255) return false;
    value = v;
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool SaysListingRefused(std::string_view finalReplyText) {
    std::string text(finalReplyText);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Words of a refusal or a failure: none of them stands in a success's text.
    static constexpr std::string_view kRefusal[] = {"fail",          "unable",        "cannot",     "can't",
                                                    "could not",     "couldn't",      "sorry",      "denied",
                                                    "not permitted", "no permission", "not allowed"};
    for (std::string_view word : kRefusal)
        if (text.find(word) != std::string::npos) return true;
    return false;
}

bool HasLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

namespace {

// Six numbers 0..255 separated by commas (spaces around a number are allowed) from the start of
// `text`; `rest` is what follows the sixth number's digits.
bool ReadSixNumbers(std::string_view text, int (&v)[6], std::string_view& rest) {
    size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        size_t end = pos;
        if (i < 5) {
            end = text.find(',', pos);
            if (end == std::string_view::npos) return false;
        } else {
            while (end < text.size() && text[end] == ' ') ++end;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        }
        if (!ParseByte(text.substr(pos, end - pos), v[i])) return false;
        pos = i < 5 ? end + 1 : end;
    }
    rest = text.substr(pos);
    return true;
}

}  // namespace

bool ParsePasvReply(const std::string& text, std::string& host, int& port) {
    int v[6];
    std::string_view rest;
    bool found = false;
    const size_t open = text.find('(');
    const size_t close = open == std::string::npos ? std::string::npos : text.find(')', open + 1);
    if (close != std::string::npos) {
        // "(h1,h2,h3,h4,p1,p2)": the inside holds the six numbers and nothing else.
        const std::string_view inner(text.data() + open + 1, close - open - 1);
        found = ReadSixNumbers(inner, v, rest) && rest.find_first_not_of(' ') == std::string_view::npos;
    } else {
        // No parentheses: RFC 1123 section 4.1.2.6 has the client scan for the first digit
        // of the reply text; the six numbers start there.
        const size_t digit = text.find_first_of("0123456789");
        if (digit != std::string::npos) found = ReadSixNumbers(std::string_view(text).substr(digit), v, rest);
    }
    if (!found) return false;
    host = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
    port = v[4] * 256 + v[5];
    return port != 0;
}

std::string MakePortArgument(const std::string& dottedAddress, int port) {
    std::string arg = dottedAddress;
    std::replace(arg.begin(), arg.end(), '.', ',');
    return arg + "," + std::to_string((port >> 8) & 0xff) + "," + std::to_string(port % 256);
}

namespace {

std::optional<uint64_t> Decimal(std::string_view text) {
    uint64_t value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// The next line of a multi-line reply's text (lines joined by LF), without its leading blanks;
// `rest` moves past it.
std::string_view TakeLine(std::string_view& rest) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(' ')));
    return line;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<uint64_t> ParseSizeReply(const std::string& text) {
    std::string_view t = text;
    t.remove_prefix(std::min(t.size(), t.find_first_not_of(' ')));
    return Decimal(t.substr(0, t.find(' ')));
}

std::optional<uint64_t> ParseMlstFileSize(const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        // The facts line (its leading blank may have gone with the reply's assembly): facts,
        // each ending in ";", then a blank and the path.
        std::string_view line = TakeLine(rest);
        line = line.substr(0, line.find(' '));
        if (line.empty() || line.back() != ';' || line.find('=') == std::string_view::npos) continue;
        bool file = false;
        std::optional<uint64_t> size;
        while (!line.empty()) {
            const size_t semi = line.find(';');
            const std::string_view fact = line.substr(0, semi);
            line = semi == std::string_view::npos ? std::string_view() : line.substr(semi + 1);
            const size_t eq = fact.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string_view name = fact.substr(0, eq), value = fact.substr(eq + 1);
            if (EqualsIgnoringCase(name, "type")) file = EqualsIgnoringCase(value, "file");
            if (EqualsIgnoringCase(name, "size")) size = Decimal(value);
        }
        return file ? size : std::nullopt;
    }
    return std::nullopt;
}

std::string ParsePwdReply(const std::string& text) {
    const size_t open = text.find('"');
    if (open == std::string::npos) return {};
    std::string folder;
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            folder.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            folder.push_back('"');  // RFC 959: a quote inside the name is doubled
            ++i;
        } else {
            break;
        }
    }
    return folder;
}

std::string FolderAfterPwd(const std::string& text, const std::string& entered) {
    std::string folder = ParsePwdReply(text);
    if (folder.empty() || (HasLineBreakOrNul(folder) && !HasLineBreakOrNul(entered))) return entered;
    return folder;
}

std::string MaskCommandLine(const std::string& command, const std::string& line) {
    if (EqualsNoCase(command, "PASS")) return "PASS ********";
    // A raw QUOTE line may carry a password too.
    if (line.size() >= 4 && EqualsNoCase(std::string_view(line).substr(0, 4), "PASS") &&
        (line.size() == 4 || line[4] == ' '))
        return "PASS ********";
    return line;
}

}  // namespace orv::ftp
