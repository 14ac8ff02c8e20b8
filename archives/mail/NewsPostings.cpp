/*
 * Gathers files that were posted as text in several parts and joins them again. ScanPostingBody
 * looks for a line that names the file and part, and SavePostingPart writes the body from there
 * into a numbered file in that name's partial folder, where 0 is the description and CT a total
 * learned from an end line. Once parts 1 to total are present, JoinPostingParts runs them in order
 * through one state machine that decodes the uuencoded lines. Bodies that prove to be MIME or
 * BinHex go to the hooks. The folder carries the parts between calls, so they may arrive in any
 * order.
 */
#include "archives/mail/NewsPostings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archives/formats/TextStream.h"
#include "common/TempFolder.h"
#include "platform/fs/UniqueFd.h"

namespace fs = std::filesystem;

namespace orv::archives::mail {

namespace {

constexpr size_t kLineSize = 1024;  // lines are read in pieces of at most 1023 characters
// This also bounds the presence table in SavePostingPart, which has one entry per part up to the
// total.
constexpr int kMaxNumber = 99999;   // a larger part number or total is no part number
constexpr size_t kHeldMax = 64;     // a held short line keeps at most 63 characters and its end
constexpr size_t kFlushAt = size_t(1) << 14;
// The LF belongs to the text because whole lines, as read, are compared with it.
const char kBinHexLine[] = "(This file must be converted with BinHex 4.0)\n";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsDigit(c) || IsAlpha(c); }
bool IsWordChar(char c) { return IsAlnum(c) || c == '-' || c == '+' || c == '&' || c == '_' || c == '.'; }
bool IsPrintable(char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F; }
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// Lets the parsers look ahead without a length check: past the end they get a zero, which is
// neither a digit nor a separator.
char At(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

// Reads a decimal run at `i` (which must be a digit), moving past it. -1 when there is no digit
// there or the number is above kMaxNumber.
int ReadNumber(std::string_view s, size_t& i) {
    if (!IsDigit(At(s, i))) return -1;
    long v = 0;
    while (IsDigit(At(s, i))) {
        // Once above the limit the value stops growing, at 999999 at most, so a long run of digits
        // cannot overflow; the rest of the run is still passed over.
        if (v <= kMaxNumber) v = v * 10 + (s[i] - '0');
        ++i;
    }
    return v > kMaxNumber ? -1 : int(v);
}

// The text from `i` up to the next blank; false when no blank follows.
bool WordToBlank(std::string_view s, size_t i, std::string& word, size_t& blank) {
    // The blank is required: a name that runs up to the end of the line is refused, so the marker
    // lines must have more text or at least a blank after it.
    size_t end = s.find(' ', i);
    if (end == std::string_view::npos) return false;
    word = std::string(s.substr(i, end - i));
    blank = end;
    return true;
}

void SkipWhite(std::string_view s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// A plain file in the parts folder, created (or replaced) for writing.
class PartFile {
public:
    // Room for a nearly full buffer plus one line piece, so appending a line does not reallocate.
    PartFile() { buffer_.reserve(kFlushAt + kLineSize); }
    bool Create(const fs::path& path) {
        // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; mode
        // 0600 limits a new file to its owner.
        fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        return fd_.valid();
    }
    bool IsOpen() const { return fd_.valid(); }
    void Write(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kFlushAt) Flush();
    }
    // Write reports nothing, so a failed write shows only here. The failure mark is cleared so
    // that the object can take another Create.
    bool Close() {
        Flush();
        bool ok = !failed_ && fd_.close() == 0;
        failed_ = false;
        return ok;
    }

private:
    // Repeats after short writes and interrupted calls. After a real error the remaining text is
    // dropped, and the buffer is emptied in either case so it cannot grow without end.
    void Flush() {
        std::string_view text = buffer_;
        while (fd_.valid() && !failed_ && !text.empty()) {
            ssize_t n = ::write(fd_.get(), text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                failed_ = true;
            else
                text.remove_prefix(size_t(n));
        }
        buffer_.clear();
    }

    plat::UniqueFd fd_;
    std::string buffer_;
    bool failed_ = false;
};

fs::path PartPath(const fs::path& folder, int n) { return folder / std::to_string(n); }
// Not a number, so ReadNumber gives -1 for it and it is not counted as a part.
fs::path CountPath(const fs::path& folder) { return folder / "CT"; }

// The description file of a name's parts folder, when it can be made and does not exist yet.
bool OpenPartDescription(DecoderState& state, const std::string& name, PartFile& file) {
    auto folder = GetPartialFolder(state, name);
    if (!folder) return false;
    fs::path path = PartPath(*folder, 0);
    std::error_code ec;
    // The first description wins: an x-file-desc line, for example, keeps later body text from
    // replacing it.
    if (fs::exists(path, ec)) return false;
    if (!file.Create(path)) {
        ReportFileError(state, path, errno);
        return false;
    }
    return true;
}

std::string ContentTypeFor(const std::string& name) {
    size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (CompareNoCase(ext, ".gif") == 0) return "image/gif";
    if (CompareNoCase(ext, ".jpg") == 0 || CompareNoCase(ext, ".jpeg") == 0) return "image/jpeg";
    if (CompareNoCase(ext, ".mpg") == 0 || CompareNoCase(ext, ".mpeg") == 0) return "video/mpeg";
    return "application/octet-stream";
}

// The name of a begin line: after "begin ", the mode, blanks, then the rest of the line with
// its trailing blanks dropped.
std::string BeginLineName(std::string_view line) {
    // The caller has already matched the six characters of "begin ". From "begin 644 my cat.gif"
    // the result is "my cat.gif", as blanks inside the name are kept.
    size_t i = 6;
    while (i < line.size() && !IsWhite(line[i])) ++i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string name(line.substr(std::min(i, line.size())));
    while (!name.empty() && IsWhite(name.back())) name.pop_back();
    return name;
}

int HandOverMime(const PostingHooks& hooks, MimeReader& reader) {
    // Without a hook the message is ignored and counts as success.
    return hooks.handleMimeMessage ? hooks.handleMimeMessage(reader, "text/plain") : 0;
}

int HandOverBinHex(const PostingHooks& hooks, MimeReader* reader, int part, int total) {
    return hooks.decodeBinHex ? hooks.decodeBinHex(reader, part, total) : DecodeBinHexHook(reader, part, total);
}

}  // namespace

// Ends a description in ScanPostingBody. The last two prefixes match in any case, so ordinary
// prose that starts with "Begin" ends it too.
bool IsSeparatorLine(std::string_view line) {
    return StartsWith(line, "---") || StartsWith(line, "#!") || StartsWithNoCase(line, "part=") ||
           StartsWithNoCase(line, "begin");
}

// The first character holds the byte count and each four after it hold three bytes of six-bit
// groups. "#0V%T" has count 3 and groups 16, 54, 5, 52, which give the bytes 67, 97, 116, or
// "Cat". Characters beyond the count are ignored.
bool DecodeUuencodeLine(std::string_view line, PartOutput& out) {
    if (line.empty()) return true;
    // Masking makes the backquote (96 - 32 = 64) a zero just like the blank, so both spellings of
    // zero decode alike.
    auto six = [](char c) { return uint8_t((uint8_t(c) - 32) & 63); };
    size_t n = six(line[0]);
    // The count is at most 63, which is 21 whole groups of three, so the buffer cannot overflow.
    char bytes[64 * 3];
    size_t produced = 0;
    for (size_t at = 1; produced < n; at += 4) {
        // Characters missing at the end count as blanks, that is zeros, so a line whose trailing
        // blanks were stripped in transit still decodes.
        auto ch = [&](size_t k) { return at + k < line.size() && line[at + k] != '\n' ? line[at + k] : ' '; };
        uint8_t a = six(ch(0)), b = six(ch(1)), c = six(ch(2)), d = six(ch(3));
        bytes[produced++] = char((a << 2) | (b >> 4));
        bytes[produced++] = char(((b & 15) << 4) | (c >> 2));
        bytes[produced++] = char(((c & 3) << 6) | d);
    }
    // The last group may yield more than is wanted: a count of 1 still produces three bytes, of
    // which one is written.
    return out.Write(bytes, n);
}

// Finds name, part and total in a subject line; 0 when all fit together. "Picture cat.gif (12/34)"
// starts with the dotless word "Picture", then takes "cat.gif" as the name and 12 and 34 as the
// numbers. On a result of 1 the name may already be set, and ScanPostingBody makes use of that.
int ParsePartSubject(std::string_view s, std::string& name, int& part, int& total) {
    part = -1;
    total = 0;
    size_t p = 0;
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '-')) ++p;
    if (StartsWithNoCase(s.substr(p), "repost")) {
        p += 6;
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == ':' || s[p] == '-')) ++p;
    }
    // A reply quotes the subject of a posting but does not carry its data.
    if (StartsWithNoCase(s.substr(p), "re:")) return 1;
    auto ended = [&](size_t i) { return i >= s.size() || s[i] == '\n' || s[i] == '\0'; };
    // The first word, a version tag ("v2:") passed over.
    size_t wordStart = 0, wordEnd = 0;
    for (int tries = 0;; ++tries) {
        while (!ended(p) && IsPrintable(s[p]) && !IsAlnum(s[p]) && s[p] != '_') ++p;
        if (ended(p) || !IsWordChar(s[p])) return 1;  // control bytes and bytes above 127 end the parse
        wordStart = p;
        while (!ended(p) && IsWordChar(s[p])) ++p;
        wordEnd = p;
        if (ended(p) || (!IsPrintable(s[p]) && s[p] != '\t')) return 1;
        // The word ends at the colon because a colon is no word character; the next round then
        // looks for the name behind it.
        bool versionTag = s[wordStart] == 'v' && wordEnd > wordStart + 1 && IsDigit(s[wordStart + 1]) && s[p] == ':';
        if (!versionTag || tries > 16) break;
        ++p;
    }
    name = std::string(s.substr(wordStart, wordEnd - wordStart));
    size_t scanFrom = wordEnd + 1;
    // Without a dot in the first word, a later word with a dot (not between two digits) is the name.
    if (name.find('.') == std::string::npos) {
        size_t q = wordEnd + 1;
        while (!ended(q)) {
            while (!ended(q) && (s[q] == ' ' || s[q] == '\t')) ++q;
            size_t runStart = q;
            bool dotted = false;
            while (!ended(q) && IsWordChar(s[q])) {
                // A dot between two digits is more likely a version such as 1.2 than a file name,
                // so it does not mark the word as a name.
                if (s[q] == '.' && !(q > runStart && IsDigit(s[q - 1]) && IsDigit(At(s, q + 1)))) dotted = true;
                ++q;
            }
            if (!ended(q) && !IsPrintable(s[q]) && s[q] != '\t') return 1;
            if (q > runStart && dotted) {
                name = std::string(s.substr(runStart, q - runStart));
                scanFrom = q + 1;
                break;
            }
            while (!ended(q) && !IsAlnum(s[q])) {
                if (!IsPrintable(s[q]) && s[q] != '\t') return 1;
                ++q;
            }
        }
    }
    // The numbers.
    for (size_t r = scanFrom; !ended(r);) {
        char c = s[r];
        if (!IsPrintable(c) && c != '\t') return 1;
        // Passes over a version such as v2, whose digits could otherwise be taken for a part
        // number.
        if (c == 'v' && IsDigit(At(s, r + 1))) {
            ++r;
            while (IsDigit(At(s, r))) ++r;
            continue;
        }
        if (IsDigit(c)) {
            std::string_view rest = s.substr(r + 1);
            bool numbers = StartsWith(rest, "/") || StartsWith(rest, " /") || StartsWith(rest, " of") ||
                           StartsWith(rest, "-of") || (StartsWith(rest, "o") && IsDigit(At(rest, 1)));
            if (numbers) {
                // The test succeeds only at the last digit of a number, as it looks at what
                // follows. In "12/34" it succeeds at the 2, so the start is found by going back to
                // the 1.
                size_t k = r;
                while (k > 0 && IsDigit(s[k - 1])) --k;
                part = ReadNumber(s, k);
                size_t t = r + 1;
                while (!ended(t) && !IsDigit(s[t])) ++t;
                // An unusable total of -1 becomes 0, which the final check refuses.
                if (!ended(t)) total = std::max(0, ReadNumber(s, t));
                break;
            }
            ++r;
            continue;
        }
        if (StartsWithNoCase(s.substr(r), "part")) {
            if (At(s, r + 4) == 's' || At(s, r + 4) == 'S') {
                // "3 parts": the nearest number before is the total.
                size_t k = r;
                while (k > 0 && !IsDigit(s[k - 1])) --k;
                if (k > 0) {
                    size_t end = k;
                    while (k > 0 && IsDigit(s[k - 1])) --k;
                    size_t from = k;
                    int v = ReadNumber(s.substr(0, end), from);
                    if (v >= 0) total = v;
                }
                r += 5;
                continue;
            }
            size_t t = r + 4;
            while (!ended(t) && !IsDigit(s[t])) ++t;
            if (ended(t)) break;
            size_t from = t;
            part = ReadNumber(s, from);
            // For "Part 2 of 5" the scan goes back to the 2, and the digit branch then reads both
            // numbers. For "Part 2, 3 parts" it goes on behind the 2, and the "parts" branch
            // supplies the 3.
            r = t;  // "of M" after the number is still seen
            // Move past the number only if it is not followed by a total form.
            std::string_view rest = s.substr(from);
            bool numbers = StartsWith(rest, "/") || StartsWith(rest, " /") || StartsWith(rest, " of") ||
                           StartsWith(rest, "-of") || (StartsWith(rest, "o") && IsDigit(At(rest, 1)));
            if (!numbers) r = from;
            continue;
        }
        ++r;
    }
    // Part 0 is accepted: it is a posting that holds only the description.
    return total > 0 && part >= 0 && part <= total ? 0 : 1;
}

