#include "ftp/FtpProtocolText.h"

#include <algorithm>
#include <string_view>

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

bool HasLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

bool ParsePasvReply(const std::string& text, std::string& host, int& port) {
    const size_t open = text.find('(');
    if (open == std::string::npos) return false;
    const size_t close = text.find(')', open + 1);
    if (close == std::string::npos) return false;
    const std::string_view inner(text.data() + open + 1, close - open - 1);
    int v[6];
    size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        const size_t comma = i < 5 ? inner.find(',', pos) : inner.size();
        if (comma == std::string_view::npos) return false;
        if (!ParseByte(inner.substr(pos, comma - pos), v[i])) return false;
        pos = comma + 1;
    }
    host = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
    port = v[4] * 256 + v[5];
    return port != 0;
}

std::string MakePortArgument(const std::string& dottedAddress, int port) {
    std::string arg = dottedAddress;
    std::replace(arg.begin(), arg.end(), '.', ',');
    return arg + "," + std::to_string((port >> 8) & 0xff) + "," + std::to_string(port % 256);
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

std::string MaskCommandLine(const std::string& command, const std::string& line) {
    if (EqualsNoCase(command, "PASS")) return "PASS ********";
    // A raw QUOTE line may carry a password too.
    if (line.size() >= 4 && EqualsNoCase(std::string_view(line).substr(0, 4), "PASS") &&
        (line.size() == 4 || line[4] == ' '))
        return "PASS ********";
    return line;
}

}  // namespace orv::ftp
