// The FTP status log without a display: its rows (one per command sent, reply line received,
// connect, failed connect and disconnect), how a reply becomes rows, when the list follows its
// end, and the split between the file list and the log with its ratio setting.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace orv::ftp {

// Row kinds in the order of the log's icons.
enum class StatusRowKind : int {
    Reply = 0,
    Command = 1,
    Connecting = 2,
    Connected = 3,
    ConnectFail = 4,
    Disconnected = 5
};
inline constexpr int kStatusRowKindCount = 6;

struct StatusRow {
    StatusRowKind kind = StatusRowKind::Reply;
    std::string site;
    std::string code;  // the reply code or the command word
    std::string message;
    bool blank = false;  // an empty separator row: no type, no icon
};

// The type text of a kind ("Receive", "Send", ...).
std::string StatusKindText(StatusRowKind kind);

// A reply: "code;site" and the text. The text is trimmed, then cut at every CR or LF; every
// non-empty piece is one row. Without ";" the code is 0 and the site empty.
std::vector<StatusRow> MakeReplyRows(const std::string& codeAndSite, const std::string& text);
// A command: "word;site" and the full line as sent.
StatusRow MakeCommandRow(const std::string& commandAndSite, const std::string& line);
// "Attempting to connect to <host> port <port> as <user>" and "Connected to ...".
StatusRow MakeConnectRow(bool connected, const std::string& host, int port, const std::string& user,
                         const std::string& site);

class StatusLog {
public:
    // Appends rows; before a connecting row two empty separator rows when the log has rows.
    void Add(StatusRow row);
    void Add(std::vector<StatusRow> rows);
    void Clear() { rows_.clear(); }
    size_t Size() const { return rows_.size(); }
    const StatusRow& Row(size_t i) const { return rows_[i]; }

private:
    std::deque<StatusRow> rows_;
};

// Whether the log shows its end: the top row plus the rows per page reach the count.
inline bool StatusListAtEnd(long topIndex, long perPage, long count) { return topIndex + perPage >= count; }

// The split line's y in a view `height` pixels high with a bar `barHeight` high at `ratio`:
// each side keeps 60 pixels (on a view too small for both, the lower side wins).
int StatusSplitLine(int height, int barHeight, double ratio);
inline constexpr int kStatusMinPane = 60;

// The "Ratio" setting: a number strictly between 0 and 1 written in the C locale. Anything
// else (empty, "nan", "1e999", "0,5", 1.5) gives 2/3; `writeBack` says the setting is to be
// written again (every invalid non-empty value).
struct StatusRatio {
    double value = 2.0 / 3.0;
    bool writeBack = false;
};
StatusRatio ParseStatusRatio(const std::string& text);
// The ratio as "%f" in the C locale ("0.666667").
std::string FormatStatusRatio(double ratio);

}  // namespace orv::ftp
