/*
 * Counts, lists and extracts the parts of a mail message file by walking it from its header down
 * through multiparts and enclosed messages. HandleMessage chooses the treatment by media type and
 * recurses; content kept as a part ends in SavePart, while an unnamed, unencoded text message at
 * the top goes to the posting scanner. The three modes share this walk and one part counter in the
 * decoder state, so a part's number holds only while each mode meets the parts in the same order.
 * Header and name parsing come first, then the walk, then the public calls that set it up and
 * collect its results.
 */
#include "archives/mail/MimeMessage.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory_resource>
#include <new>
#include <set>

#include "archives/mail/ContentMd5.h"
#include "archives/mail/MimeReader.h"
#include "archives/mail/NewsPostings.h"
#include "archives/mail/PartFiles.h"
#include "archives/mail/PartialStore.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/SafeJoin.h"

namespace fs = std::filesystem;

namespace orv::archives::mail {

namespace {

constexpr size_t kLineChunk = size_t(1) << 16;
constexpr unsigned kOutOfMemoryText = 483;  // "Out of memory"

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Skips blanks and comments "( ... )" (nested, with "\" escapes); an unclosed comment runs to
// the end.
size_t SkipHeaderBlanks(std::string_view s, size_t i) {
    while (i < s.size()) {
        if (IsBlank(s[i])) {
            ++i;
        } else if (s[i] == '(') {
            // For "(a (b) c) x" the depth runs 1, 2, 1, 0 and the skip ends just after the outer
            // parenthesis. A backslash steps over the next character, so an escaped parenthesis
            // does not change the depth.
            int depth = 0;
            for (; i < s.size(); ++i) {
                if (s[i] == '\\') {
                    ++i;
                } else if (s[i] == '(') {
                    ++depth;
                } else if (s[i] == ')' && --depth == 0) {
                    ++i;
                    break;
                }
            }
        } else {
            break;
        }
    }
    return std::min(i, s.size());  // an escape as the last character steps past the end
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Reads one whole line (LF included when present) of any length, keeping at most `cap` bytes.
bool ReadWholeLine(MimeReader& reader, std::string& line, size_t cap) {
    std::string piece;
    line.clear();
    bool any = false;
    while (reader.ReadLine(piece, kLineChunk)) {
        any = true;
        // Bytes past the cap are read and dropped, so the next call still starts at the beginning
        // of a line.
        if (line.size() < cap) line.append(piece, 0, std::min(piece.size(), cap - line.size()));
        if (piece.back() == '\n') break;
    }
    return any;
}

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string ToUtf8(std::string bytes, std::string_view charset) {
    if (charset.empty() || CompareNoCase(charset, "utf-8") == 0 || CompareNoCase(charset, "us-ascii") == 0)
        return bytes;
    std::string cs(charset);
    gsize written = 0;
    gchar* out = g_convert(bytes.data(), gssize(bytes.size()), "UTF-8", cs.c_str(), nullptr, &written, nullptr);
    // An unknown charset or bytes that are not valid in it leave the text as it was: a name in odd
    // characters is better than none.
    if (!out) return bytes;
    std::string result(out, written);
    g_free(out);
    return result;
}

// Where decoded bytes go: counted always, written when there is an output.
struct Sink {
    PartOutput* out = nullptr;
    uint64_t bytes = 0;
    bool ok = true;
    std::string pending;
    void Put(const char* data, size_t n) {
        // Counted even with no output, which is how a listing learns the size. After a failed
        // write, ok stays false and nothing more is written.
        bytes += n;
        if (out && ok) ok = out->Write(data, n);
    }
    void Put(char c) { Put(&c, 1); }
};

}  // namespace

// The skip never returns more than the value's length, so substr cannot throw; a value shorter
// than the digest text compares unequal.
bool ContentMD5Matches(std::string_view digestText, std::string_view value) {
    return value.substr(SkipHeaderBlanks(value, 0)).substr(0, digestText.size()) == digestText;
}

// A field line is a name of visible ASCII characters directly followed by a colon. "Subject: x"
// passes; ": x" has no name, "Dear all: x" has a blank before the colon, and a line without a
// colon runs to its end, so these fail.
bool IsHeaderLine(std::string_view line) {
    size_t i = 0;
    for (; i < line.size() && line[i] != ':'; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return i > 0 && i < line.size();
}

// Reads up to and including the empty line, which leaves the reader at the body. The values kept
// share one allowance of maxHeaderBytes, counted in total; what exceeds it is cut without an
// error.
MimeHeader ReadMimeHeader(MimeReader& reader, const MimeLimits& limits) {
    MimeHeader h;
    std::string line;
    std::string* current = nullptr;
    size_t total = 0;
    while (ReadWholeLine(reader, line, limits.maxHeaderBytes + 1)) {
        std::string_view text(line);
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        if (text.empty()) break;
        // A folded line continues the field above it and keeps its leading blank: "
        // multipart/mixed;" followed by a tab and "boundary=x" become one value. After a field
        // that is not kept, current is null and the folded lines go only into the raw text.
        if (text[0] == ' ' || text[0] == '\t') {
            if (h.any && h.text.size() < limits.maxHeaderBytes) h.text += line;
            if (current && total < limits.maxHeaderBytes) {
                size_t n = std::min(text.size(), limits.maxHeaderBytes - total);
                current->append(text.substr(0, n));
                total += n;
            }
            continue;
        }
        if (!IsHeaderLine(text)) {
            // The header ended without an empty line; this is already the first line of the body,
            // so it goes back to the reader.
            reader.UnreadLine(line);
            break;
        }
        h.any = true;
        if (h.text.size() < limits.maxHeaderBytes) h.text += line;
        size_t colon = text.find(':');
        std::string_view name = text.substr(0, colon);
        std::string_view value = text.substr(colon + 1);
        // Cleared for each field, or the folded lines of an ignored field would be added to the
        // last one kept.
        current = nullptr;
        if (CompareNoCase(name, "Content-Type") == 0)
            current = &h.contentType;
        else if (CompareNoCase(name, "Content-Transfer-Encoding") == 0)
            current = &h.transferEncoding;
        else if (CompareNoCase(name, "Content-Disposition") == 0)
            current = &h.disposition;
        else if (CompareNoCase(name, "Content-MD5") == 0)
            current = &h.contentMd5;
        else if (CompareNoCase(name, "Subject") == 0)
            current = &h.subject;
        else if (CompareNoCase(name, "MIME-Version") == 0)
            h.mimeVersion = true;
        if (current) {
            current->clear();  // the later field wins
            if (total < limits.maxHeaderBytes) {
                size_t n = std::min(value.size(), limits.maxHeaderBytes - total);
                current->assign(value.substr(0, n));
                total += n;
            }
        }
    }
    return h;
}

// Looks at the first word only. "Base64 (note)" gives Base64, "base64x" gives None because a blank
// or a parenthesis must follow the word, and 7bit, 8bit or an unknown word give None as well.
MimeEncoding ParseTransferEncoding(std::string_view v) {
    size_t i = SkipHeaderBlanks(v, 0);
    v.remove_prefix(i);
    auto is = [&](std::string_view word) {
        if (!StartsWithNoCase(v, word)) return false;
        return v.size() > word.size() && (IsBlank(v[word.size()]) || v[word.size()] == '(');
    };
    // The value is followed by a blank or a comment to count (a bare value ends with the line's
    // folded blank only when the header had one).
    std::string padded(v);
    // The added blank lets a value that ends right after the word pass. The lambda holds v by
    // reference, so it sees the padded copy assigned next.
    padded.push_back(' ');
    v = padded;
    if (is("base64")) return MimeEncoding::Base64;
    if (is("quoted-printable")) return MimeEncoding::QuotedPrintable;
    return MimeEncoding::None;
}

// Gives the type in lower case without its parameters: " Text/HTML; charset=x" becomes
// "text/html". A missing field gives an empty string, for which HandleMessage puts its default
// type.
std::string MediaTypeOf(std::string_view ct) {
    size_t i = SkipHeaderBlanks(ct, 0);
    std::string out;
    for (; i < ct.size() && ct[i] != ';' && !IsBlank(ct[i]) && ct[i] != '('; ++i) out.push_back(ct[i]);
    return Lower(out);
}

// Walks the parameters from semicolon to semicolon, and the first one of the wanted name wins. An
// empty value is returned as an empty string, so it can be told from a missing parameter, which
// gives nullopt. Values longer than maxParamBytes are cut.
std::optional<std::string> GetContentParam(std::string_view s, std::string_view name, const MimeLimits& limits) {
    size_t i = s.find(';');
    while (i != std::string_view::npos && i < s.size()) {
        i = SkipHeaderBlanks(s, i + 1);
        size_t start = i;
        while (i < s.size() && s[i] != '=' && s[i] != ';' && !IsBlank(s[i]) && s[i] != '(') ++i;
        std::string_view attr = s.substr(start, i - start);
        i = SkipHeaderBlanks(s, i);
        // A parameter without "=" is passed over and the search goes on at the next semicolon.
        if (i >= s.size() || s[i] != '=') {
            i = s.find(';', i);
            continue;
        }
        i = SkipHeaderBlanks(s, i + 1);
        std::string value;
        bool closed = true;
        if (i < s.size() && s[i] == '"') {
            closed = false;
            for (++i; i < s.size(); ++i) {
                // The character after a backslash is taken literally, so "a\"b;c" in quotes yields
                // a"b;c. The semicolon inside the quotes does not end the parameter either.
                if (s[i] == '\\' && i + 1 < s.size()) {
                    ++i;
                } else if (s[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (value.size() < limits.maxParamBytes) value.push_back(s[i]);
            }
        } else {
            for (; i < s.size() && s[i] != ';' && !IsBlank(s[i]) && s[i] != '('; ++i)
                if (value.size() < limits.maxParamBytes) value.push_back(s[i]);
        }
        if (CompareNoCase(attr, name) == 0) {
            if (!closed) return std::nullopt;
            return value;
        }
        // After an unclosed quote the rest of the field has been swallowed as this value, so no
        // later parameter can be found.
        if (!closed) return std::nullopt;
        i = s.find(';', i);
    }
    return std::nullopt;
}

// Replaces each =?charset?mode?data?= by its UTF-8 text and copies all else unchanged. Mode B is
// base64; other letters are decoded like Q, where "_" is a blank and "=41" is "A".
std::string DecodeEncodedWords(std::string_view t) {
    std::string out;
    size_t i = 0;
    bool lastWasWord = false;
    while (i < t.size()) {
        size_t at = t.find("=?", i);
        if (at == std::string_view::npos) {
            out.append(t.substr(i));
            break;
        }
        size_t q1 = t.find('?', at + 2);
        size_t q2 = q1 == std::string_view::npos ? q1 : t.find('?', q1 + 1);
        // The search for the end starts after the third question mark. In "=?utf-8?Q?=41?=" that
        // mark and the "=" of "=41" would otherwise be taken for the closing "?=".
        size_t end = q2 == std::string_view::npos ? q2 : t.find("?=", q2 + 1);
        // Not a complete word, or its mode is not exactly one character: the text up to and
        // including "=?" is copied and the search resumes behind it, so the loop advances and
        // nothing is lost.
        if (end == std::string_view::npos || q2 != q1 + 2) {
            out.append(t.substr(i, at + 2 - i));
            i = at + 2;
            lastWasWord = false;
            continue;
        }
        std::string_view between = t.substr(i, at - i);
        bool onlyBlanks = between.find_first_not_of(" \t\r\n") == std::string_view::npos;
        // Blanks that only separate two encoded words are not part of the text: "=?utf-8?Q?a?=
        // =?utf-8?Q?b?=" gives "ab". Blanks next to ordinary text stay.
        if (!(lastWasWord && onlyBlanks)) out.append(between);
        std::string_view charset = t.substr(at + 2, q1 - at - 2);
        charset = charset.substr(0, charset.find('*'));  // a language tag
        char mode = t[q1 + 1];
        std::string_view data = t.substr(q2 + 1, end - q2 - 1);
        std::string bytes;
        if (mode == 'B' || mode == 'b') {
            gsize n = 0;
            std::string copy(data);
            guchar* raw = g_base64_decode(copy.c_str(), &n);
            if (raw) bytes.assign(reinterpret_cast<char*>(raw), n);
            g_free(raw);
        } else {
            for (size_t k = 0; k < data.size(); ++k) {
                if (data[k] == '_') {
                    bytes.push_back(' ');
                } else if (data[k] == '=' && k + 2 < data.size() + 0 && HexValue(data[k + 1]) >= 0 &&
                           HexValue(data[k + 2]) >= 0) {
                    bytes.push_back(char(HexValue(data[k + 1]) * 16 + HexValue(data[k + 2])));
                    k += 2;
                } else {
                    bytes.push_back(data[k]);
                }
            }
        }
        out += ToUtf8(std::move(bytes), charset);
        i = end + 2;
        lastWasWord = true;
    }
    return out;
}

// Tries the spellings of a name parameter in turn: the plain one, whose encoded words are decoded,
// then name*, then the numbered pieces name*0, name*1 and so on. Each piece may end in a further
// "*", and the first missing number ends the series.
std::optional<std::string> GetNameParam(std::string_view field, std::string_view name, const MimeLimits& limits) {
    if (auto plain = GetContentParam(field, name, limits)) return DecodeEncodedWords(*plain);
    std::string base(name);
    std::string joined;
    bool encoded = false;
    bool found = false;
    if (auto v = GetContentParam(field, base + "*", limits)) {
        joined = *v;
        encoded = found = true;
    } else {
        for (int k = 0; k < 10000; ++k) {
            std::string key = base + "*" + std::to_string(k);
            if (auto e = GetContentParam(field, key + "*", limits)) {
                // Only piece 0 can carry the charset prefix, so it alone decides whether the
                // joined text is percent-decoded.
                if (k == 0) encoded = true;
                joined += *e;
            } else if (auto p = GetContentParam(field, key, limits)) {
                joined += *p;
            } else {
                break;
            }
            found = true;
            if (joined.size() > limits.maxParamBytes) break;
        }
    }
    if (!found) return std::nullopt;
    if (!encoded) return joined;
    // charset'language'percent-encoded text
    size_t a = joined.find('\'');
    // Example: name*0*=utf-8''a%20 and name*1=b.txt join to utf-8''a%20b.txt; the charset is
    // utf-8, the language between the quotes is empty, and the result is "a b.txt". Without two
    // quotes the whole text is decoded and no charset conversion takes place.
    size_t b = a == std::string::npos ? a : joined.find('\'', a + 1);
    std::string charset;
    std::string_view text = joined;
    if (b != std::string::npos) {
        charset = joined.substr(0, a);
        text = std::string_view(joined).substr(b + 1);
    }
    std::string bytes;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '%' && k + 2 < text.size() + 0 && HexValue(text[k + 1]) >= 0 && HexValue(text[k + 2]) >= 0) {
            bytes.push_back(char(HexValue(text[k + 1]) * 16 + HexValue(text[k + 2])));
            k += 2;
        } else {
            bytes.push_back(text[k]);
        }
    }
    return ToUtf8(std::move(bytes), charset);
}

// Turns the name a sender gave into a single file name. Folders are cut at the last slash or
// backslash, so "C:\docs\a.txt" becomes "a.txt"; control characters become "_"; and a name that is
// empty, "." or ".." becomes "part" with the number given.
std::string CleanMimeName(std::string_view raw, int partNumber) {
    size_t cut = raw.find_last_of("/\\");
    std::string name(cut == std::string_view::npos ? raw : raw.substr(cut + 1));
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    if (name.empty() || name == "." || name == "..") return "part" + std::to_string(partNumber);
    constexpr size_t kMax = 255;
    if (name.size() > kMax) {
        // Shortens the stem and keeps the extension if it has at most 32 bytes with its dot. A
        // 300-byte name ending in ".txt" keeps up to 251 bytes of stem, 255 in all.
        size_t dot = name.find_last_of('.');
        std::string ext = dot != std::string::npos && name.size() - dot <= 32 ? name.substr(dot) : std::string();
        size_t keep = kMax - ext.size();
        // Back up to the start of a UTF-8 sequence.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name = name.substr(0, keep) + ext;
    }
    return name;
}

namespace {

// The allocations of one walk come from an arena dropped whole when the walk ends; past the
// walk's allocation limit the upstream refuses and the walk stops with "Out of memory".
class LimitedResource : public std::pmr::memory_resource {
public:
    explicit LimitedResource(size_t limit) : limit_(limit) {}

private:
    void* do_allocate(size_t bytes, size_t align) override {
        // Compared by subtraction because adding bytes to used_ could overflow. The difference
        // cannot wrap, as used_ never exceeds limit_.
        if (bytes > limit_ - used_) throw std::bad_alloc();
        void* p = std::pmr::new_delete_resource()->allocate(bytes, align);
        // Counted after the allocation, so one that throws leaves the count unchanged.
        used_ += bytes;
        return p;
    }
    void do_deallocate(void* p, size_t bytes, size_t align) override {
        std::pmr::new_delete_resource()->deallocate(p, bytes, align);
        used_ -= bytes;
    }
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }

    size_t limit_;
    size_t used_ = 0;
};

// One object serves one Run: the part counter, the names given and the allowance for stored
// fragments build up during the walk and are not set back.
class MimeWalk {
public:
    MimeWalk(DecoderMode mode, const fs::path& file, const MimeLimits& limits)
        : file_(file), limits_(limits), upstream_(limits.maxWalkBytes) {
        state_.mode = mode;
    }

    DecoderState& State() { return state_; }
    std::vector<ZIPINFO> entries;
    // The folder and the budget are used by Extract mode and must be set before Run. The budget
    // stays the caller's.
    fs::path folder;
    ExtractBudget* budget = nullptr;
    std::vector<std::string> digestMismatch;  // Extract: parts written whose Content-MD5 differs
    std::string error;

    // The parts handled; 0 when the walk ran out of memory (told to the user).
    int Run();
    bool outOfMemory = false;

private:
    int Walk();
    int HandleMessage(MimeReader& reader, const MimeHeader& h, const std::string& defaultType, int depth, bool top);
    void HandleMultipart(MimeReader& reader, const MimeHeader& h, const std::string& type, int depth);
    void SavePart(MimeReader& reader, const MimeHeader& h, const std::string& type, MimeEncoding enc,
                  const char* unnamedName = nullptr);
    // Positions a reader at the message's body and hands it over with the top header.
    bool AtTopBody(const std::function<void(MimeReader&, const MimeHeader&)>& use);
    int HandlePartial(MimeReader& reader, const MimeHeader& h, int depth);
    bool StoreFragment(MimeReader& reader, PartialSet& set, int number, const MimeHeader& h);
    void Drain(MimeReader& reader) {
        while (reader.ReadChar() >= 0) {
        }
    }
    std::string UniqueName(std::string name);

    fs::path file_;
    DecoderState state_;
    MimeLimits limits_;
    // The order of the next members matters. The arena draws on upstream_ and the sets draw on the
    // arena, so each must be built after its source and destroyed before it.
    LimitedResource upstream_;
    std::pmr::monotonic_buffer_resource arena_{size_t(16) << 10, &upstream_};
    std::pmr::set<std::pmr::string> used_{&arena_};  // names given so far
    // Counts the parts without a name, which become part1, part2 and so on independently of their
    // part index.
    int unnamed_ = 0;
    std::pmr::set<std::pmr::string> joinedBeingRead_{&arena_};  // ids of joined messages open in this walk
    std::optional<uint64_t> storeLeft_;                         // what the store of split messages may still take
    PartialStoreLimits storeLimits_;
    // The top message was plain text scanned for encoded files; its type.
    std::string scannedTopType_;
};

// Finds the message header: the first block of header lines that holds "MIME-Version:", else
// the header at the top of the file. Fills `preamble` with the lines before that block.
MimeHeader FindTopHeader(MimeReader& reader, const fs::path& file, std::string* preamble, bool& reopen) {
    std::string line;
    std::string block;
    std::string before;
    reopen = false;
    while (ReadWholeLine(reader, line, kLineChunk)) {
        std::string_view text(line);
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        // A line with a leading blank counts as a header line only as the continuation of a block
        // already begun.
        bool header = IsHeaderLine(text) || (!block.empty() && !text.empty() && (text[0] == ' ' || text[0] == '\t'));
        if (header) {
            // A block past the header limit is not searched further.
            if (block.size() < MimeLimits{}.maxHeaderBytes) block += line;
            if (StartsWithNoCase(text, "MIME-Version:")) {
                // The block so far plus the rest of the header.
                MimeReader* r = &reader;
                // The block goes back with its MIME-Version line, so ReadMimeHeader also gets the
                // fields that stood above it.
                r->UnreadLine(block);
                if (preamble) *preamble = before;
                return ReadMimeHeader(*r);
            }
            continue;
        }
        // A block without "MIME-Version:" was ordinary text and joins the preamble. The text kept
        // stops growing once it has reached 1 MiB, while the search goes on through the file.
        if (before.size() < (size_t(1) << 20)) {
            before += block;
            before += line;
        }
        block.clear();
    }
    (void)file;
    // The file has been read to its end without a match, so the caller must open it again to take
    // the header at its top.
    reopen = true;
    if (preamble) preamble->clear();
    return {};
}

std::atomic<uint64_t> walksStarted{0};

int MimeWalk::Run() {
    // Counts the inner counting walk too, so listing a text message that HandleMessage scans adds
    // two.
    ++walksStarted;
    try {
        // The walk's own arena limit and a real shortage both arrive here as bad_alloc. Entries
        // and files finished before it stay in the object; the callers decide what to keep.
        return Walk();
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
        error = LoadResourceText(kOutOfMemoryText);
        GetNotifier().Show(NoticeKind::Error, error);
        return 0;
    }
}

// Returns false only when the file cannot be opened, and use is not called then. Each call opens
// the file anew, so Walk can read the body a second time.
bool MimeWalk::AtTopBody(const std::function<void(MimeReader&, const MimeHeader&)>& use) {
    MimeReader reader(file_);
    if (!reader.IsOpen()) return false;
    bool reopen = false;
    MimeHeader h = FindTopHeader(reader, file_, nullptr, reopen);
    if (reopen) {
        MimeReader again(file_);
        if (!again.IsOpen()) return false;
        h = ReadMimeHeader(again);
        use(again, h);
    } else {
        use(reader, h);
    }
    return true;
}

int MimeWalk::Walk() {
    if (!AtTopBody([this](MimeReader& r, const MimeHeader& h) { HandleMessage(r, h, "text/plain", 0, true); })) {
        error = file_.string() + ": cannot be read";
        return 0;
    }
    // A plain text message that carries no encoded file still has its body: that is its one
    // part, so the message can be listed and its text opened like any other part.
    if (state_.partIndex == 0 && !scannedTopType_.empty() && error.empty()) {
        const std::string type = scannedTopType_;
        // In List mode the counting walk took this same fallback and counted one part, so entries
        // already holds one blank entry. It is removed here because SavePart appends the real one;
        // with listing unset, the vector is no longer offered to the scanner.
        entries.clear();
        state_.listing = nullptr;
        const char* name = type == "text/html" ? "message.html" : "message.txt";
        AtTopBody([&](MimeReader& r, const MimeHeader& h) { SavePart(r, h, type, MimeEncoding::None, name); });
    }
    return state_.partIndex;
}

// Handles one message or part whose header has been read, with the reader at its body. defaultType
// stands in for a missing Content-Type. Each nested message or multipart adds one to depth, and
// top is true only for the file's own message.
int MimeWalk::HandleMessage(MimeReader& reader, const MimeHeader& h, const std::string& defaultType, int depth,
                            bool top) {
    std::string type = MediaTypeOf(h.contentType);
    if (type.empty()) type = defaultType;
    MimeEncoding enc = ParseTransferEncoding(h.transferEncoding);
    if (depth >= limits_.maxDepth) {
        // Too deep to descend into: the body is kept as one part with its text.
        SavePart(reader, h, "text/plain", MimeEncoding::None);
        return 0;
    }
    if (type.rfind("multipart/", 0) == 0) {
        HandleMultipart(reader, h, type, depth);
        return 0;
    }
    if (type == "message/rfc822") {
        MimeHeader inner = ReadMimeHeader(reader, limits_);
        // The body of this part is itself a message with its own header. Since top is false below,
        // a text body in it is saved as a part and not scanned.
        return HandleMessage(reader, inner, "text/plain", depth + 1, false);
    }
    if (type == "message/partial") return HandlePartial(reader, h, depth);
    if (type.rfind("message/", 0) == 0) {
        // Other message types give no part, and they give none in any mode, so the numbers of
        // later parts do not shift.
        Drain(reader);
        return 0;
    }
    // A file name or a transfer encoding marks the text as an attachment, which is saved whole.
    // Only bare text at the top is searched for encoded files.
    bool named = GetNameParam(h.disposition, "filename", limits_) || GetNameParam(h.contentType, "name", limits_);
    if (top && !named && enc == MimeEncoding::None && type.rfind("text/", 0) == 0) {
        PostingHooks hooks;
        // Lets the scanner hand a message back to this walk one level deeper, so the depth limit
        // holds across both.
        hooks.handleMimeMessage = [this, depth](MimeReader& r, const std::string& t) {
            MimeHeader inner = ReadMimeHeader(r, limits_);
            return HandleMessage(r, inner, t, depth + 1, false);
        };
        hooks.decodeBinHex = DecodeBinHexHook;
        std::string subject = h.subject;
        if (state_.mode == DecoderMode::List) {
            // The scanner names entries that already exist: make room for what it will find.
            MimeWalk counter(DecoderMode::Count, file_, limits_);
            entries.resize(size_t(std::max(counter.Run(), 0)));
            for (size_t i = 0; i < entries.size(); ++i) entries[i].index = uint32_t(i);
            state_.listing = &entries;
        }
        int result = ScanPostingBody(state_, hooks, reader, h.subject.empty() ? nullptr : &subject);
        Drain(reader);
        scannedTopType_ = type;
        return result;
    }
    SavePart(reader, h, type, enc);
    return 0;
}

// Makes the boundary known to the reader, skips the preamble and handles the parts in turn.
// Without a usable boundary the parts cannot be told apart, so the body is kept as one text part.
void MimeWalk::HandleMultipart(MimeReader& reader, const MimeHeader& h, const std::string& type, int depth) {
    auto boundary = GetContentParam(h.contentType, "boundary", limits_);
    if (!boundary) {
        SavePart(reader, h, "text/plain", MimeEncoding::None);
        return;
    }
    std::string partDefault = type == "multipart/digest" ? "message/rfc822" : "text/plain";
    int levelDepth = reader.Depth();
    reader.PushBoundary(*boundary);
    // In MIME the line break before a boundary belongs to the boundary, and reading the header has
    // consumed the one that a boundary on the first body line needs.
    reader.PutBackLineFeed();
    Drain(reader);  // the preamble
    // The depth test ends the loop once the reader has left this multipart's boundary, so parts of
    // an enclosing multipart are not taken for its own.
    while (reader.Depth() > levelDepth && reader.NextPart() == 0) {
        MimeHeader partHeader = ReadMimeHeader(reader, limits_);
        HandleMessage(reader, partHeader, partDefault, depth + 1, false);
        // A part may be left partly read, for instance by a nested multipart with text after its
        // last boundary. The rest must go before NextPart is asked.
        Drain(reader);
    }
    // The epilogue belongs to the enclosing part and is read by its owner.
}

// A fragment of a split message: stored with the others of its id; once all are there they are
// joined, and the joined message's parts follow the parts seen so far. A set joined earlier is
// read again as it was, so every walk of any of its files gives the same parts. 1 when the
// fragment is refused or the store cannot take it.
int MimeWalk::HandlePartial(MimeReader& reader, const MimeHeader& h, int depth) {
    // A refused fragment is still read to its end, so the enclosing multipart finds its next
    // boundary.
    auto skip = [&] {
        Drain(reader);
        return 1;
    };
    auto id = GetContentParam(h.contentType, "id", limits_);
    auto numberText = GetContentParam(h.contentType, "number", limits_);
    if (!id || id->empty() || !numberText) return skip();
    auto number = ParseDecimalParam(*numberText);
    if (!number) return skip();
    std::optional<int> total;
    if (auto t = GetContentParam(h.contentType, "total", limits_)) {
        total = ParseDecimalParam(*t);
        if (!total || *total <= 0) return skip();
    }
    // Fragments are numbered from 1, and a total is optional: "number=3; total=2" is refused,
    // while number=3 alone is accepted.
    if (*number < 1 || (total && *number > *total)) return skip();
    // A joined message that holds a piece of itself is not read into itself again.
    const std::pmr::string joinedId(*id, &arena_);
    if (joinedBeingRead_.count(joinedId)) return skip();
    // Done at the first usable fragment of the walk, so a message without fragments never touches
    // the store. Later fragments draw on the same remainder. An overfull store leaves 0, since the
    // unsigned difference would wrap.
    if (!storeLeft_) {
        const fs::path root = state_.partsRoot.empty() ? DefaultPartsRoot() : state_.partsRoot;
        const uint64_t used = SweepPartialStore(root, storeLimits_);
        storeLeft_ = storeLimits_.maxStoreBytes > used ? storeLimits_.maxStoreBytes - used : 0;
    }
    auto set = PartialSet::Open(state_, *id);
    if (!set) return skip();
    if (!set->IsJoined()) {
        const int stored = set->KnownTotal();
        // The total this fragment states goes before the one stored; 0 here means that neither is
        // known.
        const int known = total ? *total : stored;
        if (known > 0 && *number > known) {
            const fs::path folder = set->Folder();
            set.reset();
            RemovePartialFolder(folder);  // only when nothing was stored there
            return skip();
        }
        // Written before the fragment itself, so a set that receives the total late, often with
        // its last fragment, has it for the completeness test below.
        if (total && stored != *total && !set->WriteTotal(*total)) return skip();
        if (set->HasFragment(*number)) {
            Drain(reader);  // stored before: the same fragment again changes nothing
        } else if (!StoreFragment(reader, *set, *number, h)) {
            return skip();
        }
        // Not an error: the fragment waits in the store, and this walk shows no part for it.
        if (!set->IsComplete(known)) return 0;
        if (!set->Join(known)) return 1;
    } else {
        Drain(reader);
    }
    const fs::path joined = set->JoinedPath();
    set.reset();  // a joined message never changes: others may read it meanwhile
    MimeReader full(joined);
    if (!full.IsOpen()) {
        ReportFileError(state_, joined, errno ? errno : ENOENT);
        return 1;
    }
    // Marked only while the joined message is being read. This stops a message nested in itself
    // but lets the same id be read again when it stands beside this one.
    joinedBeingRead_.insert(joinedId);
    MimeHeader inner = ReadMimeHeader(full, limits_);
    HandleMessage(full, inner, "text/plain", depth + 1, false);
    joinedBeingRead_.erase(joinedId);
    return 0;
}

// Writes the fragment's text into the set. The first fragment carries the header of the whole
// message: the enclosing header's fields other than Content-* and Message-ID, then the
// fragment's own Content-* and Message-ID fields, then an empty line.
bool MimeWalk::StoreFragment(MimeReader& reader, PartialSet& set, int number, const MimeHeader& h) {
    // The store gets the remaining allowance before any text is written, so a fragment too large
    // for it can be refused. From here on a failure leaves the fragment uncommitted.
    if (!set.BeginFragment(number, *storeLeft_)) return false;
    bool ok = true;
    auto put = [&](std::string_view text) {
        if (ok) ok = set.Write(text);
    };
    auto isMessageField = [](std::string_view line) {
        return StartsWithNoCase(line, "content-") || StartsWithNoCase(line, "message-id:");
    };
    if (number == 1) {
        std::string_view text = h.text;
        bool keep = false;
        while (!text.empty()) {
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
            text.remove_prefix(line.size());
            // A folded line shares the fate of its field. The enclosing Content-Type is
            // message/partial and must not be copied, or the joined message would be taken for a
            // fragment again.
            if (line[0] != ' ' && line[0] != '\t') keep = !isMessageField(line);
            if (keep) put(line);
        }
        std::string piece;
        // Header lines longer than 1024 bytes come in several pieces. Only a piece that begins a
        // line may decide whether the field is kept; the others follow that decision.
        bool lineStart = true;
        bool kept = false;
        while (reader.ReadLine(piece, 1024)) {
            if (lineStart) {
                if (piece == "\n") {
                    put(piece);
                    break;
                }
                if (piece[0] != ' ' && piece[0] != '\t') kept = isMessageField(piece);
            }
            if (kept) put(piece);
            lineStart = piece.back() == '\n';
        }
    }
    std::string piece;
    while (ok && reader.ReadLine(piece, kLineChunk)) put(piece);
    if (!ok) {
        Drain(reader);
        return false;
    }
    // A stored fragment is charged at least 4096 bytes: one of 100 bytes takes 4096 from the
    // allowance. With only 3000 left the charge is cut to 3000, so the unsigned remainder ends at
    // 0 and does not wrap.
    auto size = set.CommitFragment();
    if (!size) return false;
    *storeLeft_ -= std::min(*storeLeft_, std::max<uint64_t>(*size, 4096));
    return true;
}

std::string MimeWalk::UniqueName(std::string name) {
    if (used_.insert(std::pmr::string(name, &arena_)).second) return name;
    size_t dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int k = 2;; ++k) {
        std::string candidate = stem + " (" + std::to_string(k) + ")" + ext;
        if (used_.insert(std::pmr::string(candidate, &arena_)).second) return candidate;
    }
}

void MimeWalk::SavePart(MimeReader& reader, const MimeHeader& h, const std::string& type, MimeEncoding enc,
                        const char* unnamedName) {
    // The number is taken before the mode is looked at and also for parts that are not wanted,
    // which keeps the numbers equal in all modes.
    int index = state_.partIndex++;
    if (state_.mode == DecoderMode::Count) {
        Drain(reader);
        return;
    }
    auto raw = GetNameParam(h.disposition, "filename", limits_);
    if (!raw) raw = GetNameParam(h.contentType, "name", limits_);
    // The name is settled before unwanted parts are skipped, because their names also take part in
    // the numbering of duplicates; otherwise an extracted file could be named differently from its
    // listing. A name that cannot be used falls back to the part's place, so ".." on the part with
    // index 2 gives part3.
    std::string name = raw || !unnamedName
                           ? UniqueName(CleanMimeName(raw ? *raw : std::string(), raw ? index + 1 : ++unnamed_))
                           : UniqueName(unnamedName);
    std::unique_ptr<PartOutput> out;
    if (state_.mode == DecoderMode::Extract) {
        if (!state_.IsWanted(index)) {
            Drain(reader);
            return;
        }
        std::string why;
        // The name comes from the message, so the joined path is checked before a file is made. A
        // refusal fails this part alone and the walk goes on.
        auto target = SafeJoin(folder, name, &why);
        if (!target) {
            state_.failedParts[index] = name + ": unsafe entry name: " + why;
            Drain(reader);
            return;
        }
        state_.budget = budget;
        out = std::make_unique<PartOutput>(state_, *target, name);
        out->index = index;
        if (!out->Open(&why)) {
            state_.failedParts[index] = name + ": cannot create the output: " + why;
            Drain(reader);
            return;
        }
        state_.extractedPath = *target;
        state_.extractedEntryName = name;
    }
    bool text = type.rfind("text/", 0) == 0;
    Sink sink;
    sink.out = out.get();
    // The digest of an extracted part that names one: over the decoded bytes with CR LF line
    // ends (a CR a text part drops from the file is still counted).
    std::optional<Md5> md5;
    if (out && !h.contentMd5.empty()) md5.emplace();
    uint64_t encoded = 0;
    if (enc == MimeEncoding::Base64) {
        // Built once, on first use. Bytes outside the alphabet are -1 and are skipped below, line
        // ends among them.
        static const signed char* table = [] {
            static signed char t[256];
            for (int i = 0; i < 256; ++i) t[i] = -1;
            const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
            return t;
        }();
        uint32_t group = 0;
        int have = 0;
        char buf[4096];
        size_t n = 0;
        auto flush = [&] {
            // The digest takes the bytes before CRs are removed from a text part, since the sender
            // computed it over the unchanged content.
            if (md5) md5->Update(buf, n);
            if (text) n = size_t(std::remove(buf, buf + n, '\r') - buf);
            sink.Put(buf, n);
            n = 0;
        };
        auto emit = [&](char c) {
            buf[n++] = c;
            if (n == sizeof buf) flush();
        };
        int c;
        while ((c = reader.ReadChar()) >= 0) {
            ++encoded;
            if (c == '=') {
                if (have == 2) emit(char(group >> 4));
                // Three characters hold 18 bits, two bytes and two spare bits. For "TWE=" the
                // values 19, 22 and 4 make 79236; shifted by 10 that is 77, "M", and by 2 its low
                // byte is 97, "a". Two characters hold 12 bits and give one byte; a single one
                // gives none.
                if (have == 3) {
                    emit(char(group >> 10));
                    emit(char(group >> 2));
                }
                have = 0;
                // The rest of the part is padding or trailing text.
                while ((c = reader.ReadChar()) >= 0) ++encoded;
                break;
            }
            int v = table[c];
            if (v < 0) continue;
            group = (group << 6) | uint32_t(v);
            if (++have == 4) {
                emit(char(group >> 16));
                emit(char(group >> 8));
                emit(char(group));
                have = 0;
                group = 0;
            }
        }
        // A group cut short without padding gives the whole bytes it holds.
        if (have == 2) emit(char(group >> 4));
        if (have == 3) {
            emit(char(group >> 10));
            emit(char(group >> 2));
        }
        flush();
    } else {
        // Plain and quoted-printable text, line by line; a part's last line end belongs to the
        // boundary that follows it.
        std::string line;
        // Lines are read in pieces, so a line of any length takes bounded memory; an escape cut
        // by a piece's end waits for the next piece.
        std::string lineEnd = text ? "\n" : "\r\n";
        std::string piece;
        std::string carry;
        std::string decoded;
        while (reader.ReadLine(piece, kLineChunk)) {
            encoded += piece.size();
            bool hasEnd = piece.back() == '\n';
            if (hasEnd) piece.pop_back();
            if (enc == MimeEncoding::None) {
                sink.Put(piece.data(), piece.size());
                // The pieces carry a bare LF. Text is written with LF and other content with CR
                // LF, while the digest below takes CR LF for both.
                if (hasEnd) sink.Put(lineEnd.data(), lineEnd.size());
                if (md5) md5->Update(piece);
                if (md5 && hasEnd) md5->Update("\r\n");
                continue;
            }
            carry += piece;
            std::string_view line = carry;
            size_t len = line.size();
            size_t keep = 0;
            if (hasEnd) {
                // Trailing blanks are not part of the text.
                while (len > 0 && (line[len - 1] == ' ' || line[len - 1] == '\t' || line[len - 1] == '\r')) --len;
            } else {
                size_t eq = line.find_last_of('=');
                // An escape may be split between two pieces. If a piece ends in "=4", those two
                // characters are held back, and a next piece starting with "1" completes "=41",
                // which is "A".
                if (eq != std::string_view::npos && len - eq <= 2) keep = len - eq;
                len -= keep;
            }
            decoded.clear();
            bool soft = false;
            for (size_t i = 0; i < len; ++i) {
                if (line[i] != '=') {
                    decoded.push_back(line[i]);
                } else if (i + 1 == len) {
                    // A "=" at the end of a line joins it to the next, so neither the file nor the
                    // digest gets a line end here.
                    soft = true;
                } else if (i + 2 >= len) {
                    decoded.push_back('=');  // "=" with one character after it stays as it is
                } else {
                    int hi = HexValue(line[i + 1]);
                    int lo = HexValue(line[i + 2]);
                    // An escape whose digits are not hexadecimal becomes the single byte 0x7F, and
                    // all three characters are consumed.
                    decoded.push_back(hi < 0 || lo < 0 ? char(0x7F) : char(hi * 16 + lo));
                    i += 2;
                }
            }
            if (md5) md5->Update(decoded);
            if (md5 && hasEnd && !soft) md5->Update("\r\n");
            if (text) {
                // An encoded CR is dropped: text parts end their lines with LF.
                decoded.erase(std::remove(decoded.begin(), decoded.end(), '\r'), decoded.end());
            }
            sink.Put(decoded.data(), decoded.size());
            if (hasEnd && !soft) sink.Put(lineEnd.data(), lineEnd.size());
            // Leaves just the tail held back, and nothing after a complete line. The view named
            // line points into carry, so this must come after its last use.
            carry.erase(0, carry.size() - keep);
        }
        if (!carry.empty()) sink.Put(carry.data(), carry.size());  // "=" or "=X" ending the part
        if (md5) md5->Update(carry);
    }
    if (state_.mode == DecoderMode::List) {
        ZIPINFO e;
        e.name = name;
        // The decoded size was counted by the sink without writing, and the packed size is the
        // encoded text read: a base64 body of just "TWE=" shows 2 and 4.
        e.unpackedSize = sink.bytes;
        e.packedSize = encoded;
        e.index = uint32_t(index);
        entries.push_back(std::move(e));
        return;
    }
    if (out) {
        std::string why;
        // Close is tried only if all writes succeeded. When it was not tried, why is empty and the
        // general message below is used.
        if (sink.ok && out->Close(&why)) {
            state_.writtenParts[index] = out->Path();
            // A part whose digest differs is kept; the caller names it.
            if (md5 && !ContentMD5Matches(MakeContentMD5Text(*md5), h.contentMd5)) digestMismatch.push_back(name);
        } else {
            out->Abort();
            state_.failedParts[index] = why.empty() ? name + ": the output could not be written" : why;
            // Set when the output was opened; it must not go on naming a file that was given up.
            state_.extractedPath.clear();
        }
    }
}

}  // namespace

int CountMimeParts(const fs::path& file, const MimeLimits& limits) {
    MimeWalk walk(DecoderMode::Count, file, limits);
    return walk.Run();
}

int ListMimeParts(const fs::path& file, std::vector<ZIPINFO>& entries, const MimeLimits& limits) {
    MimeWalk walk(DecoderMode::List, file, limits);
    walk.Run();
    // After running out of memory the list would be incomplete, so it is given up as a whole and 0
    // is returned.
    if (walk.outOfMemory) walk.entries.clear();
    if (walk.entries.size() > size_t(walk.State().partIndex)) walk.entries.resize(size_t(walk.State().partIndex));
    entries = std::move(walk.entries);
    return int(entries.size());
}

uint64_t MimeWalksStarted() { return walksStarted.load(); }

bool ExtractMimeParts(const fs::path& file, const std::vector<int>& indexes, const fs::path& folder,
                      ExtractBudget& budget, std::vector<ExtractedMimePart>& results, std::string* error,
                      const MimeLimits& limits) {
    results.clear();
    // One result for each requested index, in the caller's order, so a failure of the whole
    // extraction can be written into every one. An index given twice gets two results that name
    // the same file, as its part is written once.
    for (int index : indexes) results.push_back({index, {}, {}, false});
    auto failAll = [&](const std::string& why) {
        for (auto& r : results) r.error = why;
        if (error) *error = why;
        return false;
    };
    if (folder.empty()) return failAll("no destination folder");
    MimeWalk walk(DecoderMode::Extract, file, limits);
    DecoderState& state = walk.State();
    state.wanted.insert(indexes.begin(), indexes.end());
    walk.folder = folder;
    walk.budget = &budget;
    state.outputFolder = folder;
    state.budget = &budget;
    state.keepFolderNames = false;
    // The return value is not needed: what was written and what failed stands in the state, by
    // part index.
    walk.Run();
    // Parts written before memory ran out stay; the walk itself failed.
    if (walk.outOfMemory) state.failedParts.clear();
    // Nothing was written and no part has its own reason, so the walk's error goes to all results.
    if (!walk.error.empty() && state.writtenParts.empty() && state.failedParts.empty()) return failAll(walk.error);
    bool all = true;
    std::string firstError;
    for (auto& r : results) {
        if (auto w = state.writtenParts.find(r.index); w != state.writtenParts.end()) {
            r.written = w->second;
            r.ok = true;
            continue;
        }
        auto f = state.failedParts.find(r.index);
        r.error = f != state.failedParts.end() ? f->second
                  : walk.outOfMemory           ? walk.error
                                               : "the file holds no such part";
        // The caller's error text is the reason of the first failed index in request order, while
        // each result keeps its own.
        if (firstError.empty()) firstError = r.error;
        all = false;
    }
    if (!all && error) *error = firstError;
    // One message for the whole extraction names every part whose digest differs.
    if (!walk.digestMismatch.empty()) {
        // A differing digest does not count as a failure: these parts keep ok set and do not
        // change the return value.
        std::string names;
        for (const auto& n : walk.digestMismatch) names += "\n" + n;
        GetNotifier().Show(NoticeKind::Warning,
                           "The Content-MD5 digest does not match the decoded content of these parts (the files "
                           "were kept):" +
                               names);
    }
    return all;
}

bool ExtractMimePart(const fs::path& file, int index, const fs::path& folder, ExtractBudget& budget, fs::path* written,
                     std::string* error) {
    std::vector<ExtractedMimePart> results;
    if (!ExtractMimeParts(file, {index}, folder, budget, results, error)) return false;
    // One index was asked for, so results holds exactly one element.
    if (written) *written = results[0].written;
    return true;
}

bool ReadMimePreamble(const fs::path& file, std::string& text) {
    text.clear();
    MimeReader reader(file);
    if (!reader.IsOpen()) return false;
    bool reopen = false;
    // When no header with "MIME-Version:" is found the text stays empty and the result is still
    // true; false means only that the file could not be opened.
    FindTopHeader(reader, file, &text, reopen);
    return true;
}

}  // namespace orv::archives::mail
