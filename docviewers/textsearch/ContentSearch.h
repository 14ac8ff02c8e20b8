// Searching files for a contained text: the byte-level test behind the find form's "Containing
// text" field. Raw bytes are searched, so text and binary files are treated alike; no document
// format is decoded here.
//
// The text is one term, or several joined by the AND separator (all must occur) or by the OR
// separator (any may occur). When the AND separator occurs anywhere, the OR separator is plain
// text. Empty terms (a text starting or ending with a separator, or two in a row) are skipped; a
// text that leaves no term matches nothing. A term holds at most 255 bytes.
//
// Case-insensitive searches lower-case the term (Unicode-aware for valid UTF-8) and fold only the
// ASCII letters of the file's bytes. Whole-word searches treat every byte 0..128 that is not an
// ASCII letter or digit as one non-word class; the start and the end of a file count as non-word.
//
// Each term is found with a Horspool skip search over fixed-size reads. The last bytes of every
// read are carried in front of the next one, so an occurrence spanning two reads is found. The
// state lives in one ContentSearch object per search; SearchFileContent only reads it, so one
// object may serve several threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv {

struct ContentSearchOptions {
    std::string text;  // the contained text (UTF-8); only its first 255 bytes are used
    bool matchCase = false;
    bool wholeWord = false;
    std::string andSeparator = " \"and\" ";
    std::string orSeparator = " \"or\" ";
};

inline constexpr size_t kContentTermMax = 255;
inline constexpr size_t kContentDefaultReadSize = 8192;

class ContentSearch {
public:
    explicit ContentSearch(size_t readSize = kContentDefaultReadSize);

    // Prepares the terms. False (and every later file test gives 0) when the text leaves no term.
    bool Begin(const ContentSearchOptions& options);
    // Drops the terms: later file tests give 0.
    void End();
    bool IsBegun() const { return begun_; }

    // 1 when the regular file at `path` holds the text under the rules above, else 0. A file that
    // cannot be opened, is not a regular file (FIFOs, devices, symbolic links are never opened
    // through) or is empty gives 0; so does a stop request (stop turning nonzero), even between the
    // terms of a combined text.
    int SearchFileContent(const std::filesystem::path& path, const std::atomic<int>* stop = nullptr) const;

    // The terms as prepared (after lower-casing and splitting), for the form and the tests.
    std::vector<std::string> Terms() const;
    bool IsAndSearch() const { return andMode_; }

private:
    struct Term {
        std::string bytes;
        uint8_t map[256];
        uint32_t skip[256];
        uint32_t secondShift = 1;
    };

    void Prepare(Term& term) const;
    int FindTerm(int fd, const Term& term, const std::atomic<int>* stop, uint8_t* buffer) const;

    size_t readSize_;
    bool begun_ = false;
    bool matchCase_ = false;
    bool wholeWord_ = false;
    bool andMode_ = true;
    std::vector<Term> terms_;
};

}  // namespace orv
