// A byte stream read as text: CR LF arrives as LF (a lone CR stays), so files written on either
// system read alike. Nothing else is changed: 0x1A and bytes above 127 are data.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/fs/UniqueFd.h"

namespace orv::archives {

class TextStream {
public:
    explicit TextStream(const std::filesystem::path& path);
    bool IsOpen() const { return fd_.valid(); }

    // The next character, or EOF.
    int Get() {
        if (pushed_ != kNone) {
            int c = pushed_;
            pushed_ = kNone;
            return c;
        }
        if (pos_ == end_ && !Fill()) return EOF;
        int c = static_cast<unsigned char>(buffer_[pos_++]);
        if (c != '\r') return c;
        if (pos_ == end_ && !Fill()) return '\r';
        if (buffer_[pos_] != '\n') return '\r';
        ++pos_;
        return '\n';
    }
    // Puts one character back (the next Get returns it).
    void Unget(int c) { pushed_ = c; }

    // Reads a piece of a line as fgets does: at most maxChars characters, ending after the
    // first LF. False at the end of the input when nothing was read.
    bool GetPiece(std::string& out, size_t maxChars);
    // Reads up to `max` characters; fewer only at the end of the input.
    size_t Read(char* dst, size_t max);

private:
    static constexpr int kNone = -2;
    static constexpr size_t kBufferSize = size_t(1) << 14;
    bool Fill();

    plat::UniqueFd fd_;
    std::unique_ptr<char[]> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    int pushed_ = kNone;
};

}  // namespace orv::archives
