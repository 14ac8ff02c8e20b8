// Assembles the control connection's byte stream into complete replies (RFC 959 section 4.2).
//
// A reply is "NNN text" on one line, or a multi-line reply that opens with "NNN-text" and ends
// with the first line that begins with the same code and a space. Lines in between are text,
// also when they start with other digits: only the opening code ends the reply. Such a reply is
// queued as one text: the code, a space, then the lines' texts joined by LF (without the codes
// of the first and last line). Lines may end in CR LF or in LF alone; a received block that ends
// in the middle of a line keeps that rest for the next block.
//
// The control connection is a Telnet stream (RFC 959 section 4.1.2, RFC 854): a server may put
// Telnet commands (IAC followed by a command byte, an option byte after WILL, WONT, DO and DONT,
// a subnegotiation up to IAC SE) anywhere, also glued before a reply's code. They are taken out
// of the stream before lines are assembled, across block boundaries; IAC IAC is one byte 0xFF.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace orv::ftp {

class FtpReplyAssembler {
public:
    // Longest line or multi-line reply kept; a peer that sends more is broken or hostile.
    static constexpr size_t kMaxReplyBytes = 1 << 20;

    // Adds received bytes; complete replies go to the queue. False when the peer exceeded the
    // limits (the caller closes the connection).
    bool Feed(const char* data, size_t length);

    bool HasReply() const { return !replies_.empty(); }
    size_t Count() const { return replies_.size(); }
    std::string TakeFront();
    void PushFront(std::string text) { replies_.push_front(std::move(text)); }
    const std::deque<std::string>& Replies() const { return replies_; }
    void Reset();

private:
    enum class TelnetState { Data, Command, Option, Sub, SubCommand };
    // The stream's text without its Telnet commands, appended to `out`.
    void StripTelnet(const char* data, size_t length, std::string& out);
    bool HandleLine(std::string line);

    TelnetState telnet_ = TelnetState::Data;
    std::string partial_;
    std::string pending_;    // the multi-line reply being assembled
    std::string endPrefix_;  // "NNN " that ends it
    std::deque<std::string> replies_;
};

// Splits a queued reply text into its code and text. 0 when the text is not a reply (then it is
// dropped). A bare three-digit code is taken as a reply with an empty text.
int SplitReply(const std::string& reply, std::string& codeText, std::string& text);

}  // namespace orv::ftp
