#include "docviewers/rtf/RtfReader.h"

#include <iconv.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orv::docviewers::rtf {
namespace {

enum class Dest : uint8_t { Text, Skip, FontTable, ColorTable, Picture, ListText, FieldInst };

enum class Word : uint8_t {
    Unknown,
    // destinations
    FontTable,
    ColorTable,
    Pict,
    ListText,
    Result,
    Object,
    SkipDest,
    ReadStar,
    BulletLevel,
    FldInst,
    FldRslt,
    // document
    Ansicpg,
    Deff,
    Uc,
    U,
    Bin,
    // fonts and colours
    F,
    Fcharset,
    Red,
    Green,
    Blue,
    // characters
    Plain,
    B,
    I,
    Ul,
    UlNone,
    Strike,
    Fs,
    Cf,
    // paragraphs
    Pard,
    Par,
    Ql,
    Qr,
    Qc,
    Qj,
    Li,
    Ri,
    Fi,
    Tx,
    Sb,
    Sa,
    Sl,
    SlMult,
    // special characters
    Line,
    Tab,
    Cell,
    Emdash,
    Endash,
    Bullet,
    Lquote,
    Rquote,
    Ldblquote,
    Rdblquote,
    // pictures
    PngBlip,
    JpegBlip,
    DiBitmap,
    WMetafile,
    EmfBlip,
    PicW,
    PicH,
    PicWGoal,
    PicHGoal,
    PicScaleX,
    PicScaleY,
};

const std::unordered_map<std::string_view, Word>& WordTable() {
    static const std::unordered_map<std::string_view, Word> table = {
        {"fonttbl", Word::FontTable},
        {"colortbl", Word::ColorTable},
        {"pict", Word::Pict},
        {"pntext", Word::ListText},
        {"pnlvlblt", Word::BulletLevel},
        {"listtext", Word::ListText},
        {"result", Word::Result},
        // Destinations whose text is not the document's.
        {"stylesheet", Word::SkipDest},
        {"info", Word::SkipDest},
        {"header", Word::SkipDest},
        {"headerl", Word::SkipDest},
        {"headerr", Word::SkipDest},
        {"headerf", Word::SkipDest},
        {"footer", Word::SkipDest},
        {"footerl", Word::SkipDest},
        {"footerr", Word::SkipDest},
        {"footerf", Word::SkipDest},
        {"footnote", Word::SkipDest},
        {"pn", Word::SkipDest},
        {"filetbl", Word::SkipDest},
        {"revtbl", Word::SkipDest},
        {"rsidtbl", Word::SkipDest},
        {"listtable", Word::SkipDest},
        {"listoverridetable", Word::SkipDest},
        {"fldinst", Word::FldInst},
        {"fldrslt", Word::FldRslt},
        {"nonshppict", Word::SkipDest},
        {"objdata", Word::SkipDest},
        {"object", Word::Object},
        {"upr", Word::SkipDest},
        {"xe", Word::SkipDest},
        {"tc", Word::SkipDest},
        {"template", Word::SkipDest},
        {"annotation", Word::SkipDest},
        {"atnid", Word::SkipDest},
        {"atnauthor", Word::SkipDest},
        {"ftnsep", Word::SkipDest},
        {"ftnsepc", Word::SkipDest},
        {"aftnsep", Word::SkipDest},
        {"aftnsepc", Word::SkipDest},
        {"ftncn", Word::SkipDest},
        {"aftncn", Word::SkipDest},
        {"shp", Word::SkipDest},
        {"do", Word::SkipDest},
        {"pgdsctbl", Word::SkipDest},
        // Starred destinations whose content is read.
        {"shppict", Word::ReadStar},
        {"ud", Word::ReadStar},
        {"ansicpg", Word::Ansicpg},
        {"deff", Word::Deff},
        {"uc", Word::Uc},
        {"u", Word::U},
        {"bin", Word::Bin},
        {"f", Word::F},
        {"fcharset", Word::Fcharset},
        {"red", Word::Red},
        {"green", Word::Green},
        {"blue", Word::Blue},
        {"plain", Word::Plain},
        {"b", Word::B},
        {"i", Word::I},
        {"ul", Word::Ul},
        {"uld", Word::Ul},
        {"uldb", Word::Ul},
        {"ulw", Word::Ul},
        {"uldash", Word::Ul},
        {"ulwave", Word::Ul},
        {"ulth", Word::Ul},
        {"uldashd", Word::Ul},
        {"ulhwave", Word::Ul},
        {"ulldash", Word::Ul},
        {"ulnone", Word::UlNone},
        {"strike", Word::Strike},
        {"striked", Word::Strike},
        {"fs", Word::Fs},
        {"cf", Word::Cf},
        {"pard", Word::Pard},
        {"par", Word::Par},
        {"sect", Word::Par},
        {"page", Word::Par},
        {"row", Word::Par},
        {"ql", Word::Ql},
        {"qr", Word::Qr},
        {"qc", Word::Qc},
        {"qj", Word::Qj},
        {"li", Word::Li},
        {"ri", Word::Ri},
        {"fi", Word::Fi},
        {"tx", Word::Tx},
        {"sb", Word::Sb},
        {"sa", Word::Sa},
        {"sl", Word::Sl},
        {"slmult", Word::SlMult},
        {"tb", Word::Tx},
        {"line", Word::Line},
        {"tab", Word::Tab},
        {"cell", Word::Cell},
        {"nestcell", Word::Cell},
        {"emdash", Word::Emdash},
        {"endash", Word::Endash},
        {"bullet", Word::Bullet},
        {"lquote", Word::Lquote},
        {"rquote", Word::Rquote},
        {"ldblquote", Word::Ldblquote},
        {"rdblquote", Word::Rdblquote},
        {"pngblip", Word::PngBlip},
        {"jpegblip", Word::JpegBlip},
        {"dibitmap", Word::DiBitmap},
        {"wmetafile", Word::WMetafile},
        {"emfblip", Word::EmfBlip},
        {"picw", Word::PicW},
        {"pich", Word::PicH},
        {"picwgoal", Word::PicWGoal},
        {"pichgoal", Word::PicHGoal},
        {"picscalex", Word::PicScaleX},
        {"picscaley", Word::PicScaleY},
    };
    return table;
}

// The Windows code page of an RTF character set (\fcharset); 0 for "the document's".
int CodePageOfCharset(int charset) {
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

// The address of a field instruction `HYPERLINK "address"` (or `HYPERLINK \l "mark"`, a place
// in the document, given as "#mark"); empty for any other field.
std::string HyperlinkTarget(std::string_view inst) {
    auto skipBlanks = [&inst] {
        while (!inst.empty() && (inst.front() == ' ' || inst.front() == '\t')) inst.remove_prefix(1);
    };
    skipBlanks();
    constexpr std::string_view kWord = "HYPERLINK";
    if (inst.size() < kWord.size()) return {};
    for (size_t i = 0; i < kWord.size(); ++i)
        if ((inst[i] & ~0x20) != kWord[i]) return {};
    inst.remove_prefix(kWord.size());
    std::string prefix;
    for (;;) {
        skipBlanks();
        if (inst.size() >= 2 && inst[0] == '\\') {
            // Switches: \l names a place in the document; the others (\o "tip", \t "frame", \m,
            // \n) are passed over with their argument.
            const char sw = inst[1];
            inst.remove_prefix(2);
            if (sw == 'l') {
                prefix = "#";
                continue;
            }
            if (sw == 'o' || sw == 't') {
                skipBlanks();
                if (!inst.empty() && inst.front() == '"') {
                    const size_t end = inst.find('"', 1);
                    inst.remove_prefix(end == std::string_view::npos ? inst.size() : end + 1);
                } else {
                    const size_t end = inst.find_first_of(" \t");
                    inst.remove_prefix(end == std::string_view::npos ? inst.size() : end);
                }
            }
            continue;
        }
        break;
    }
    std::string_view target;
    if (!inst.empty() && inst.front() == '"') {
        const size_t end = inst.find('"', 1);
        target = inst.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    } else {
        target = inst.substr(0, inst.find_first_of(" \t"));
    }
    // "\\l" with no name leads to the document's start: "#" alone.
    return target.empty() ? prefix : prefix + std::string(target);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Converters of code pages, opened on first use; a page the system does not know reads as
// Windows-1252.
class CodePages {
public:
    ~CodePages() {
        for (auto& [page, cd] : open_)
            if (cd != iconv_t(-1)) iconv_close(cd);
    }
    void Append(std::string& out, int page, std::string_view bytes) {
        if (page == 65001) {  // UTF-8 bytes as they are, when they are valid
            if (IsValidUtf8(bytes)) {
                out += bytes;
                return;
            }
            page = 1252;
        }
        iconv_t cd = page == 1252 ? iconv_t(-1) : Open(page);
        if (cd == iconv_t(-1)) {
            for (char c : bytes) AppendWindows1252(out, static_cast<uint8_t>(c));
            return;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* o = buffer;
            size_t oLeft = sizeof buffer;
            const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
            out.append(buffer, size_t(o - buffer));
            if (r == size_t(-1) && errno != E2BIG) {
                AppendUtf8(out, 0xFFFD);  // a byte the page does not map, or a cut-off character
                ++in;
                --inLeft;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
    }

private:
    iconv_t Open(int page) {
        auto it = open_.find(page);
        if (it != open_.end()) return it->second;
        const std::string name = page == 10000 ? "MACINTOSH" : "CP" + std::to_string(page);
        iconv_t cd = iconv_open("UTF-8", name.c_str());
        open_.emplace(page, cd);
        return cd;
    }
    std::unordered_map<int, iconv_t> open_;
};

// A font of the table; it joins the document's fonts when text first uses it, so that the
// document lists the fonts in the order of use (and a written file reads back the same).
struct FontSlot {
    std::string name;
    int32_t charset = 0;
    int32_t index = -1;  // into Document::fonts, -1 until used
    int codePage = 0;
};

struct State {
    CharFormat chr;
    ParaFormat para;
    Dest dest = Dest::Text;
    int32_t uc = 1;
    int codePage = 0;       // of the current font; 0 for the document's
    int32_t object = -1;    // the embedded object whose result this group shows
    size_t groupStart = 0;  // where the group's "{" is in the input
    // What had been read when the group opened: paragraphs ended, runs of the open paragraph
    // and the length of its last run's text.
    size_t startParagraphs = 0, startRuns = 0, startRunText = 0;
    CharFormat startChr;    // the character format the group began with
    std::string fieldLink;  // in a field's group: the address its instruction names
};

class Reader {
public:
    Reader(std::string_view in, Document& doc, const RtfLimits& limits) : in_(in), doc_(doc), limits_(limits) {}

    void Parse() {
        stack_.reserve(64);
        stack_.push_back(State{});
        size_t& i = pos_;
        const size_t n = in_.size();
        while (i < n && !done_) {
            const char c = in_[i];
            if (c == '{') {
                ++i;
                OpenGroup();
            } else if (c == '}') {
                ++i;
                CloseGroup();
            } else if (c == '\\') {
                ++i;
                ControlWord();
            } else if (c == '\r' || c == '\n') {
                ++i;
            } else {
                TextRun();
            }
        }
        FlushBytes();
        if (!done_) EndDocument();
        doc_.MergeRuns();
    }

private:
    State& Top() { return stack_.back(); }

    void OpenGroup() {
        FlushBytes();
        EndSurrogate();
        skip_ = 0;
        star_ = false;  // a \\* marks the control word right after it, never a group
        if (overflow_ > 0 || stack_.size() >= limits_.maxDepth) {
            ++overflow_;
            return;
        }
        stack_.push_back(stack_.back());
        State& s = stack_.back();
        s.groupStart = pos_ - 1;
        s.startParagraphs = doc_.paragraphs.size();
        s.startRuns = para_.runs.size();
        s.startRunText = para_.runs.empty() ? 0 : para_.runs.back().text.size();
        s.startChr = s.chr;
    }

    // An object's group may show text before its \object word: that text is written back as
    // part of the group's bytes, so its runs belong to the object too. False when the group
    // ended a paragraph before the word (its bytes then cannot stand for one paragraph's runs).
    bool ClaimRunsOfGroup(const State& s, int32_t object) {
        if (doc_.paragraphs.size() != s.startParagraphs) return false;
        size_t first = s.startRuns;
        if (first > 0 && first <= para_.runs.size()) {
            Run& before = para_.runs[first - 1];
            // The run open when the group began took the group's first text: split it there.
            if (before.picture < 0 && before.text.size() > s.startRunText) {
                Run tail{before.text.substr(s.startRunText), before.format, -1, before.object};
                before.text.resize(s.startRunText);
                para_.runs.insert(para_.runs.begin() + std::ptrdiff_t(first), std::move(tail));
            }
        }
        for (size_t i = first; i < para_.runs.size(); ++i) para_.runs[i].object = object;
        return true;
    }

    void CloseGroup() {
        FlushBytes();
        EndSurrogate();
        skip_ = 0;
        star_ = false;  // a \\* that no control word followed ends with its group
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.size() <= 1) {  // the document's own group ends the document
            EndDocument();
            done_ = true;
            return;
        }
        const State closed = std::move(stack_.back());
        stack_.pop_back();
        // A font entry may end with its group instead of a ";"; a group inside the entry (a blank
        // in a group of its own, as earlier saves wrote one after a letter past ASCII) is part of
        // its name.
        if (closed.dest == Dest::FontTable && fontNumber_ >= 0 && stack_.size() < fontDepth_) CommitFont();
        if (closed.dest == Dest::Picture && Top().dest != Dest::Picture) CommitPicture();
        if (closed.object >= 0 && Top().object != closed.object) CommitObject(closed);
        if (closed.dest == Dest::FieldInst && Top().dest != Dest::FieldInst) {
            Top().fieldLink = HyperlinkTarget(fieldInst_);
            fieldInst_.clear();
        }
        if (closed.dest == Dest::ListText && Top().dest != Dest::ListText) {
            // A list's marker text: a bullet unless it counts (1., a), iv.).
            bulletPending_ = listText_.find_first_of("0123456789") == std::string::npos;
            listText_.clear();
        }
    }

    void EndDocument() {
        EndSurrogate();
        if (!para_.runs.empty()) EndParagraph();
    }

    // A stretch of plain text bytes.
    void TextRun() {
        const size_t n = in_.size();
        size_t end = pos_;
        while (end < n) {
            const char c = in_[end];
            if (c == '\\' || c == '{' || c == '}' || c == '\r' || c == '\n') break;
            ++end;
        }
        std::string_view bytes = in_.substr(pos_, end - pos_);
        pos_ = end;
        if (skip_ > 0) {
            const size_t drop = std::min<size_t>(size_t(skip_), bytes.size());
            skip_ -= int32_t(drop);
            bytes.remove_prefix(drop);
        }
        if (!bytes.empty()) AddBytes(bytes);
    }

    // Bytes in the current code page: ASCII goes straight through unless a converted byte waits.
    void AddBytes(std::string_view bytes) {
        const Dest d = Top().dest;
        if (d == Dest::Skip) return;
        if (d == Dest::Picture) {
            for (char c : bytes) PictureHex(c);
            return;
        }
        if (d == Dest::ColorTable) {
            for (char c : bytes)
                if (c == ';') CommitColor();
            return;
        }
        if (d == Dest::FontTable) {
            for (char c : bytes) {
                if (c == ';') {
                    CommitFont();
                } else {
                    pending_ += c;
                }
            }
            return;
        }
        for (char c : bytes) {
            const auto b = static_cast<uint8_t>(c);
            if (b < 0x20 && b != '\t') continue;  // NUL and other control bytes carry no text
            pending_ += c;
        }
    }

    void FlushBytes() {
        if (pending_.empty()) return;
        const Dest d = Top().dest;
        // Text that names no font is in the document's default font (\deff).
        if (d == Dest::Text && Top().chr.font < 0 && deff_ >= 0 && fonts_.count(deff_)) SetFont(deff_);
        const int page = Top().codePage ? Top().codePage : docCodePage_;
        bool ascii = true;
        for (char c : pending_)
            if (static_cast<uint8_t>(c) >= 0x80) {
                ascii = false;
                break;
            }
        std::string* target = d == Dest::FontTable   ? &fontName_
                              : d == Dest::ListText  ? &listText_
                              : d == Dest::FieldInst ? &fieldInst_
                                                     : nullptr;
        if (target) {
            if (ascii)
                *target += pending_;
            else
                pages_.Append(*target, page, pending_);
        } else if (d == Dest::Text) {
            std::string& out = TextTarget();
            if (ascii)
                out += pending_;
            else
                pages_.Append(out, page, pending_);
        }
        pending_.clear();
    }

    // The text of the run that takes the current format.
    std::string& TextTarget() {
        if (highSurrogate_) {
            highSurrogate_ = 0;
            std::string& t = TextTargetRaw();
            AppendUtf8(t, 0xFFFD);
            return t;
        }
        return TextTargetRaw();
    }
    // The first half of a pair that no second half followed stands where it was read: before a
    // group (an object's or a picture's, whose text a save may not write from the runs), before
    // the paragraph's end.
    void EndSurrogate() {
        if (!highSurrogate_) return;
        highSurrogate_ = 0;
        AppendUtf8(TextTargetRaw(), 0xFFFD);
    }
    std::string& TextTargetRaw() {
        if (Top().chr.font < 0 && deff_ >= 0 && fonts_.count(deff_)) SetFont(deff_);
        const CharFormat& f = Top().chr;
        const int32_t object = Top().object;
        if (para_.runs.empty() || para_.runs.back().picture >= 0 || !(para_.runs.back().format == f) ||
            para_.runs.back().object != object)
            para_.runs.push_back(Run{{}, f, -1, object});
        return para_.runs.back().text;
    }

    void AddCodePoint(uint32_t cp) {
        // Control characters carry no text, as control bytes do; tabs and line breaks (which
        // \\tab and \\line give too) stay. A line end inside a run would not survive a save.
        if (cp < 0x20 && cp != '\t' && cp != uint32_t(kLineBreak)) return;
        FlushBytes();
        const Dest d = Top().dest;
        if (d == Dest::FontTable || d == Dest::ListText || d == Dest::FieldInst) {
            AppendUtf8(d == Dest::FontTable ? fontName_ : d == Dest::ListText ? listText_ : fieldInst_, cp);
            return;
        }
        if (d == Dest::Text) {
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (highSurrogate_) AppendUtf8(TextTargetRaw(), 0xFFFD);
                highSurrogate_ = cp;
                return;
            }
            if (cp >= 0xDC00 && cp <= 0xDFFF && highSurrogate_) {
                const uint32_t full = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00);
                highSurrogate_ = 0;
                AppendUtf8(TextTargetRaw(), full);
                return;
            }
            AppendUtf8(TextTarget(), cp);
        }
    }

    void EndParagraph() {
        FlushBytes();
        EndSurrogate();
        para_.format = Top().para;
        if (bulletPending_) para_.format.bullet = true;
        bulletPending_ = false;
        doc_.paragraphs.push_back(std::move(para_));
        para_ = Paragraph{};
    }

    // Reads a control word or symbol after its backslash.
    void ControlWord() {
        const size_t n = in_.size();
        if (pos_ >= n) return;
        const char c = in_[pos_];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const size_t start = pos_;
        while (pos_ < n && ((in_[pos_] >= 'a' && in_[pos_] <= 'z') || (in_[pos_] >= 'A' && in_[pos_] <= 'Z'))) ++pos_;
        const std::string_view name = in_.substr(start, pos_ - start);
        bool hasParam = false;
        int64_t value = 0;
        bool negative = false;
        if (pos_ < n && in_[pos_] == '-' && pos_ + 1 < n && in_[pos_ + 1] >= '0' && in_[pos_ + 1] <= '9') {
            negative = true;
            ++pos_;
        }
        while (pos_ < n && in_[pos_] >= '0' && in_[pos_] <= '9') {
            hasParam = true;
            if (value <= INT64_C(0xFFFFFFFFFF)) value = value * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        if (negative) value = -value;
        // Parameters are 32-bit; larger ones are held at the nearest end.
        const auto param = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        if (pos_ < n && in_[pos_] == ' ') ++pos_;
        if (name.size() > limits_.maxControlWordLength) {
            Consumed();
            return;
        }
        const auto& table = WordTable();
        const auto it = table.find(name);
        const Word w = it == table.end() ? Word::Unknown : it->second;
        if (w == Word::Bin) {
            Binary(hasParam ? param : 0);
            return;
        }
        if (skip_ > 0 && w != Word::U) {
            --skip_;
            return;
        }
        Apply(w, name, hasParam, param, star_);
        star_ = false;
    }

    // A fallback character after \u was dropped.
    void Consumed() {
        if (skip_ > 0) --skip_;
        star_ = false;
    }

    void ControlSymbol(char c) {
        switch (c) {
        case '\'': {
            int v = 0, digits = 0;
            while (digits < 2 && pos_ < in_.size() && IsHex(in_[pos_])) {
                v = v * 16 + HexValue(in_[pos_++]);
                ++digits;
            }
            if (digits < 2) return;  // an escape cut short stands for nothing
            if (skip_ > 0) {
                --skip_;
                return;
            }
            const Dest d = Top().dest;
            if (d == Dest::Picture || d == Dest::ColorTable || d == Dest::Skip) return;
            if (v < 0x20 && v != '\t') return;  // control bytes carry no text, escaped or not
            pending_ += char(v);
            return;
        }
        case '*': star_ = true; return;
        case '\\':
        case '{':
        case '}':
            if (skip_ > 0) {
                --skip_;
                return;
            }
            if (Top().dest == Dest::FontTable || Top().dest == Dest::ListText || Top().dest == Dest::Text ||
                Top().dest == Dest::FieldInst)
                AddBytes(std::string_view(&c, 1));
            return;
        case '~': return Special(0x00A0);
        case '_': return Special(0x2011);
        case '\r':
        case '\n': return Apply(Word::Par, "par", false, 0, false);
        case '\t': return Special('\t');
        default: Consumed(); return;  // \- \: \| and unknown symbols
        }
    }

    void Special(uint32_t cp) {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        AddCodePoint(cp);
    }

    void Binary(int32_t count) {
        FlushBytes();
        const size_t left = in_.size() - pos_;
        const size_t take = count <= 0 ? 0 : std::min<size_t>(size_t(count), left);
        std::string_view bytes = in_.substr(pos_, take);
        pos_ += take;
        if (skip_ > 0) {
            --skip_;
            return;
        }
        if (Top().dest == Dest::Picture && !pictureTooLarge_) {
            if (picture_.data.size() + bytes.size() > limits_.maxPictureBytes) {
                pictureTooLarge_ = true;
                picture_.data.clear();
            } else {
                picture_.data.insert(picture_.data.end(), bytes.begin(), bytes.end());
            }
        }
    }

    void PictureHex(char c) {
        if (!IsHex(c) || pictureTooLarge_) return;
        if (nibble_ < 0) {
            nibble_ = HexValue(c);
            return;
        }
        if (picture_.data.size() >= limits_.maxPictureBytes) {
            pictureTooLarge_ = true;
            picture_.data.clear();
            return;
        }
        picture_.data.push_back(uint8_t(nibble_ * 16 + HexValue(c)));
        nibble_ = -1;
    }

    void CommitPicture() {
        const bool keep = !pictureTooLarge_ && !picture_.data.empty() && picture_.kind != PictureKind::Other &&
                          allPictureBytes_ + picture_.data.size() <= limits_.maxAllPictureBytes &&
                          Top().dest == Dest::Text;
        if (keep) {
            allPictureBytes_ += picture_.data.size();
            doc_.pictures.push_back(std::move(picture_));
            Run r;
            r.format = Top().chr;
            r.picture = int32_t(doc_.pictures.size() - 1);
            r.object = Top().object;
            para_.runs.push_back(std::move(r));
        }
        picture_ = Picture{};
        pictureTooLarge_ = false;
        nibble_ = -1;
    }

    // An object group has closed: its bytes are kept when its result lies within one paragraph
    // (the writer puts the group back where those runs are).
    void CommitObject(const State& closed) {
        EmbeddedObject& o = doc_.objects[size_t(closed.object)];
        const bool oneParagraph = doc_.paragraphs.size() == objectParagraphs_;
        std::string shown;
        for (const Run& r : para_.runs)
            if (r.object == closed.object) shown += r.picture >= 0 ? "\xEF\xBF\xBC" : r.text;
        if (oneParagraph && !shown.empty()) {
            o.rtf.assign(in_.substr(closed.groupStart, pos_ - closed.groupStart));
            o.resultText = std::move(shown);
            std::unordered_set<int32_t> named;
            ForEachFontWord(o.rtf, [&](size_t, size_t, int32_t number) {
                const auto it = fonts_.find(number);
                if (it != fonts_.end() && named.insert(number).second)
                    o.fonts.emplace_back(number, Font{it->second.name, it->second.charset});
            });
        }
    }

    void CommitFont() {
        FlushBytes();
        if (fontNumber_ >= 0) {
            std::string name = fontName_;
            while (!name.empty() && name.back() == ' ') name.pop_back();
            FontSlot slot{std::move(name), fontCharset_, -1, CodePageOfCharset(fontCharset_)};
            auto it = fonts_.find(fontNumber_);
            if (it != fonts_.end() && it->second.index < 0)
                it->second = std::move(slot);
            else if (it == fonts_.end() && fonts_.size() < limits_.maxFonts)
                fonts_.emplace(fontNumber_, std::move(slot));
        }
        fontNumber_ = -1;
        fontCharset_ = 0;
        fontName_.clear();
        Top().codePage = 0;
    }

    void CommitColor() {
        if (colors_.size() < limits_.maxColors)
            colors_.push_back(colorSet_ ? int32_t((red_ << 16) | (green_ << 8) | blue_) : -1);
        red_ = green_ = blue_ = 0;
        colorSet_ = false;
    }

    void SetFont(int32_t number) {
        const auto it = fonts_.find(number);
        if (it == fonts_.end()) {
            Top().chr.font = -1;
            Top().codePage = 0;
            return;
        }
        FontSlot& slot = it->second;
        if (slot.index < 0) slot.index = doc_.FontIndex(slot.name, slot.charset);
        Top().chr.font = slot.index;
        Top().codePage = slot.codePage;
    }

    void Apply(Word w, std::string_view name, bool hasParam, int32_t p, bool starred) {
        State& s = Top();
        const bool on = !hasParam || p != 0;
        if (w == Word::BulletLevel) {  // an old-style list's bullet level, inside its skipped \pn
            bulletPending_ = true;
            return;
        }
        if (starred) {
            // An optional destination: read only the few whose content is text or a picture.
            if (w != Word::ReadStar && w != Word::Pict && w != Word::FldInst) {
                FlushBytes();
                s.dest = Dest::Skip;
                return;
            }
        }
        switch (w) {
        case Word::FontTable:
            FlushBytes();
            s.dest = Dest::FontTable;
            fontNumber_ = -1;
            return;
        case Word::ColorTable:
            FlushBytes();
            s.dest = Dest::ColorTable;
            return;
        case Word::Pict:
            FlushBytes();
            if (s.dest == Dest::Skip) return;
            s.dest = Dest::Picture;
            picture_ = Picture{};
            nibble_ = -1;
            pictureTooLarge_ = false;
            return;
        case Word::ListText:
            FlushBytes();
            if (s.dest != Dest::Skip) s.dest = Dest::ListText;
            listText_.clear();
            return;
        case Word::Result:
            FlushBytes();
            s.dest = Dest::Text;
            return;
        case Word::FldInst:
            // A field's instruction: read for the address of a hyperlink, never shown.
            FlushBytes();
            s.dest = s.dest == Dest::Text ? Dest::FieldInst : Dest::Skip;
            fieldInst_.clear();
            return;
        case Word::FldRslt:
            // What the field shows: the text of a hyperlink leads to its address.
            FlushBytes();
            if (s.dest == Dest::Text) s.chr.link = s.fieldLink;
            return;
        case Word::Object:
            // Only the object's result is read. An object inside another one is part of the
            // outer one's bytes; one past the depth limit shows its result without being kept.
            FlushBytes();
            if (s.dest == Dest::Text && s.object < 0 && overflow_ == 0 && stack_.size() > 1 &&
                doc_.objects.size() < limits_.maxObjects) {
                s.object = int32_t(doc_.objects.size());
                doc_.objects.emplace_back().format = s.startChr;
                objectParagraphs_ = ClaimRunsOfGroup(s, s.object) ? doc_.paragraphs.size() : SIZE_MAX;
            }
            s.dest = Dest::Skip;
            return;
        case Word::SkipDest:
            FlushBytes();
            s.dest = Dest::Skip;
            return;
        case Word::ReadStar:
            FlushBytes();
            if (name == "ud") s.dest = Dest::Text;
            return;
        case Word::Ansicpg: docCodePage_ = p > 0 ? p : 1252; return;
        case Word::Deff: deff_ = p; return;
        case Word::Uc: s.uc = std::clamp<int32_t>(p, 0, limits_.maxUnicodeSkip); return;
        case Word::U: {
            uint32_t cp = uint32_t(p < 0 ? p + 65536 : p) & 0xFFFF;
            if (p > 65535 || p < -32768) cp = 0xFFFD;
            skip_ = 0;
            AddCodePoint(cp);
            skip_ = s.uc;
            return;
        }
        case Word::F:
            if (s.dest == Dest::FontTable) {
                FlushBytes();
                if (fontNumber_ >= 0) CommitFont();
                fontNumber_ = p;
                fontDepth_ = stack_.size();
                fontName_.clear();
            } else if (s.dest == Dest::Text) {
                FlushBytes();
                SetFont(p);
            }
            return;
        case Word::Fcharset:
            if (s.dest == Dest::FontTable) {
                FlushBytes();
                fontCharset_ = p;
                s.codePage = CodePageOfCharset(p);
            }
            return;
        case Word::Red:
            red_ = std::clamp(p, 0, 255);
            colorSet_ = true;
            return;
        case Word::Green:
            green_ = std::clamp(p, 0, 255);
            colorSet_ = true;
            return;
        case Word::Blue:
            blue_ = std::clamp(p, 0, 255);
            colorSet_ = true;
            return;
        default: break;
        }
        if (s.dest == Dest::Picture) {
            switch (w) {
            case Word::PngBlip: picture_.kind = PictureKind::Png; return;
            case Word::JpegBlip: picture_.kind = PictureKind::Jpeg; return;
            case Word::DiBitmap: picture_.kind = PictureKind::Dib; return;
            case Word::WMetafile: picture_.kind = PictureKind::Wmf; return;
            case Word::EmfBlip: picture_.kind = PictureKind::Emf; return;
            case Word::PicW: picture_.width = p; return;
            case Word::PicH: picture_.height = p; return;
            case Word::PicWGoal: picture_.goalWidth = p; return;
            case Word::PicHGoal: picture_.goalHeight = p; return;
            case Word::PicScaleX: picture_.scaleX = p; return;
            case Word::PicScaleY: picture_.scaleY = p; return;
            default: return;
            }
        }
        if (s.dest == Dest::Skip || s.dest == Dest::FontTable || s.dest == Dest::ColorTable ||
            s.dest == Dest::FieldInst)
            return;
        if (w >= Word::Plain && w <= Word::Cf) FlushBytes();
        switch (w) {
        case Word::Plain:
            // A hyperlink's text stays one: the link is the field's, not a character format.
            s.chr = CharFormat{.link = std::move(s.chr.link)};
            s.codePage = 0;
            return;
        case Word::B: s.chr.bold = on; return;
        case Word::I: s.chr.italic = on; return;
        case Word::Ul: s.chr.underline = on; return;
        case Word::UlNone: s.chr.underline = false; return;
        case Word::Strike: s.chr.strike = on; return;
        case Word::Fs: s.chr.sizeTwips = hasParam && p > 0 ? int32_t(std::min(p, 32767) * 10) : 0; return;
        case Word::Cf: s.chr.color = p > 0 && size_t(p) < colors_.size() ? colors_[size_t(p)] : -1; return;
        case Word::Pard: s.para = ParaFormat{}; return;
        case Word::Par:
            if (s.dest == Dest::Text) EndParagraph();
            return;
        case Word::Ql: s.para.align = Align::Left; return;
        case Word::Qr: s.para.align = Align::Right; return;
        case Word::Qc: s.para.align = Align::Center; return;
        case Word::Qj: s.para.align = Align::Justify; return;
        case Word::Li: s.para.leftIndent = p; return;
        case Word::Ri: s.para.rightIndent = p; return;
        case Word::Fi: s.para.firstLine = p; return;
        case Word::Sb: s.para.spaceBefore = p; return;
        case Word::Sa: s.para.spaceAfter = p; return;
        case Word::Sl: s.para.lineSpacing = p; return;
        case Word::SlMult: s.para.lineMultiple = on; return;
        case Word::Tx:
            if (s.para.tabs.size() < size_t(kMaxTabs) && p > 0) {
                auto at = std::lower_bound(s.para.tabs.begin(), s.para.tabs.end(), p);
                if (at == s.para.tabs.end() || *at != p) s.para.tabs.insert(at, p);
            }
            return;
        case Word::Line: return AddCodePoint(uint32_t(kLineBreak));
        case Word::Tab:
        case Word::Cell: return AddCodePoint('\t');
        case Word::Emdash: return AddCodePoint(0x2014);
        case Word::Endash: return AddCodePoint(0x2013);
        case Word::Bullet: return AddCodePoint(0x2022);
        case Word::Lquote: return AddCodePoint(0x2018);
        case Word::Rquote: return AddCodePoint(0x2019);
        case Word::Ldblquote: return AddCodePoint(0x201C);
        case Word::Rdblquote: return AddCodePoint(0x201D);
        default: return;
        }
    }

    std::string_view in_;
    Document& doc_;
    const RtfLimits& limits_;
    size_t pos_ = 0;
    bool done_ = false;
    std::vector<State> stack_;
    size_t overflow_ = 0;  // groups opened past the depth limit
    int32_t skip_ = 0;     // fallback characters of a \u still to drop
    bool star_ = false;
    int docCodePage_ = 1252;
    int32_t deff_ = -1;
    std::string pending_;  // text bytes in the current code page, not yet converted
    uint32_t highSurrogate_ = 0;
    CodePages pages_;
    Paragraph para_;
    bool bulletPending_ = false;
    std::string listText_;
    std::string fieldInst_;  // the instruction of the field being read
    // font table
    std::unordered_map<int32_t, FontSlot> fonts_;
    int32_t fontNumber_ = -1;
    size_t fontDepth_ = 0;  // groups open where the font entry's number was read
    int32_t fontCharset_ = 0;
    std::string fontName_;
    // colour table
    std::vector<int32_t> colors_;
    int32_t red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;
    // picture
    Picture picture_;
    int nibble_ = -1;
    bool pictureTooLarge_ = false;
    size_t allPictureBytes_ = 0;
    size_t objectParagraphs_ = 0;  // paragraphs ended before the open object began
};

}  // namespace

void ForEachFontWord(std::string_view rtf, const std::function<void(size_t begin, size_t end, int32_t number)>& each) {
    const size_t n = rtf.size();
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i < n;) {
        if (rtf[i] != '\\') {
            ++i;
            continue;
        }
        const size_t begin = i++;
        const size_t letters = i;
        while (i < n && letter(rtf[i])) ++i;
        const std::string_view name = rtf.substr(letters, i - letters);
        if (name.empty()) {  // a control symbol: its one character is not a word's start
            ++i;
            continue;
        }
        // The parameter as the reader takes it.
        const bool negative = i + 1 < n && rtf[i] == '-' && digit(rtf[i + 1]);
        if (negative) ++i;
        int64_t value = 0;
        while (i < n && digit(rtf[i])) {
            if (value <= INT64_C(0xFFFFFFFFFF)) value = value * 10 + (rtf[i] - '0');
            ++i;
        }
        const auto param = int32_t(std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX));
        if (name == "f") {
            each(begin, i, param);
        } else if (name == "bin") {
            if (i < n && rtf[i] == ' ') ++i;
            i += std::min<size_t>(size_t(std::max(param, 0)), n - i);
        }
    }
}

bool LooksLikeRtf(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    return bytes.substr(i).starts_with("{\\rtf");
}

RtfReadResult ReadRtf(std::string_view bytes, Document& doc, const RtfLimits& limits) {
    doc = Document{};
    if (!LooksLikeRtf(bytes)) return RtfReadResult::NotRtf;
    const size_t start = bytes.find('{');
    Reader reader(bytes.substr(start + 1), doc, limits);
    reader.Parse();
    return RtfReadResult::Ok;
}

}  // namespace orv::docviewers::rtf
