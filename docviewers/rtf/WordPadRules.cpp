/*
 * Holds the word processor's decisions as functions that work on their arguments and keep no state
 * between calls: messages, save names, sizes, paragraph formats, tab stops, text search and date
 * patterns. Lengths are in twips, 1440 to the inch. Paragraph settings go round a loop:
 * CommonParaFormat gathers what the paragraphs share, ParagraphDialogFromFormat turns it into
 * field values, ParagraphDialogResult turns the fields back into a change and ApplyParaChange puts
 * that into a format. Along that path an unset value means "mixed or left alone", so it must not
 * be replaced by a zero.
 */
#include "docviewers/rtf/WordPadRules.h"

#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <unordered_set>

#include "app/core/MeasureUnits.h"
#include "common/LocaleDates.h"
#include "common/ResourceText.h"

namespace orv::docviewers::rtf {

unsigned DocumentKindTextId(int typeCode) {
    switch (typeCode) {
    case 306: return 64429;
    case 300: return 65014;
    case 301: return 65015;
    case 302: return 65016;
    case 303: return 65017;
    case 304: return 65018;
    case 305: return 65019;
    case 557:
    case 566: return 65020;
    default: return 64423;
    }
}

// writing matters just for refused access and for errors not listed here. EISDIR, for example,
// falls to the default and gives 61733 on reading.
unsigned FileErrorTextId(int error, bool writing) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 61729;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 61730;
    case EACCES:
    case EPERM: return writing ? 61732 : 61731;
    case EROFS: return 65200;  // the write-protected disk
    case EMFILE:
    case ENFILE: return 65180;
    case EMLINK: return 65187;
    case ETXTBSY:
    case EBUSY: return 65188;
    default: return writing ? 61734 : 61733;
    }
}

// Plain text at "notes.txt" gets filter kFilterText and no dialog, unless saveAs is set. RTF at
// "a.DOC" gets kFilterWord6 and the dialog, since the extension is compared in lower case. An
// imported document counts as unnamed even though it has a path.
SaveDecision DecideSave(const std::filesystem::path& path, bool rtf, const std::string& title, bool imported,
                        bool saveAs) {
    SaveDecision d;
    const bool named = !path.empty() && !imported;
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (named && rtf && ext == ".doc")
        d.filter = kFilterWord6;
    else
        d.filter = rtf ? kFilterRtf : kFilterText;
    // Plain text with a name is saved in place; RTF always goes through the dialog.
    d.showDialog = saveAs || !named || d.filter != kFilterText;
    d.proposedName = ProposedSaveName(path, rtf, title, imported);
    return d;
}

// A document with its own file keeps that name unchanged, whatever its extension. An imported one
// gets its extension swapped, so "letter.old" becomes "letter.txt" when rtf is false.
std::filesystem::path ProposedSaveName(const std::filesystem::path& path, bool rtf, const std::string& title,
                                       bool imported) {
    const char* extension = rtf ? ".rtf" : ".txt";
    if (!path.empty() && path.has_filename()) {
        if (!imported) return path;
        std::filesystem::path proposed = path;
        proposed.replace_extension(extension);
        return proposed;
    }
    // No file: the title's last part (a title may be a whole path) up to its first separator.
    std::string name = title;
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // Cuts at the first of these characters, so the title "/tmp/My Letter" gives "My" plus the
    // extension. With none of them present the whole name stays, because substr accepts npos as a
    // length.
    name = name.substr(0, name.find_first_of(" #%;\\"));
    return std::filesystem::path(name + extension);
}

// A dot anywhere in the name counts as an extension and the name is kept; "report" becomes
// "report.rtf" or "report.txt".
std::string MailCopyName(const std::string& title, bool rtf) {
    const std::string name = std::filesystem::path(title).filename().string();
    if (name.find('.') != std::string::npos) return name;
    return name + (rtf ? ".rtf" : ".txt");
}

// A point is 20 twips, so the limits are 6 and 128 points. A step past a limit leaves the height
// alone instead of moving it to the limit: 130 twips less one point would be 110, so 130 is
// returned.
int32_t StepFontSize(int32_t heightTwips, int points) {
    const int64_t next = int64_t(heightTwips) + int64_t(points) * 20;
    if (next < 120 || next > 2560) return heightTwips;
    return int32_t(next);
}

