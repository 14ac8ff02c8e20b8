/*
 * Turns raw control-connection bytes into queued reply texts and splits such a text into code and
 * message. Feed filters out Telnet bytes, cuts the rest at LF and hands each line to HandleLine,
 * which queues a reply once it is complete. The Telnet state, the unfinished line and the open
 * multi-line reply persist between calls, so blocks must be fed in stream order.
 */
#include "ftp/FtpReplyAssembler.h"

#include <cstring>

namespace orv::ftp {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Telnet command bytes (RFC 854).
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
}  // namespace

void FtpReplyAssembler::StripTelnet(const char* data, size_t length, std::string& out) {
    for (size_t i = 0; i < length; ++i) {
        // Plain char may be signed; 0xFF would then be -1 and never equal kIac.
        const auto b = static_cast<unsigned char>(data[i]);
        switch (telnet_) {
        case TelnetState::Data:
            if (b == kIac)
                telnet_ = TelnetState::Command;
            else
                out.push_back(data[i]);
            break;
        case TelnetState::Command:
            if (b == kIac) {
                out.push_back(data[i]);  // IAC IAC: a data byte 0xFF
                telnet_ = TelnetState::Data;
            } else if (b >= kWill && b <= kDont) {
                telnet_ = TelnetState::Option;
            } else if (b == kSb) {
                telnet_ = TelnetState::Sub;
            } else {
                telnet_ = TelnetState::Data;  // IP, DM, AYT, NOP, ...: one byte
            }
            break;
        case TelnetState::Option: telnet_ = TelnetState::Data; break;
        case TelnetState::Sub:
            if (b == kIac) telnet_ = TelnetState::SubCommand;
            break;
        // Only SE ends the subnegotiation; after any other byte, a second IAC included, skipping
        // goes on.
        case TelnetState::SubCommand: telnet_ = b == kSe ? TelnetState::Data : TelnetState::Sub; break;
        }
    }
}

void FtpReplyAssembler::Reset() {
    partial_.clear();
    pending_.clear();
    endPrefix_.clear();
    replies_.clear();
    // A leftover Command or Option state would swallow the first byte of the next stream.
    telnet_ = TelnetState::Data;
}

// Needs a non-empty queue, since front() on an empty deque is undefined.
std::string FtpReplyAssembler::TakeFront() {
    std::string front = std::move(replies_.front());
    replies_.pop_front();
    return front;
}

bool FtpReplyAssembler::Feed(const char* raw, size_t rawLength) {
    std::string text;
    StripTelnet(raw, rawLength, text);
    const char* data = text.data();
    const size_t length = text.size();
    size_t start = 0;
    while (start < length) {
        const void* lf = std::memchr(data + start, '\n', length - start);
        if (!lf) {
            partial_.append(data + start, length - start);
            // Without this check a line that never ends would grow without limit.
            return partial_.size() <= kMaxReplyBytes;
        }
        const size_t end = static_cast<const char*>(lf) - data;
        std::string line = std::move(partial_);
        // A moved-from string has an unspecified value, so it is emptied explicitly.
        partial_.clear();
        line.append(data + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A NUL ends the line's text, as it would end a C string.
        if (const size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
        if (line.size() > kMaxReplyBytes || !HandleLine(std::move(line))) return false;
    }
    return true;
}

bool FtpReplyAssembler::HandleLine(std::string line) {
    // The first dash must be at index 3. For example "211-Features", " SIZE", "211 End" are queued
    // as "211 Features\nSIZE\nEnd": the opening code stays, while the last line loses its own.
    if (line.size() > 3 && line[3] == '-' && line.find('-') == 3) {
        if (pending_.empty()) {
            pending_ = line.substr(0, 3) + " ";
            endPrefix_ = pending_;
        }
        pending_.append(line, 4);
        pending_.push_back('\n');
    } else if (!line.empty() && line[0] == ' ') {
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos) pending_.append(line, first);
        pending_.push_back('\n');
    } else if (pending_.empty()) {
        // With no reply open, even an empty line or one without a code is queued; SplitReply
        // returns 0 for those.
        replies_.push_back(std::move(line));
    } else if (line.size() >= 4 && line.compare(0, 4, endPrefix_) == 0) {
        pending_.append(line, 4);
        replies_.push_back(std::move(pending_));
        pending_.clear();
        endPrefix_.clear();
    } else {
        // Inside a multi-line reply every other line is text, also "NNN text" with another code.
        pending_.append(line);
        pending_.push_back('\n');
    }
    // A completed reply has left pending_ empty, so this bounds only one still open.
    return pending_.size() <= kMaxReplyBytes;
}

int SplitReply(const std::string& reply, std::string& codeText, std::string& text) {
    codeText.clear();
    text.clear();
    if (reply.size() < 3 || !IsDigit(reply[0]) || !IsDigit(reply[1]) || !IsDigit(reply[2])) return 0;
    // "226" and "226 Done" pass, "2260" does not.
    if (reply.size() > 3 && reply[3] != ' ' && reply[3] != '-') return 0;
    codeText = reply.substr(0, 3);
    if (reply.size() > 4) text = reply.substr(4);
    return (reply[0] - '0') * 100 + (reply[1] - '0') * 10 + (reply[2] - '0');
}

}  // namespace orv::ftp
