// Section walk: outside a section a line beginning with "begin " opens one; inside, a line
// beginning with "end" closes it. Lines are read in pieces of at most 79 characters (a longer
// data line arrives as several pieces, each decoded as a line of its own); the begin line itself
// is read whole, so its name is not cut.
//
// Data lines: the first character gives the byte count ((c - 32) & 63); groups of four
// characters carry three bytes. Decoding stops at the end of the input, an empty line, a line
// of count 0 (blank or grave accent) or a line that is exactly "end".
#include "archives/formats/UuencodeReader.h"

#include <algorithm>
#include <cstring>

#include "archives/formats/DecodedFile.h"
#include "archives/formats/TextStream.h"
#include "common/SafeJoin.h"

namespace fs = std::filesystem;

namespace orv::archives {
namespace {

constexpr size_t kPiece = 79;           // characters of a line read at a time
constexpr size_t kBeginLineMax = 4096;  // a begin line longer than this is cut here
constexpr size_t kPreamblePiece = 80;

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// Reads the rest of a line whose first piece is `line` into it, up to kBeginLineMax.
void CompleteLine(TextStream& in, std::string& line) {
    std::string more;
    while (!line.empty() && line.back() != '\n' && in.GetPiece(more, kPiece)) {
        if (line.size() < kBeginLineMax) line.append(more, 0, kBeginLineMax - line.size());
    }
}

// Walks the sections; `onBegin(index, beginLine)` is called for each section's begin line and
// returns false to stop the walk there. Returns the number of closed sections passed.
template <typename OnBegin>
int WalkSections(TextStream& in, OnBegin onBegin) {
    std::string line;
    bool inside = false;
    int index = 0;
    while (in.GetPiece(line, kPiece)) {
        if (!inside) {
            if (StartsWith(line, "begin ")) {
                CompleteLine(in, line);
                inside = true;
                if (!onBegin(index, line)) return index;
            }
        } else if (StartsWith(line, "end")) {
            inside = false;
            ++index;
        }
    }
    return index;
}

inline uint8_t Six(char c) { return uint8_t((uint8_t(c) - 32) & 63); }

// Decodes data lines up to the end rules into `out`. False when the output failed.
bool DecodeData(TextStream& in, DecodedFile& out) {
    std::string piece;
    char bytes[64 * 3 / 3 + 3];
    while (in.GetPiece(piece, kPiece)) {
        if (piece[0] == '\n') break;
        if (piece == "end\n" || piece == "end") break;
        size_t n = Six(piece[0]);
        if (n == 0) break;
        if (piece.back() == '\n') piece.back() = ' ';
        size_t held = piece.size() - 1;  // characters after the count
        // A count above what a line piece can carry decodes what the piece holds.
        if (n > 57) n = std::min(n, held * 3 / 4);
        if (n == 0) continue;
        size_t groups = (n + 2) / 3;
        piece.resize(std::max(piece.size(), 1 + groups * 4), ' ');  // blanks lost in transit are zero bits
        const char* p = piece.data() + 1;
        size_t produced = 0;
        for (size_t g = 0; g < groups; ++g, p += 4) {
            uint8_t a = Six(p[0]), b = Six(p[1]), c = Six(p[2]), d = Six(p[3]);
            bytes[produced++] = char((a << 2) | (b >> 4));
            bytes[produced++] = char(((b & 15) << 4) | (c >> 2));
            bytes[produced++] = char(((c & 3) << 6) | d);
        }
        if (!out.Put(bytes, n)) return false;
    }
    return true;
}

}  // namespace

std::string UuencodeSectionName(const std::string& beginLine, int sectionIndex) {
    // "begin" blanks, an octal mode, blanks, the name (blanks inside kept, trailing ones dropped).
    size_t at = 5;
    while (at < beginLine.size() && beginLine[at] == ' ') ++at;
    size_t digits = at;
    while (at < beginLine.size() && beginLine[at] >= '0' && beginLine[at] <= '7') ++at;
    bool modeOk = at > digits && at < beginLine.size() && (beginLine[at] == ' ' || beginLine[at] == '\t');
    std::string name;
    if (modeOk) {
        while (at < beginLine.size() && (beginLine[at] == ' ' || beginLine[at] == '\t')) ++at;
        name = beginLine.substr(at);
        while (!name.empty() &&
               (name.back() == '\n' || name.back() == '\r' || name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
    }
    if (name.empty()) name = "part" + std::to_string(sectionIndex + 1);
    return name;
}

bool ReadUuencodePreamble(const fs::path& path, std::string& comment) {
    comment.clear();
    TextStream in(path);
    if (!in.IsOpen()) return false;
    std::string piece;
    while (in.GetPiece(piece, kPreamblePiece)) {
        if (StartsWith(piece, "begin ")) return true;
        size_t length = piece.size();
        if (piece.back() == '\n') piece.pop_back();
        piece += "\r\n";
        // The text and its terminating NUL within the comment's size.
        if (comment.size() + length > kArchiveCommentMax || comment.size() + piece.size() + 1 > kArchiveCommentMax)
            return true;
        comment += piece;
    }
    return false;
}

int CountUuencodeSections(const fs::path& path) {
    TextStream in(path);
    if (!in.IsOpen()) return 0;
    return WalkSections(in, [](int, const std::string&) { return true; });
}

int ListUuencodeNames(const fs::path& path, std::vector<ZIPINFO>& entries) {
    TextStream in(path);
    if (!in.IsOpen()) return 0;
    std::vector<std::string> names;
    int count = WalkSections(in, [&](int index, const std::string& line) {
        names.resize(size_t(index) + 1);
        names[size_t(index)] = UuencodeSectionName(line, index);
        return true;
    });
    entries.resize(size_t(count));
    for (int i = 0; i < count; ++i) entries[size_t(i)].name = names[size_t(i)];
    return count;
}

bool ExtractUuencodeSection(const fs::path& path, const fs::path& destFolder, int index, ExtractBudget& budget,
                            fs::path* written, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    TextStream in(path);
    if (!in.IsOpen()) return fail("cannot open " + path.string());
    std::string beginLine;
    bool found = false;
    WalkSections(in, [&](int at, const std::string& line) {
        if (at != index) return true;
        beginLine = line;
        found = true;
        return false;
    });
    if (!found) return fail("no such section");
    std::string name = UuencodeSectionName(beginLine, index);
    std::string why;
    auto target = SafeJoin(destFolder, name, &why);
    if (!target) return fail(name + ": unsafe entry name: " + why);
    std::error_code ec;
    fs::create_directories(target->parent_path(), ec);
    if (ec) return fail(name + ": cannot create the folder: " + ec.message());
    DecodedFile out(budget);
    if (!out.Open(*target, &why)) return fail(name + ": cannot create the output: " + why);
    if (!DecodeData(in, out)) {
        out.Abort();
        return fail(name + ": " + (budget.LimitHit() ? LimitExceededText() : "cannot write the output"));
    }
    if (!out.Finish(name, &why)) return fail(why);
    if (written) *written = *target;
    return true;
}

}  // namespace orv::archives