// Mode 2 gives the space between the margins, such as 12240 - 1800 - 1800 = 8640, and at least one
// inch when the margins use up the paper.
int32_t WrapWidthTwips(int mode, int32_t paperWidth, int32_t leftMargin, int32_t rightMargin) {
    if (mode == 0) return 32767;
    if (mode == 2) return std::max<int32_t>(paperWidth - leftMargin - rightMargin, 1440);
    return 0;
}

// right and bottom come in as margin widths and go out as positions from the left and top edges.
// Paper 12240 wide with a right margin of 1800 at 96 dpi gives 10440 * 96 / 1440 = 696 pixels. The
// products are made in 64 bits so that they do not overflow.
MarginLines MarginLineGeometry(int32_t paperWidth, int32_t paperHeight, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, int dpiX, int dpiY) {
    auto scale = [](int64_t v, int dpi) { return int(v * dpi / 1440); };
    return {scale(left, dpiX), scale(top, dpiY), scale(int64_t(paperWidth) - right, dpiX),
            scale(int64_t(paperHeight) - bottom, dpiY)};
}

// The goal size wins when both its sides are positive; otherwise pixels count as 15 twips each,
// which is 96 to the inch. 200 pixels at 50 percent give 200 * 15 * 50 / 100 = 1500 twips. A
// percentage of zero or less counts as 100, and each scaled side is held between 1 and 63360. With
// no usable size a fixed extent is returned.
std::pair<int32_t, int32_t> PictureExtentTwips(const Picture& p) {
    auto scaled = [](int64_t v, int32_t percent) {
        const int64_t r = v * (percent > 0 ? percent : 100) / 100;
        return int32_t(std::clamp<int64_t>(r, 1, 31680 * 2));
    };
    if (p.goalWidth > 0 && p.goalHeight > 0) return {scaled(p.goalWidth, p.scaleX), scaled(p.goalHeight, p.scaleY)};
    if (p.width > 0 && p.height > 0 &&
        (p.kind == PictureKind::Png || p.kind == PictureKind::Jpeg || p.kind == PictureKind::Dib))
        return {scaled(int64_t(p.width) * 15, p.scaleX), scaled(int64_t(p.height) * 15, p.scaleY)};
    return {5760, 241};
}

MeasureExchange ExchangeMeasureField(const orv::app::MeasureUnits& units, std::string_view text) {
    MeasureExchange r;
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return r;  // empty: no value
    int twips = 0;
    if (!units.TextToTwips(text, twips)) {
        r.ok = false;
        r.errorTextId = 103;
        return r;
    }
    // The value the field will show (2 decimals in the unit) is the value stored.
    int rounded = twips;
    // Goes through the displayed text and back, so that showing and reading the field again does
    // not shift the value. Typing 1.234 inches is about 1777 twips, shows as 1.23 and is stored as
    // about 1771.
    if (units.TextToTwips(units.TwipsToText(twips, 2), rounded)) twips = rounded;
    r.twips = twips;
    return r;
}

std::string MeasureFieldText(const orv::app::MeasureUnits& units, int32_t twips) {
    return twips == kNoMeasure ? std::string() : units.TwipsToText(twips, 2);
}

// An empty result means the value is acceptable; both limits are allowed. kNoMeasure is tested
// first, since as the largest int it would fail the range.
std::optional<std::string> ValidateMeasureRange(const orv::app::MeasureUnits& units, int32_t twips, int32_t minimum,
                                                int32_t maximum) {
    if (twips == kNoMeasure || (twips >= minimum && twips <= maximum)) return std::nullopt;
    std::string text = LoadResourceText(149);
    auto put = [&text](const char* key, const std::string& value) {
        const size_t at = text.find(key);
        if (at != std::string::npos) text.replace(at, 2, value);
    };
    put("%1", units.TwipsToText(minimum, 2));
    put("%2", units.TwipsToText(maximum, 2));
    return text;
}