// Stores the rest of the reader's current part as one numbered file, then joins if that completes
// the set. A total of 0 means unknown. Returns 0 also when the part merely has to wait for others.
int SavePostingPart(DecoderState& state, const PostingHooks& hooks, MimeReader& reader, const std::string* nameIn,
                    int part, int total, const std::string* firstLine) {
    // This names only the folder; the output file gets its name from the begin line during the
    // join.
    std::string name = nameIn && !nameIn->empty() ? *nameIn : std::string("unknown");
    auto folder = GetPartialFolder(state, name);
    if (!folder) return 1;
    fs::path partPath = PartPath(*folder, part);
    PartFile file;
    if (!file.Create(partPath)) {
        ReportFileError(state, partPath, errno);
        return 1;
    }
    // The caller has already read this line, yet the join needs it, as it is a begin line or the
    // first data.
    if (firstLine) file.Write(*firstLine);
    std::string line;
    while (reader.ReadLine(line, kLineSize)) {
        file.Write(line);
        // The part with the end line is the last one, so its number is the total. If part 3 ends
        // the file, CT receives 3, and parts 1 and 2 find it there when they come later.
        if (total == 0 && line == "end\n") {
            PartFile count;
            if (count.Create(CountPath(*folder))) {
                count.Write(std::to_string(part) + "\n");
                count.Close();
            } else {
                ReportFileError(state, CountPath(*folder), errno);
            }
            total = part;
            break;
        }
    }
    if (!file.Close()) {
        ReportFileError(state, partPath, errno ? errno : EIO);
        // A truncated part must not stay, or the count below would take it for a complete one on a
        // later call.
        std::error_code ec;
        fs::remove(partPath, ec);
        return 1;
    }
    if (total == 0) {
        // An earlier call may have met the end line and left the total here.
        TextStream count(CountPath(*folder));
        std::string text;
        if (count.IsOpen() && count.GetPiece(text, 32)) {
            size_t at = 0;
            total = std::max(0, ReadNumber(text, at));
        }
    }
    if (total <= 0) return 0;
    // Parts may arrive in any order: join once parts 1 to total are all there (one folder read,
    // not a look-up per part).
    std::vector<bool> present(size_t(total) + 1, false);
    std::error_code ec;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string file = it->path().filename().string();
        size_t at = 0;
        int n = ReadNumber(file, at);
        // The whole file name must be the number, so "12a" is no part; the description, 0, is not
        // counted either.
        if (n > 0 && n <= total && at == file.size()) present[size_t(n)] = true;
    }
    if (std::count(present.begin() + 1, present.end(), true) != total) return 0;
    return JoinPostingParts(state, hooks, *folder, total);
}

