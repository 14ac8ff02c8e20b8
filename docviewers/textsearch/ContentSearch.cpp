#include "docviewers/textsearch/ContentSearch.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace orv {

namespace {

constexpr uint8_t kNonWord = 128;
// Room in front of the data for the carried bytes (at most term length + 1) and the line feed
// that stands for the start of the file.
constexpr size_t kLeadSize = kContentTermMax + 8;

bool Stopped(const std::atomic<int>* stop) { return stop && stop->load(std::memory_order_relaxed) != 0; }

// Cuts a text to at most `max` bytes without splitting a UTF-8 sequence of valid UTF-8.
std::string CutBytes(std::string text, size_t max) {
    if (text.size() <= max) return text;
    const bool utf8 = g_utf8_validate(text.data(), gssize(text.size()), nullptr);
    size_t n = max;
    if (utf8)
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
    return text;
}

std::string LowerForSearch(const std::string& text) {
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        gchar* low = g_utf8_strdown(text.data(), gssize(text.size()));
        std::string out = low ? low : text;
        g_free(low);
        return out;
    }
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::vector<std::string> SplitBy(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        if (at == std::string::npos) break;
        parts.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    parts.push_back(text.substr(from));
    return parts;
}

int OpenRegularFile(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        close(fd);
        return -1;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

}  // namespace

ContentSearch::ContentSearch(size_t readSize) : readSize_(std::max<size_t>(readSize, 512)) {}

bool ContentSearch::Begin(const ContentSearchOptions& options) {
    End();
    matchCase_ = options.matchCase;
    wholeWord_ = options.wholeWord;
    std::string text = CutBytes(options.text, kContentTermMax);
    std::string andSep = options.andSeparator, orSep = options.orSeparator;
    if (!matchCase_) {
        text = LowerForSearch(text);
        andSep = LowerForSearch(andSep);
        orSep = LowerForSearch(orSep);
    }
    std::vector<std::string> parts;
    andMode_ = true;
    if (!andSep.empty() && text.find(andSep) != std::string::npos) {
        parts = SplitBy(text, andSep);
    } else if (!orSep.empty() && text.find(orSep) != std::string::npos) {
        andMode_ = false;
        parts = SplitBy(text, orSep);
    } else {
        parts.push_back(text);
    }
    for (std::string& part : parts) {
        if (part.empty()) continue;
        Term term;
        term.bytes = CutBytes(std::move(part), kContentTermMax);
        Prepare(term);
        terms_.push_back(std::move(term));
    }
    begun_ = !terms_.empty();
    return begun_;
}

void ContentSearch::End() {
    terms_.clear();
    begun_ = false;
}

std::vector<std::string> ContentSearch::Terms() const {
    std::vector<std::string> out;
    for (const Term& t : terms_) out.push_back(t.bytes);
    return out;
}

void ContentSearch::Prepare(Term& term) const {
    for (int i = 0; i < 256; ++i) term.map[i] = static_cast<uint8_t>(i);
    if (!matchCase_)
        for (int c = 'A'; c <= 'Z'; ++c) term.map[c] = static_cast<uint8_t>(c - 'A' + 'a');
    if (wholeWord_)
        for (int c = 0; c <= 128; ++c)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) term.map[c] = kNonWord;
    // The term itself in mapped form, so the scan compares classes with classes.
    for (char& c : term.bytes) c = static_cast<char>(term.map[static_cast<uint8_t>(c)]);

    const size_t m = term.bytes.size();
    const auto* t = reinterpret_cast<const uint8_t*>(term.bytes.data());
    for (uint32_t& s : term.skip) s = static_cast<uint32_t>(m);
    for (size_t i = m; i-- > 0;) {
        uint32_t& s = term.skip[t[i]];
        if (s >= m - 1) s = static_cast<uint32_t>(m - 1 - i);
    }
    term.secondShift = static_cast<uint32_t>(m - 1);
    for (size_t i = m - 1; i-- > 0;) {
        if (t[i] == t[m - 1]) {
            term.secondShift = static_cast<uint32_t>(m - 1 - i);
            break;
        }
    }
    if (term.secondShift == 0) term.secondShift = 1;
}