// Starts from the first paragraph's values and clears each one as soon as a paragraph differs; a
// cleared value stays cleared. The indents are restated as the first line's start and the distance
// from there to the other lines: leftIndent 720 with firstLine -360 gives startIndent 360 and
// offset 360.
ParaChange CommonParaFormat(const std::vector<const ParaFormat*>& paragraphs) {
    ParaChange c;
    if (paragraphs.empty()) return c;
    const ParaFormat& f = *paragraphs.front();
    c.align = f.align;
    c.startIndent = f.leftIndent + f.firstLine;
    c.offset = -f.firstLine;
    c.rightIndent = f.rightIndent;
    c.tabs = f.tabs;
    for (const ParaFormat* p : paragraphs) {
        if (c.align && *c.align != p->align) c.align.reset();
        if (c.startIndent && *c.startIndent != p->leftIndent + p->firstLine) c.startIndent.reset();
        if (c.offset && *c.offset != -p->firstLine) c.offset.reset();
        if (c.rightIndent && *c.rightIndent != p->rightIndent) c.rightIndent.reset();
        if (c.tabs && *c.tabs != p->tabs) c.tabs.reset();
    }
    return c;
}

// Start and offset are first worked out from the format, so a change to one keeps the other. With
// leftIndent 720 and firstLine -360, a startIndent of 1000 gives leftIndent 1360 and firstLine
// -360.
void ApplyParaChange(const ParaChange& change, ParaFormat& format) {
    if (change.align) format.align = *change.align;
    if (change.rightIndent) format.rightIndent = *change.rightIndent;
    int64_t start = int64_t(format.leftIndent) + format.firstLine;
    int64_t offset = -int64_t(format.firstLine);
    if (change.startIndent) start = *change.startIndent;
    if (change.offset) offset = *change.offset;
    // The limits stop one short of each end of the range, so the result can be negated and cannot
    // equal kNoMeasure.
    format.firstLine = int32_t(std::clamp<int64_t>(-offset, INT32_MIN + 1, INT32_MAX - 1));
    format.leftIndent = int32_t(std::clamp<int64_t>(start + offset, INT32_MIN + 1, INT32_MAX - 1));
    if (change.tabs) {
        format.tabs = *change.tabs;
        if (format.tabs.size() > size_t(kMaxTabs)) format.tabs.resize(size_t(kMaxTabs));
    }
}

// The index follows the dialog's order of left, right, centre; justified text has no entry and
// shows as -1.
ParagraphDialogValues ParagraphDialogFromFormat(const ParaChange& in, int wrapMode) {
    ParagraphDialogValues v;
    if (in.align) {
        switch (*in.align) {
        case Align::Left: v.alignIndex = 0; break;
        case Align::Right: v.alignIndex = 1; break;
        case Align::Center: v.alignIndex = 2; break;
        case Align::Justify: v.alignIndex = -1; break;
        }
    }
    v.alignEnabled = wrapMode != 0;
    v.right = in.rightIndent ? *in.rightIndent : kNoMeasure;
    // The left indent is startIndent + offset, so without a common offset neither field can be
    // worked out and both keep their defaults.
    if (in.offset) {
        v.firstLine = -*in.offset;
        v.left = in.startIndent ? *in.startIndent + *in.offset : kNoMeasure;
    }
    return v;
}

ParaChange ParagraphDialogResult(const ParagraphDialogValues& v) {
    ParaChange c;
    static constexpr Align kAligns[] = {Align::Left, Align::Right, Align::Center};
    // An index of -1 leaves align unset, so justified or mixed paragraphs keep their alignment
    // when the user picks nothing.
    if (v.alignIndex >= 0 && v.alignIndex <= 2) c.align = kAligns[v.alignIndex];
    if (v.right != kNoMeasure) c.rightIndent = v.right;
    // The sum is made only when both are set: "no value" is the largest int.
    if (v.left != kNoMeasure && v.firstLine != kNoMeasure) c.startIndent = v.left + v.firstLine;
    if (v.firstLine != kNoMeasure) c.offset = -v.firstLine;
    return c;
}

