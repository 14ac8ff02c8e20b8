// The output of a text decoder (uuencode, BinHex): bytes gathered in a buffer and written
// to the entry's temporary file in large pieces, under the extraction budget. Nothing reaches
// the target unless Finish succeeds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "archives/EntryOutput.h"
#include "archives/ExtractLimits.h"

namespace orv::archives {

class DecodedFile {
public:
    explicit DecodedFile(ExtractBudget& budget) : budget_(budget) { buffer_.reserve(kBufferSize); }

    // Makes the temporary file for `target`. False with the reason.
    bool Open(const std::filesystem::path& target, std::string* error) {
        if (!budget_.StartEntry()) {
            if (error) *error = LimitExceededText();
            return false;
        }
        return out_.Open(target, 0644, error);
    }
    // False once a limit is passed or a write failed; later bytes are dropped.
    bool Put(char c) {
        buffer_.push_back(c);
        return buffer_.size() < kBufferSize || Flush();
    }
    bool Put(const char* p, size_t n) {
        buffer_.append(p, n);
        return buffer_.size() < kBufferSize || Flush();
    }
    bool Failed() const { return failed_; }
    uint64_t Size() const { return written_ + buffer_.size(); }

    // Writes the rest and renames the file over the target (asking before it replaces one).
    bool Finish(const std::string& entryName, std::string* error) {
        if (!Flush()) {
            if (error) *error = limitHit_ ? LimitExceededText() : entryName + ": cannot write the output";
            out_.Abort();
            return false;
        }
        return out_.Finish(budget_, entryName, std::nullopt, std::nullopt, error);
    }
    void Abort() { out_.Abort(); }

private:
    static constexpr size_t kBufferSize = size_t(1) << 14;

    bool Flush() {
        if (failed_) {
            buffer_.clear();
            return false;
        }
        if (buffer_.empty()) return true;
        if (!budget_.AllowBytes(written_, 0, buffer_.size())) {
            failed_ = limitHit_ = true;
        } else if (!out_.Write(buffer_.data(), buffer_.size())) {
            failed_ = true;
        } else {
            written_ += buffer_.size();
        }
        buffer_.clear();
        return !failed_;
    }

    ExtractBudget& budget_;
    EntryOutput out_;
    std::string buffer_;
    uint64_t written_ = 0;
    bool failed_ = false;
    bool limitHit_ = false;
};

}  // namespace orv::archives
