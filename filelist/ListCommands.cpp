/*
 * Decides which list commands are enabled and builds the texts, plans and names they work with, as
 * plain functions over values and file bytes. ListCommandEnabled asks two id lookups, OpenAsCode
 * and ImageManagerOperation, before switching over the remaining ids. PlanRotate reads the first
 * 4096 bytes of a file, recognises the format by signature and hands over to a planner; PNG and
 * BMP are judged from that head, TIFF and GIF from the whole file read anew.
 * WriteSlideshowSettings merges the old settings text with the new paths and then replaces the
 * file. No state is kept between calls.
 */
#include "filelist/ListCommands.h"

#include "imaging/PictureGate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>

#include "common/FileTypeCodes.h"
#include "platform/fs/AtomicOutputFile.h"

namespace orv {

using namespace listcmd;

namespace listcmd_rules {

struct OpenAsEntry {
    int command;
    uint32_t code;
};
// kOpenAsDefault is listed with code 0, so a found 0 ("the file's own type") stays distinct from
// an id that is not found at all.
constexpr OpenAsEntry kOpenAs[] = {
    {kOpenAsDefault, 0}, {kOpenAsText, 550},     {kOpenAsRtf, 306},   {kOpenAsImage, 219},
    {kOpenAsHex, 502},   {kOpenAsResource, 504}, {kOpenAsMedia, 500}, {kOpenUsingWebView, 501},
};

// The position here is the operation number that ImageManagerOperation returns, so reordering
// changes the numbers: kImageSound gives 0, kPhotoExport gives 5.
constexpr int kImageManagerCommands[] = {kImageSound,  kImageFormat, kImageRotate,
                                         kImageResize, kImageFix,    kPhotoExport};

// std::all_of is true for an empty range, so the empty test is what keeps blank lines from
// counting as numbered keys in MergeSlideshowSettings.
bool IniAllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string IniTrim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string IniLower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a byte above 0x7F can
    // be as a plain char.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first `n` bytes of a file (fewer when it is shorter).
std::string ReadFileHead(const std::filesystem::path& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string data(n, '\0');
    in.read(data.data(), std::streamsize(n));
    // A short read sets the stream's fail state but gcount still tells how many bytes arrived; a
    // file that cannot be opened gives 0 and so an empty string.
    data.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)));
    return data;
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The caller must make sure that at + 4 bytes exist, as nothing is checked here. Going through
// uint8_t keeps a byte such as 0xFF from being sign-extended over the higher bits.
uint32_t ReadBe32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint8_t(d[at + 3]);
}

// The kind is not set because a new RotatePlan already starts as kRefuse.
RotatePlan Refuse(std::string format, std::string reason) {
    RotatePlan p;
    p.format = std::move(format);
    p.reason = std::move(reason);
    return p;
}

RotatePlan Resave(std::string format) {
    RotatePlan p;
    p.kind = RotateKind::kResave;
    p.format = std::move(format);
    return p;
}

RotatePlan PlanPng(const std::string& d) {
    // 33 bytes are the 8-byte signature plus a whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4. The type therefore stands at 12 and the bit depth, after width and height, at
    // 24.
    if (d.size() < 33 || d.compare(12, 4, "IHDR") != 0) return Refuse("png", "damaged header");
    if (uint8_t(d[24]) > 8) return Refuse("png", "16-bit samples");
    // An animation control chunk before the picture data: the frames would be lost.
    size_t at = 8;
    // A chunk is entered only when its length and type, 8 bytes, lie within the data, which is
    // what ReadBe32 relies on.
    while (at + 8 <= d.size()) {
        const uint32_t length = ReadBe32(d, at);
        const std::string type = d.substr(at + 4, 4);
        if (type == "acTL") return Refuse("png", "several frames");
        if (type == "IDAT" || type == "IEND") break;
        if (length > d.size()) break;
        // The 12 bytes are length, type and checksum around the chunk's data. From IHDR at 8 with
        // length 13 the walk goes on at 8 + 12 + 13 = 33.
        at += 12 + size_t(length);
    }
    return Resave("png");
}

RotatePlan PlanBmp(const std::string& d) {
    if (d.size() < 30) return Refuse("bmp", "damaged header");
    // The bits per pixel are a little-endian 16-bit value at 28, after the 14-byte file header and
    // 14 bytes of the info header; hence the minimum of 30 bytes.
    const int bits = uint8_t(d[28]) | uint8_t(d[29]) << 8;
    if (bits > 24) return Refuse("bmp", "alpha channel");
    return Resave("bmp");
}

