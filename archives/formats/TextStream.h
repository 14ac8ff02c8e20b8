// A byte stream read as text: CR LF arrives as LF (a lone CR stays), so files written on either
// system read alike. Nothing else is changed: 0x1A and bytes above 127 are data.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/fs/UniqueFd.h"

namespace orv::archives {

class TextStream {
public:
    explicit TextStream(const std::filesystem::path& path);
    bool IsOpen() const { return bool(file_); }

    // The next character, or EOF.
    int Get() {
        if (pushed_ != kNone) {
            int c = pushed_;
            pushed_ = kNone;
            return c;
        }
        int c = std::getc(file_.get());
        if (c != '\r') return c;
        int next = std::getc(file_.get());
        if (next == '\n') return '\n';
        if (next != EOF) std::ungetc(next, file_.get());
        return '\r';
    }
    // Puts one character back (the next Get returns it).
    void Unget(int c) { pushed_ = c; }

    // Reads a piece of a line as fgets does: at most maxChars characters, ending after the
    // first LF. False at the end of the input when nothing was read.
    bool GetPiece(std::string& out, size_t maxChars);

private:
    static constexpr int kNone = -2;
    plat::StdioFile file_;
    int pushed_ = kNone;
};

}  // namespace orv::archives