// Looks for one term from the start of an open file: 1 found, 0 not found, -1 stopped.
int ContentSearch::FindTerm(int fd, const Term& term, const std::atomic<int>* stop, uint8_t* buffer) const {
    if (lseek(fd, 0, SEEK_SET) != 0) return 0;
    const int64_t m = static_cast<int64_t>(term.bytes.size());
    const auto* t = reinterpret_cast<const uint8_t*>(term.bytes.data());
    const uint8_t* map = term.map;
    const bool plain = matchCase_ && !wholeWord_;  // the map changes no byte
    uint8_t* b = buffer;
    const int64_t dataStart = static_cast<int64_t>(kLeadSize);

    // Buffer index i holds the file byte at offset i + consumed - dataStart. Candidates are the
    // positions of a term's last byte; nextCandidate is the file offset of the first one not yet
    // examined. The bytes carried in front of each read (at most m + 1) hold every byte an
    // unexamined candidate compares with, including the byte before it for the whole-word test.
    int64_t consumed = 0;
    int64_t carry = 0;
    int64_t nextCandidate = m - 1;

    // Examines end positions [p, last]; `end` is one past the valid bytes, `eof` whether the file
    // ends there.
    auto scan = [&](int64_t p, int64_t last, int64_t end, bool eof) {
        if (plain) {
            // The bytes as they are: the C library's search, which takes many bytes a step.
            return p <= last && memmem(b + p - (m - 1), size_t(last - p + m), t, size_t(m)) != nullptr;
        }
        while (p <= last) {
            const uint32_t s = term.skip[map[b[p]]];
            if (s != 0) {
                p += s;
                continue;
            }
            int64_t j = 1;
            while (j < m && t[m - 1 - j] == map[b[p - j]]) ++j;
            if (j == m) {
                if (!wholeWord_) return true;
                const uint8_t after = p + 1 < end ? map[b[p + 1]] : (eof ? kNonWord : 0);
                if (after == kNonWord && map[b[p - m]] == kNonWord) return true;
                p += 1;
                continue;
            }
            p += term.secondShift;
        }
        return false;
    };

    for (;;) {
        if (Stopped(stop)) return -1;
        ssize_t n;
        do {
            n = read(fd, b + dataStart, readSize_);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return 0;
        const int64_t begin = dataStart - carry;
        b[begin - 1] = '\n';  // the start of the file, when everything read so far is carried
        const int64_t end = dataStart + n;
        const int64_t toIndex = dataStart - consumed;  // file offset + toIndex = buffer index
        const int64_t first = std::max(begin + m - 1, nextCandidate + toIndex);
        if (n == 0) {
            // End of file: the whole-word test held back the candidate at the last byte.
            return first <= end - 1 && scan(first, end - 1, end, true) ? 1 : 0;
        }
        const int64_t last = end - 1 - (wholeWord_ ? 1 : 0);
        if (first <= last) {
            if (scan(first, last, end, false)) return 1;
            nextCandidate = last + 1 - toIndex;
        }
        consumed += n;
        const int64_t keep = std::min<int64_t>(end - begin, m + 1);
        std::memmove(b + dataStart - keep, b + end - keep, static_cast<size_t>(keep));
        carry = keep;
    }
}

int ContentSearch::SearchFileContent(const std::filesystem::path& path, const std::atomic<int>* stop) const {
    if (!begun_ || Stopped(stop)) return 0;
    const int fd = OpenRegularFile(path);
    if (fd < 0) return 0;
    // Not zeroed: only bytes read or carried are ever looked at.
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kLeadSize + readSize_);
    int result = andMode_ ? 1 : 0;
    for (const Term& term : terms_) {
        const int found = FindTerm(fd, term, stop, buffer.get());
        if (found < 0 || Stopped(stop)) {
            result = 0;
            break;
        }
        if (andMode_ && found == 0) {
            result = 0;
            break;
        }
        if (!andMode_ && found == 1) {
            result = 1;
            break;
        }
    }
    close(fd);
    return result;
}

}  // namespace orv