// A TIFF's first directory: one page of 8-bit (or fewer) samples without extra (alpha) samples
// and not CMYK; anything past it is another page.
RotatePlan PlanTiff(const std::filesystem::path& path) {
    // The directory may lie anywhere in a TIFF, so the 4096-byte head is not enough. If this
    // second read yields nothing, the offset below reads as 0 and the file is refused as damaged.
    const std::string d = ReadWholeFile(path);
    const bool little = d[0] == 'I';
    // Reads in the file's own byte order. A position past the end gives 0 rather than an access
    // outside the data, so the offsets taken from the file need no test of their own.
    auto u16 = [&](size_t at) -> uint32_t {
        if (at + 2 > d.size()) return 0;
        return little ? uint8_t(d[at]) | uint8_t(d[at + 1]) << 8 : uint8_t(d[at]) << 8 | uint8_t(d[at + 1]);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        if (at + 4 > d.size()) return 0;
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    // The first 8 bytes are the TIFF header, so a directory offset below 8 cannot be valid.
    const uint32_t ifd = u32(4);
    if (ifd < 8 || size_t(ifd) + 2 > d.size()) return Refuse("tiff", "damaged header");
    const uint32_t count = u16(ifd);
    // Directory entries are 12 bytes each, after a 2-byte count. With the directory at 8 and 10
    // entries, the offset of the next directory stands at 8 + 2 + 120 = 130.
    const size_t next = size_t(ifd) + 2 + size_t(count) * 12;
    if (next + 4 > d.size()) return Refuse("tiff", "damaged header");
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = size_t(ifd) + 2 + size_t(i) * 12;
        const uint32_t tag = u16(e), type = u16(e + 2), n = u32(e + 4);
        // Type 3 is a 16-bit value held in the first two bytes of the four-byte field. Read as 32
        // bits, a 5 in a big-endian file would come out as 0x00050000 and miss the CMYK test.
        const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 258) {  // BitsPerSample: inline for up to two shorts, else at the offset
            // Three samples take six bytes, more than the four-byte field holds, so for n = 3 the
            // field is the offset of the list.
            const size_t values = n <= 2 ? e + 8 : size_t(u32(e + 8));
            for (uint32_t k = 0; k < n && k < 16; ++k)
                if (u16(values + 2 * k) > 8) return Refuse("tiff", "16-bit samples");
        } else if (tag == 338) {
            return Refuse("tiff", "alpha channel");
        } else if (tag == 262 && value == 5) {
            return Refuse("tiff", "CMYK");
        }
    }
    if (u32(next) != 0) return Refuse("tiff", "several pages");
    return Resave("tiff");
}

// Counts a GIF's image descriptors, walking its blocks.
RotatePlan PlanGif(const std::filesystem::path& path) {
    const std::string d = ReadWholeFile(path);
    if (d.size() < 13) return Refuse("gif", "damaged header");
    // The 6-byte signature and the 7-byte screen descriptor come first; the descriptor's flags are
    // at 10.
    size_t at = 13;
    const uint8_t flags = uint8_t(d[10]);
    // A colour table holds 3 bytes for each of 2^(n + 1) colours, where n is the low three bits: n
    // = 7 skips 3 << 8 = 768 bytes.
    if (flags & 0x80) at += size_t(3) << ((flags & 7) + 1);
    // Sub-blocks are a length byte followed by that many bytes, and a zero length ends the chain.
    // Leaves `at` on the next block, or at or past the end when the data is cut short, which also
    // stops the outer loop.
    auto skipSubBlocks = [&] {
        while (at < d.size()) {
            const size_t n = uint8_t(d[at]);
            ++at;
            if (n == 0) return;
            at += n;
        }
    };
    int frames = 0;
    while (at < d.size()) {
        const uint8_t b = uint8_t(d[at]);
        if (b == 0x3B) break;
        if (b == 0x21) {
            // Steps over the extension marker and its label, so that `at` is on the first
            // sub-block's length.
            at += 2;
            skipSubBlocks();
        } else if (b == 0x2C) {
            // The second descriptor settles the answer, so the rest of a long animation is not
            // walked.
            if (++frames > 1) return Refuse("gif", "several frames");
            if (at + 10 > d.size()) break;
            const uint8_t f = uint8_t(d[at + 9]);
            at += 10;
            if (f & 0x80) at += size_t(3) << ((f & 7) + 1);
            ++at;  // LZW minimum code size
            skipSubBlocks();
        } else {
            break;
        }
    }
    if (frames == 0) return Refuse("gif", "damaged file");
    return Resave("gif");
}

}  // namespace listcmd_rules

using namespace listcmd_rules;

int ImageManagerOperation(int command) {
    for (size_t i = 0; i < std::size(kImageManagerCommands); ++i)
        if (kImageManagerCommands[i] == command) return int(i);
    return -1;
}