// Decodes parts 1 to total into one output. The folder is emptied on success, and also when there
// was no begin line to work with; failures return 1 and leave the parts in place.
int JoinPostingParts(DecoderState& state, const PostingHooks& hooks, const fs::path& folder, int total) {
    std::error_code ec;
    if (state.pendingDescription.empty()) state.pendingDescription = orv::ProgramTempFolder() / "tempdesc.txt";
    fs::path description = PartPath(folder, 0);
    // The description is copied out before the decoding, because consume deletes file 0 together
    // with the parts.
    if (fs::exists(description, ec)) {
        TextStream in(description);
        PartFile out;
        if (in.IsOpen() && out.Create(state.pendingDescription)) {
            std::string line;
            while (in.GetPiece(line, kLineSize - 1)) out.Write(line);
            out.Close();
        }
    }
    auto dropPending = [&] {
        if (!state.pendingDescription.empty()) fs::remove(state.pendingDescription, ec);
    };
    // The parts are removed only once the file is joined: a part that fails to open loses nothing.
    auto consume = [&] {
        for (int n = 0; n <= total; ++n) fs::remove(PartPath(folder, n), ec);
        fs::remove(CountPath(folder), ec);
        RemovePartialFolder(folder);
    };
    // 0 looks for the begin line, 1 skips text between stretches of data, 2 is inside data, 3
    // expects the zero-length line, 4 expects the end line, and 5 passes the parts on as BinHex.
    // The state outlives the part loop's rounds, as the data runs across the files.
    int st = 0;
    // Length of the first data line, LF included. It is measured and not fixed at 62, so lines
    // with an extra character at the end are recognised as well.
    size_t refLength = 0;
    std::unique_ptr<PartOutput> out;
    // A short line may be the last data or just stray text. It waits here and is decoded only when
    // the end line confirms it.
    std::string held;
    for (int n = 1; n <= total; ++n) {
        fs::path path = PartPath(folder, n);
        TextStream in(path);
        if (!in.IsOpen()) {
            ReportFileError(state, path, errno);
            if (out) out->Abort();
            dropPending();
            return 1;
        }
        std::string line;
        bool nextPart = false;
        while (!nextPart && in.GetPiece(line, kLineSize - 1)) {
            auto binHex = [&] {
                // The hook gets its own reader from the top of the part, as this loop has already
                // consumed lines of it. The loop then leaves the rest of the part alone.
                MimeReader reader(path);
                HandOverBinHex(hooks, &reader, n, total);
                nextPart = true;
            };
            switch (st) {
            case 0:
                if (line == kBinHexLine) {
                    st = 5;
                    binHex();
                } else if (StartsWith(line, "begin ")) {
                    std::string name = BeginLineName(line);
                    if (name.empty()) {
                        dropPending();
                        return 1;
                    }
                    out = OpenPartOutput(state, &name, ContentTypeFor(name), 1);
                    if (!out) return 1;
                    st = 2;
                }
                break;
            case 1:
                // Data resumes at a full line of the same length as before, so headers and
                // signatures around it are skipped.
                if (line[0] == 'M' && line.size() == refLength) {
                    st = 2;
                    if (out && !DecodeUuencodeLine(line, *out)) return 1;
                } else if (StartsWith(line, "BEGIN")) {
                    st = 2;
                }
                break;
            case 2:
                if (refLength == 0) refLength = line.size();
                if (line[0] == 'M' && line.size() == refLength) {
                    if (out && !DecodeUuencodeLine(line, *out)) return 1;
                } else if (line.size() > refLength) {
                    st = 1;
                } else {
                    // A file of three bytes passes here on its first line: "#0V%T" sets the
                    // reference length to 6, does not start with M and is held. A following "`"
                    // leads to state 4, and "end" writes the three bytes. When the zero-length
                    // line itself comes first, it is held and later decodes to nothing.
                    held = line.substr(0, kHeldMax);
                    st = (line[0] == ' ' || line[0] == '`') ? 4 : 3;
                }
                break;
            case 3: st = (line[0] == ' ' || line[0] == '`') ? 4 : 1; break;
            case 4:
                // The blank or line end after the word keeps a line such as "ending" from closing
                // the file.
                if (StartsWith(line, "end") && line.size() > 3 && IsWhite(line[3])) {
                    if (out && !DecodeUuencodeLine(held, *out)) return 1;
                    // The output is closed before the parts are removed, so a failed close does
                    // not cost the stored parts.
                    if (!ClosePartOutput(state, std::move(out))) return 1;
                    consume();
                    return 0;
                }
                st = 1;
                break;
            case 5:
                if (StartsWith(line, "---")) binHex();
                break;
            }
        }
        // The next part may open with header text, so data has to be found again. BinHex keeps its
        // state, and there each later part waits for a "---" line.
        if (st != 5) st = 1;
    }
    if (st == 5) {
        // After the last part, a call without a reader marks the end of the series.
        HandOverBinHex(hooks, nullptr, 0, 0);
        consume();
        return 0;
    }
    if (out) {
        // The end line never came: the file may be cut short, so it is not kept as whole, and
        // the parts stay for a later try.
        out->Abort();
        state.lastError = "the joined file has no end line";
        dropPending();
        return 1;
    }
    // No begin line in any part: nothing to make of them.
    consume();
    return 0;
}

