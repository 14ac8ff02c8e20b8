/*
 * Turns server replies, sent commands and connection events into status rows, and computes the
 * split of the status pane. The row builders only return rows; nothing is stored until
 * StatusLog::Add appends them to rows_. Replies and commands arrive with a "word;site" string that
 * is cut at its first semicolon. The split ratio has its own pair of functions that read and write
 * it as text.
 */
#include "ftp/FtpStatusLog.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/ResourceText.h"

namespace orv::ftp {

namespace {

// Type texts by kind.
constexpr unsigned kKindText[kStatusRowKindCount] = {42797, 42809, 42799, 42798, 42818, 42801};
constexpr unsigned kConnectingText = 11001;  // "Attempting to connect to %s port %d as %s"
constexpr unsigned kConnectedText = 11000;   // "Connected to %s port %d as %s"

// Splits "word;site" at the first ";" (both empty without one).
std::pair<std::string, std::string> SplitAtSemicolon(const std::string& text) {
    const size_t semi = text.find(';');
    if (semi == std::string::npos) return {};
    return {text.substr(0, semi), text.substr(semi + 1)};
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Replaces the "%s" / "%d" fields in order.
std::string FillFields(std::string format, const std::vector<std::string>& values) {
    // The search resumes behind each inserted value, so a "%s" inside a user name is not filled by
    // the next value. Surplus values are dropped and surplus fields stay as they are.
    size_t pos = 0;
    for (const std::string& v : values) {
        size_t at = std::string::npos;
        for (size_t i = pos; i + 1 < format.size(); ++i)
            if (format[i] == '%' && (format[i + 1] == 's' || format[i + 1] == 'd')) {
                at = i;
                break;
            }
        if (at == std::string::npos) break;
        format.replace(at, 2, v);
        pos = at + v.size();
    }
    return format;
}

}  // namespace

std::string StatusKindText(StatusRowKind kind) {
    const int k = static_cast<int>(kind);
    // The kind indexes kKindText directly, so the table must keep the order of StatusRowKind.
    return k >= 0 && k < kStatusRowKindCount ? LoadResourceText(kKindText[k]) : std::string();
}

std::vector<StatusRow> MakeReplyRows(const std::string& codeAndSite, const std::string& text) {
    std::string code = "0";
    std::string site;
    // Without a semicolon the code stays "0" and the site empty; "0220;Home" gives "220" and
    // "Home".
    if (codeAndSite.find(';') != std::string::npos) {
        auto [number, rest] = SplitAtSemicolon(codeAndSite);
        long value = 0;
        // The code as a decimal number: leading digits only, 0 when there are none.
        const char* b = number.data();
        while (b < number.data() + number.size() && (*b == ' ' || *b == '\t')) ++b;
        // from_chars skips no blanks itself, and leaves value at 0 if the number overflows.
        std::from_chars(b, number.data() + number.size(), value);
        code = std::to_string(value);
        site = std::move(rest);
    }
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    std::vector<StatusRow> rows;
    size_t pos = b;
    while (pos < e) {
        size_t end = pos;
        while (end < e && text[end] != '\r' && text[end] != '\n') ++end;
        // Empty lines make no row, which also covers the gap between "\r" and "\n": "220
        // Hi\r\n\r\n Bye" gives "220 Hi" and " Bye", the inner indent kept.
        if (end > pos) rows.push_back({StatusRowKind::Reply, site, code, text.substr(pos, end - pos)});
        pos = end + 1;
    }
    return rows;
}

StatusRow MakeCommandRow(const std::string& commandAndSite, const std::string& line) {
    auto [word, site] = SplitAtSemicolon(commandAndSite);
    return {StatusRowKind::Command, std::move(site), std::move(word), line};
}

StatusRow MakeConnectRow(bool connected, const std::string& host, int port, const std::string& user,
                         const std::string& site) {
    // The values must follow the field order of both texts: host, port, user.
    const std::string text =
        FillFields(LoadResourceText(connected ? kConnectedText : kConnectingText), {host, std::to_string(port), user});
    return {connected ? StatusRowKind::Connected : StatusRowKind::Connecting, site, {}, text};
}

void StatusLog::Add(StatusRow row) {
    // Two empty rows part one connection's rows from the next one's.
    if (row.kind == StatusRowKind::Connecting && !rows_.empty()) {
        StatusRow blank;
        blank.blank = true;
        rows_.push_back(blank);
        rows_.push_back(blank);
    }
    rows_.push_back(std::move(row));
}

void StatusLog::Add(std::vector<StatusRow> rows) {
    // Goes through the single-row Add so that a Connecting row in the batch still gets its
    // separator.
    for (StatusRow& r : rows) Add(std::move(r));
}

int StatusSplitLine(int height, int barHeight, double ratio) {
    int y = static_cast<int>(height * ratio);
    const int keep = barHeight / 2 + kStatusMinPane;
    if (y < keep) y = keep;
    // The lower limit is applied last and wins in a small window: with height 30 and keep 20, y is
    // raised to 20, then ends at 10.
    if (y > height - keep) y = height - keep;
    return y;
}

StatusRatio ParseStatusRatio(const std::string& text) {
    StatusRatio r;
    if (text.empty()) return r;
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be the number (so "0,5" is no 0), finite and inside (0, 1).
    if (ec == std::errc() && ptr == end && std::isfinite(value) && value > 0 && value < 1) {
        r.value = value;
        return r;
    }
    // Rejected text leaves the default value and sets writeBack, whereas empty text returns the
    // default without it.
    r.writeBack = true;
    return r;
}

std::string FormatStatusRatio(double ratio) {
    char buffer[64];
    // to_chars ignores the locale and writes a point, the form ParseStatusRatio accepts.
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, ratio, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string("0.666667");
}

}  // namespace orv::ftp