// The result may hold 0, so callers must test whether there is a value and not the value itself.
std::optional<uint32_t> OpenAsCode(int command) {
    for (const OpenAsEntry& e : kOpenAs)
        if (e.command == command) return e.code;
    if (command >= kFirstFileType && command <= kLastFileType) return CommandIdToFileType(uint32_t(command));
    return std::nullopt;
}

// A forced 306 leaves a file of code 310 at 310, but turns one of code 550 into 306.
uint32_t ForcedTypeCode(uint32_t ownCode, uint32_t forced) {
    if (forced == 0) return ownCode;
    if (forced == 306 && ownCode >= 301 && ownCode <= 399) return ownCode;
    return forced;
}

bool ListCommandEnabled(int command, const ListCommandState& s) {
    const bool anySelected = s.selected > 0;
    // The folder list needs a file as its first selected row; the search list only rows.
    const bool fileRule = s.searchRows ? anySelected : s.firstIsFile;
    // Tests for the presence of a code; kOpenAsDefault, whose code is 0, is thus covered as well.
    if (OpenAsCode(command)) return fileRule;
    if (ImageManagerOperation(command) >= 0) return anySelected && s.toolAvailable;
    switch (command) {
    case kOpen: return fileRule;
    case kOpenInEditor: return s.programFolderKnown;
    case kZip: return anySelected && !s.zipOpen && s.toolAvailable;
    case kUnzip: return anySelected && s.toolAvailable;
    case kSendFiles:
    case kSendPhotos: return fileRule && s.mailAvailable;
    case kSaveFileList: return s.rowCount > 0;
    case kPrintFiles: return fileRule && s.toolAvailable;
    case kBurn:
    case kOrganize:
    case kPhotoPrint: return anySelected && s.toolAvailable;
    case kRenameFiles:
    case kChangeProperties: return s.toolAvailable;  // also with no rows: the undo of the dialog
    case kRotateLeft:
    case kRotateRight:
    case kSetWallpaper: return anySelected;
    case kSlideshow: return anySelected && !s.slideshowRunning;
    default: return false;
    }
}

std::string EscapeListLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string FormatListFile(const std::string& title, const std::vector<std::string>& rows) {
    // The size is exact when nothing needs escaping; escaped line breaks add one character each
    // and may make the string grow.
    size_t size = title.size() + 1;
    for (const std::string& r : rows) size += r.size() + 1;
    std::string text;
    text.reserve(size);
    text += EscapeListLine(title);
    text += '\n';
    for (const std::string& r : rows) {
        if (r.find_first_of("\r\n") == std::string::npos)
            text += r;
        else
            text += EscapeListLine(r);
        text += '\n';
    }
    return text;
}

// Drops the old count and numbered keys and puts the new ones at the end of the first settings
// section. With the one path "/c", the lines [Settings], Count=2, Loop=1, 1=/a, 2=/b, [X] become
// [Settings], Loop=1, Count=1, 1=/c, [X].
std::string MergeSlideshowSettings(const std::string& existing, const std::vector<std::string>& paths) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < existing.size()) {
        size_t end = existing.find('\n', at);
        if (end == std::string::npos) end = existing.size();
        std::string line = existing.substr(at, end - at);
        // Line ends of CR LF are reduced here, and the whole result is written with LF alone.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    std::vector<std::string> written;
    for (const std::string& p : paths)
        if (p.find_first_of("\r\n") == std::string::npos) written.push_back(p);  // one line per key
    // Count and numbers come from the paths kept, not from those passed in, so a skipped path
    // leaves no gap in the numbering.
    std::vector<std::string> ours = {"Count=" + std::to_string(written.size())};
    for (size_t i = 0; i < written.size(); ++i) ours.push_back(std::to_string(i + 1) + "=" + written[i]);

    std::string out;
    bool inSettings = false, placed = false;
    auto place = [&] {
        for (const std::string& l : ours) out += l + "\n";
        placed = true;
    };
    for (const std::string& line : lines) {
        const std::string t = IniTrim(line);
        if (!t.empty() && t.front() == '[') {
            // The next section header closes the settings section, so our keys must go out before
            // it. `placed` keeps a second section of the same name from getting them again.
            if (inSettings && !placed) place();
            inSettings = IniLower(t) == "[settings]";
            out += line + "\n";
            continue;
        }
        if (inSettings) {
            const size_t eq = t.find('=');
            const std::string key = IniLower(IniTrim(eq == std::string::npos ? t : t.substr(0, eq)));
            if (key == "count" || IniAllDigits(key)) continue;  // ours, written anew
        }
        out += line + "\n";
    }
    // The settings section was the last one, so no header followed to trigger the placing.
    if (inSettings && !placed) place();
    if (!placed) {
        // Sets the new section off by one blank line, unless the text is empty or already ends in
        // one.
        if (!out.empty() && out.substr(out.size() >= 2 ? out.size() - 2 : 0) != "\n\n") out += "\n";
        out += "[Settings]\n";
        place();
    }
    return out;
}