// tabs must be sorted, as the binary search relies on it, and inserting at the found place keeps
// it so. The duplicate test comes before the size test, so a listed position reports AlreadyListed
// even when the list is full.
TabSetResult SetTabStop(std::vector<int32_t>& tabs, int32_t position) {
    const auto at = std::lower_bound(tabs.begin(), tabs.end(), position);
    if (at != tabs.end() && *at == position) return TabSetResult::AlreadyListed;
    if (tabs.size() >= size_t(kMaxTabs)) return TabSetResult::Full;
    tabs.insert(at, position);
    return TabSetResult::Added;
}

bool ClearTabStop(std::vector<int32_t>& tabs, int32_t position) {
    const auto at = std::find(tabs.begin(), tabs.end(), position);
    if (at == tabs.end()) return false;
    tabs.erase(at);
    return true;
}

namespace {

// Letters past ASCII count as word characters in any locale (the "C" locale knows none of them).
bool IsWordChar(wchar_t c) {
    const auto w = static_cast<wint_t>(c);
    if (c == L'_' || std::iswalnum(w)) return true;
    // 0xFFFC is Unicode's object replacement character; it is no part of a word, so a word right
    // beside it still counts as whole.
    return c >= 0x80 && !std::iswspace(w) && !std::iswpunct(w) && c != 0xFFFC;
}

bool MatchesAt(std::wstring_view text, std::wstring_view what, size_t at, const FindOptions& o) {
    if (at + what.size() > text.size()) return false;
    for (size_t i = 0; i < what.size(); ++i) {
        const wchar_t a = text[at + i], b = what[i];
        if (a == b) continue;
        if (o.matchCase || std::towlower(static_cast<wint_t>(a)) != std::towlower(static_cast<wint_t>(b))) return false;
    }
    // Checks the neighbours on both sides; the edges of the text count as word ends. "cat" is
    // refused in "concat" because of the "n" before it.
    if (o.wholeWord) {
        if (at > 0 && IsWordChar(text[at - 1])) return false;
        const size_t end = at + what.size();
        if (end < text.size() && IsWordChar(text[end])) return false;
    }
    return true;
}

}  // namespace

// Searching down, from is the first start tried; searching up, it is where a match must end at the
// latest. In "abcabc", looking up for "abc" from 6 finds 3, and from 5 finds 0.
size_t FindText(std::wstring_view text, std::wstring_view what, size_t from, const FindOptions& options) {
    // Also keeps the subtraction below from wrapping round when the text is shorter than what is
    // sought.
    if (what.empty() || what.size() > text.size()) return std::wstring_view::npos;
    const size_t last = text.size() - what.size();  // the last possible start
    if (options.down) {
        for (size_t at = from; at <= last; ++at)
            if (MatchesAt(text, what, at, options)) return at;
        return std::wstring_view::npos;
    }
    if (from < what.size()) return std::wstring_view::npos;
    // Counts from one above the first start, because the test lowers at before the body runs; this
    // way start 0 is tried and the unsigned counter ends cleanly.
    for (size_t at = std::min(from - what.size(), last) + 1; at-- > 0;)
        if (MatchesAt(text, what, at, options)) return at;
    return std::wstring_view::npos;
}

// Goes on after the end of each match, so matches do not overlap: "aa" in "aaaa" gives 0 and 2. An
// empty search text gives an empty list.
std::vector<size_t> FindAllText(std::wstring_view text, std::wstring_view what, const FindOptions& options) {
    std::vector<size_t> out;
    FindOptions down = options;
    down.down = true;
    for (size_t at = FindText(text, what, 0, down); at != std::wstring_view::npos;
         at = FindText(text, what, at + what.size(), down))
        out.push_back(at);
    return out;
}

std::vector<std::string> DateTimeFormats() {
    const DateLocale& loc = DateLocale::User();
    std::vector<std::string> forms = {
        loc.ShortDateFormat(), "%x", "%Y-%m-%d", "%e %b %Y", "%A, %e %B %Y", "%e %B %Y", "%B %e, %Y",
        loc.ShortTimeFormat(), "%X"};
    return forms;
}

// Keeps the first of equal lines in the original order and drops empty ones: "a", "", "b", "a"
// gives "a", "b". The set's insert tells whether the line is new.
std::vector<std::string> UniqueLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string& l : lines)
        if (!l.empty() && seen.insert(l).second) out.push_back(l);
    return out;
}

}  // namespace orv::docviewers::rtf