// Tries the marker rules on each line in turn, and the first that recognises a start of data hands
// over the rest of the body. Lines no rule claims can become the description of part 1. Returns 0
// when nothing is found.
int ScanPostingBody(DecoderState& state, const PostingHooks& hooks, MimeReader& reader, const std::string* subject) {
    std::string name;
    int part = -1, total = 0;
    if (!subject || ParsePartSubject(*subject, name, part, total) != 0) {
        // Only the numbers are reset. A name found in the subject stays, so that x-part and
        // x-part-total lines can complete it.
        part = -1;
        total = 0;
    }
    const std::string* namePtr = name.empty() ? nullptr : &name;
    // Part 0 has no data to look for: the entire body is stored as the description.
    if (part == 0) return SavePostingPart(state, hooks, reader, namePtr, 0, total, nullptr);
    bool awaitDescription = part == 1;
    PartFile description;
    auto save = [&](const std::string& n, int number, int of) {
        // SavePostingPart may join at once and copy the description from disk, so its buffered
        // text has to be written out first.
        description.Close();
        return SavePostingPart(state, hooks, reader, &n, number, of, nullptr);
    };
    std::string line, next;
    while (reader.ReadLine(line, kLineSize)) {
        std::string_view l = line;
        bool toBoundaryRule = false;
        // 1: a begin line with a three-digit mode.
        if (StartsWith(l, "begin ") && IsDigit(At(l, 6)) && IsDigit(At(l, 7)) && IsDigit(At(l, 8)) && At(l, 9) == ' ') {
            // With no part number known, this is taken as part 1 of an unknown total. If the end
            // line is in the same body, the total becomes 1 and the file is joined straight away.
            if (part == -1) return SavePostingPart(state, hooks, reader, nullptr, 1, 0, &line);
            description.Close();
            return SavePostingPart(state, hooks, reader, namePtr, part, total, &line);
        }
        // 2: "section N of ... of file NAME" or "section N/M file NAME".
        if (StartsWith(l, "section ") && IsDigit(At(l, 8))) {
            size_t i = 8;
            int n = ReadNumber(l, i);
            if (n <= 0) continue;
            if (StartsWith(l.substr(i), " of ")) {
                // This form gives no total, so 0 is passed on and the end line of the last part
                // has to supply it.
                size_t of = l.find(" of file ", i);
                std::string fileName;
                size_t blank;
                if (of != std::string_view::npos && WordToBlank(l, of + 9, fileName, blank))
                    return save(fileName, n, 0);
                continue;
            }
            if (At(l, i) == '/' && IsDigit(At(l, i + 1))) {
                ++i;
                int m = ReadNumber(l, i);
                SkipWhite(l, i);
                std::string fileName;
                size_t blank;
                if (m > 0 && n <= m && StartsWith(l.substr(i), "file ") && WordToBlank(l, i + 5, fileName, blank))
                    return save(fileName, n, m);
                continue;
            }
            // In neither section form, the line skips the rules for other prefixes but can still
            // serve as description text.
            toBoundaryRule = true;
        }
        if (!toBoundaryRule) {
            // 3: "POST V... NAME (Part N/M)".
            if (StartsWith(l, "POST V")) {
                // In "POST V2.3 cat.gif (Part 2/7)" the search starts behind the V and stops at
                // the blank before the name. The text " (Part " is seven characters long, which
                // puts the next read on the 2.
                size_t b = l.find(' ', 6);
                std::string fileName;
                size_t blank;
                if (b != std::string_view::npos && WordToBlank(l, b + 1, fileName, blank) &&
                    StartsWith(l.substr(blank), " (Part ")) {
                    size_t i = blank + 7;
                    int n = ReadNumber(l, i);
                    if (n > 0 && At(l, i) == '/') {
                        ++i;
                        int m = ReadNumber(l, i);
                        if (m > 0 && At(l, i) == ')' && n <= m) return save(fileName, n, m);
                    }
                }
                // A line with this prefix that does not fit the rest of the pattern is dropped and
                // does not reach the description. The next three rules do the same.
                continue;
            }
            // 4: "File: NAME -- part N of M -- ".
            if (StartsWith(l, "File: ")) {
                std::string fileName;
                size_t blank;
                if (WordToBlank(l, 6, fileName, blank) && StartsWith(l.substr(blank), " -- part ")) {
                    size_t i = blank + 9;
                    int n = ReadNumber(l, i);
                    if (n > 0 && StartsWith(l.substr(i), " of ")) {
                        i += 4;
                        int m = ReadNumber(l, i);
                        if (m > 0 && StartsWith(l.substr(i), " -- ") && n <= m) return save(fileName, n, m);
                    }
                }
                continue;
            }
            // 5: "[Section: N/M File: NAME".
            if (StartsWith(l, "[Section: ")) {
                size_t i = 10;
                int n = ReadNumber(l, i);
                if (n > 0 && i < l.size()) {
                    ++i;  // any one separator
                    int m = ReadNumber(l, i);
                    SkipWhite(l, i);
                    std::string fileName;
                    size_t blank;
                    if (m > 0 && n <= m && StartsWith(l.substr(i), "File: ") && WordToBlank(l, i + 6, fileName, blank))
                        return save(fileName, n, m);
                }
                continue;
            }
            // 6: "[NAME ... - part N of M]".
            if (StartsWith(l, "[")) {
                std::string fileName;
                size_t blank;
                if (WordToBlank(l, 1, fileName, blank)) {
                    // The search starts behind the name, so free text may stand between the name
                    // and the part numbers.
                    size_t dash = l.find("- part ", blank + 1);
                    if (dash != std::string_view::npos) {
                        size_t i = dash + 7;
                        int n = ReadNumber(l, i);
                        if (n > 0 && StartsWith(l.substr(i), " of ")) {
                            i += 4;
                            int m = ReadNumber(l, i);
                            if (m > 0 && At(l, i) == ']' && n <= m) return save(fileName, n, m);
                        }
                    }
                }
                continue;
            }
            // 7: the data of a known part starts.
            if (!name.empty() && part > 0 && part <= total &&
                (StartsWith(l, "BEGIN") || StartsWith(l, "--- BEGIN --") || (l.size() == 62 && l[0] == 'M'))) {
                // The length of 62 fits a full uuencoded line: M stands for 45 bytes (77 - 32),
                // followed by 60 characters and the LF.
                description.Close();
                return SavePostingPart(state, hooks, reader, &name, part, total, &line);
            }
            // 8, 9: x- header lines.
            if (StartsWithNoCase(l, "x-file-name: ")) {
                size_t i = 13, end = i;
                while (end < l.size() && !IsWhite(l[end]) && end - i < 79) ++end;
                name = std::string(l.substr(i, end - i));
                // The pointer must follow the name, since a later begin line passes it on to
                // SavePostingPart.
                namePtr = name.empty() ? nullptr : &name;
                continue;
            }
            if (StartsWithNoCase(l, "x-part: ")) {
                size_t i = 8;
                SkipWhite(l, i);
                int v = ReadNumber(l, i);
                if (v > 0) part = v;
                continue;
            }
            if (StartsWithNoCase(l, "x-part-total: ")) {
                size_t i = 14;
                SkipWhite(l, i);
                int v = ReadNumber(l, i);
                if (v > 0) total = v;
                continue;
            }
            // 10: a one-line description.
            if (StartsWithNoCase(l, "x-file-desc: ") && part == 1 && !name.empty() && !description.IsOpen()) {
                PartFile d;
                if (OpenPartDescription(state, name, d)) {
                    d.Write(l.substr(13));
                    d.Close();
                }
                continue;
            }
            // 11: BinHex text.
            if (l == kBinHexLine) {
                description.Close();
                return HandOverBinHex(hooks, &reader, 1, 1);
            }
            // 12: a MIME header in a body not declared as MIME.
            if (StartsWithNoCase(l, "content-")) {
                size_t colon = l.find(':', 8);
                bool header = colon != std::string_view::npos;
                // A header name has no blanks, control bytes or bytes above 127. The pair of tests
                // refuses the latter whether char is signed or not.
                for (size_t i = 8; header && i < colon; ++i) header = l[i] > 0x20 && l[i] < 0x7F;
                if (header) {
                    // The header line goes back first, so that the MIME handler sees it as the
                    // start of the message.
                    reader.UnreadLine(line);
                    description.Close();
                    return HandOverMime(hooks, reader);
                }
            }
        }
        // 13: a bare boundary line followed by a header line.
        if (StartsWith(l, "--")) {
            std::string boundary(l.substr(2));
            if (!boundary.empty() && boundary.back() == '\n') boundary.pop_back();
            static const char kBoundaryChars[] = " #'()+,-./:=?_";
            for (char c : boundary)
                if (!IsAlnum(c) && !std::strchr(kBoundaryChars, c)) {
                    // Clearing ends the string's iterators, so the loop has to be left right here.
                    boundary.clear();
                    break;
                }
            while (!boundary.empty() && boundary.back() == ' ') boundary.pop_back();
            if (!boundary.empty() && boundary.size() <= 70) {
                // Read into a string of its own, because l still refers to the text of line and
                // the rules below use it.
                bool haveNext = reader.ReadLine(next, kLineSize);
                size_t k = 0;
                while (k < next.size() && next[k] > 0x20 && next[k] < 0x7F && next[k] != ':') ++k;
                if (haveNext && k > 0 && At(next, k) == ':') {
                    // Put back in reverse, as the latest text is read first: the handler meets the
                    // made-up Content-type header, a blank line, the boundary line and then the
                    // part's first header.
                    reader.UnreadLine(next);
                    reader.UnreadLine(line);
                    reader.UnreadLine("Content-type: multipart/mixed; boundary=\"" + boundary + "\"\n\n");
                    description.Close();
                    return HandOverMime(hooks, reader);
                }
                // Not a header, so the line returns to the input and the main loop tests it like
                // any other.
                if (haveNext) reader.UnreadLine(next);
            }
        }
        // 14: the description at the start of part 1.
        if (awaitDescription && !description.IsOpen()) {
            size_t i = 0;
            while (i < l.size() && IsWhite(l[i])) ++i;
            if (i == l.size()) continue;
            if (StartsWithNoCase(l, "x-")) {
                size_t k = 2;
                while (k < l.size() && l[k] > 0x20 && l[k] < 0x7F && l[k] != ':') ++k;
                // Header lines of the x- kind that no rule above took are passed over, and the
                // wait for the description goes on.
                if (At(l, k) == ':') continue;
            }
            // The first line of real text settles it: a separator here means there is no
            // description, and no later line is tried.
            awaitDescription = false;
            if (!IsSeparatorLine(l) && !name.empty() && OpenPartDescription(state, name, description))
                description.Write(l);
            continue;
        }
        // 15: the description goes on to a separator line.
        if (description.IsOpen()) {
            if (IsSeparatorLine(l))
                description.Close();
            else
                description.Write(l);
        }
    }
    // The body had no data, but a description begun here stays in the folder for a join that may
    // come later.
    description.Close();
    return 0;
}

}  // namespace orv::archives::mail