bool WriteSlideshowSettings(const std::filesystem::path& file, const std::vector<std::string>& paths,
                            std::string* error) {
    std::error_code ec;
    const std::string old = std::filesystem::exists(file, ec) ? ReadWholeFile(file) : std::string();
    plat::AtomicOutputFile out;
    // The steps stop at the first that fails, and any failure leads to Abort. The old text was
    // read into memory before the output is opened.
    if (!out.Open(file) || !out.Write(MergeSlideshowSettings(old, paths)) || !out.Commit()) {
        if (error) *error = out.Error();
        out.Abort();
        return false;
    }
    return true;
}

RotatePlan PlanRotate(const std::filesystem::path& path) {
    const std::string head = ReadFileHead(path, 4096);
    {
        img::DecodeLimits limits;
        limits.maxPixels = kMaxRotatePixels;
        int w = 0, h = 0;
        // Only TooLarge ends the plan here; any other result goes on to the signature tests below.
        if (img::ReadHeaderSize({reinterpret_cast<const uint8_t*>(head.data()), head.size()}, w, h, limits) ==
            img::DecodeResult::TooLarge)
            return Refuse("", "the picture is too large to turn");
    }
    if (head.size() >= 3 && uint8_t(head[0]) == 0xFF && uint8_t(head[1]) == 0xD8 && uint8_t(head[2]) == 0xFF) {
        RotatePlan p;
        p.kind = RotateKind::kLosslessJpeg;
        p.format = "jpeg";
        return p;
    }
    if (head.size() >= 8 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return PlanPng(head);
    if (head.size() >= 2 && head.compare(0, 2, "BM") == 0) return PlanBmp(head);
    // The signatures contain a zero byte, so they are built with an explicit length; a plain
    // literal would end at the zero and never equal four bytes.
    if (head.size() >= 8 &&
        (head.compare(0, 4, std::string("II*\0", 4)) == 0 || head.compare(0, 4, std::string("MM\0*", 4)) == 0))
        return PlanTiff(path);
    if (head.size() >= 6 && (head.compare(0, 6, "GIF87a") == 0 || head.compare(0, 6, "GIF89a") == 0))
        return PlanGif(path);
    return Refuse("", head.empty() ? "empty or unreadable" : "not a format that is written back");
}

// A 4000 x 3000 picture on a 1920 x 1080 screen compares 4000 * 1080 with 3000 * 1920; the height
// overflows more, so it becomes 1080, the width 1440, and the place is x = 240, y = 0. Sizes of
// zero or below return the picture's size unchanged at 0, 0.
WallpaperFit FitWallpaper(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight) {
    WallpaperFit f;
    f.width = pictureWidth;
    f.height = pictureHeight;
    if (pictureWidth <= 0 || pictureHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return f;
    if (pictureWidth > screenWidth || pictureHeight > screenHeight) {
        // The side that overflows more decides; the other follows, rounded, at least 1.
        if (int64_t(pictureWidth) * screenHeight >= int64_t(pictureHeight) * screenWidth) {
            f.width = screenWidth;
            // Adding half the divisor rounds to nearest. The 64-bit products hold even for the
            // largest int sizes, where 32 bits would overflow.
            f.height = int((int64_t(pictureHeight) * screenWidth * 2 + pictureWidth) / (int64_t(pictureWidth) * 2));
        } else {
            f.height = screenHeight;
            f.width = int((int64_t(pictureWidth) * screenHeight * 2 + pictureHeight) / (int64_t(pictureHeight) * 2));
        }
        // A 10000 x 1 picture on a 100 x 100 screen would round to a height of 0.
        f.width = std::max(1, f.width);
        f.height = std::max(1, f.height);
    }
    f.x = (screenWidth - f.width) / 2;
    f.y = (screenHeight - f.height) / 2;
    return f;
}

// The result has one name per path, in the same order. Stems decide, so "a.png" and "a.gif" give
// "a.jpg" and "a (2).jpg"; a following "a (2).png" finds that taken and becomes "a (2) (2).jpg".
std::vector<std::string> MailCopyNames(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string& p : paths) {
        std::string stem = std::filesystem::path(p).stem().string();
        if (stem.empty()) stem = "photo";
        std::string name = stem + ".jpg";
        // insert both tests and reserves the name, so the loop ends with a name that is already
        // recorded.
        for (int n = 2; !taken.insert(name).second; ++n) name = stem + " (" + std::to_string(n) + ").jpg";
        names.push_back(name);
    }
    return names;
}

}  // namespace orv
