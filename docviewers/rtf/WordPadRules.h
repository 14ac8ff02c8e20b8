// The word processor's decisions and arithmetic, free of any window: the save dialog's filter
// and proposed name, the texts of a document's kind and of a failed load or save, font-size
// steps, word-wrap modes, measurement fields, the Paragraph and Tabs dialogs' values, the
// Date and Time list, margin lines and picture extents.
#pragma once

#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docviewers/rtf/RtfModel.h"

namespace orv::app {
class MeasureUnits;
}

namespace orv::docviewers::rtf {

// ---- document ----

// String id of the kind name in the status bar for a file-type code.
unsigned DocumentKindTextId(int typeCode);

// String id of the message for a failed load (writing false) or save; the errno decides.
unsigned FileErrorTextId(int error, bool writing);

// Save filters of string 562: 0 the older word processor's name (written as RTF), 1 RTF, 2 text.
inline constexpr int kFilterWord6 = 0, kFilterRtf = 1, kFilterText = 2;

struct SaveDecision {
    int filter = kFilterRtf;
    bool showDialog = true;
    std::filesystem::path proposedName;  // folder and name the dialog starts with (see ProposedSaveName)
};
// Save (`saveAs` false): plain text with a name is written in place, the rest goes through the
// dialog; Save As always asks. `path` is the document's file, `imported` true for the text of an
// older word-processor file (never proposed over that file).
SaveDecision DecideSave(const std::filesystem::path& path, bool rtf, const std::string& title, bool imported = false,
                        bool saveAs = false);
// The name the save dialog proposes: the document's own file, in its own folder; for imported
// text that file's name with .rtf or .txt in place of its extension; for a document without a
// file the first word of its title's name with .rtf or .txt.
std::filesystem::path ProposedSaveName(const std::filesystem::path& path, bool rtf, const std::string& title,
                                       bool imported);
inline bool FilterWritesRtf(int filter) { return filter <= kFilterRtf; }
// The "drop formatting?" question comes when an RTF document is to be saved as text.
inline bool AsksDropFormatting(bool wasRtf, int filter) { return wasRtf && !FilterWritesRtf(filter); }
// The name a mailed copy carries: the title, with .rtf or .txt when it has no extension.
std::string MailCopyName(const std::string& title, bool rtf);

// ---- view ----

// A font-size step of `points` from a height in twips: the new height, or the old one when the
// new one would leave 6 to 128 points.
int32_t StepFontSize(int32_t heightTwips, int points);
// Word wrap: 0 none, 1 to the window, 2 to the printer page; the switch goes 0, 1, 2, 0.
inline int NextWrapMode(int mode) { return mode >= 0 && mode < 2 ? mode + 1 : 0; }
// Layout width in twips for modes 0 and 2 (mode 1 follows the window: 0).
int32_t WrapWidthTwips(int mode, int32_t paperWidth, int32_t leftMargin, int32_t rightMargin);

struct MarginLines {
    int left, top, right, bottom;  // device pixels
};
// The dotted margin lines of the print preview: margins (twips) scaled to the device's pixels.
MarginLines MarginLineGeometry(int32_t paperWidth, int32_t paperHeight, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, int dpiX, int dpiY);

// A picture's size on the page in twips: its goal size scaled, else its pixels at 96 dpi, else
// 5760 x 241 (a line of text four inches wide).
std::pair<int32_t, int32_t> PictureExtentTwips(const Picture& picture);

// ---- measurement fields ----

inline constexpr int32_t kNoMeasure = INT_MAX;  // an empty field

struct MeasureExchange {
    bool ok = true;
    int32_t twips = kNoMeasure;
    unsigned errorTextId = 0;  // 103 for a text that is no measurement
};
// Field text to twips: empty gives kNoMeasure; otherwise the value rounded through the unit at
// 2 decimals, as the field will show it.
MeasureExchange ExchangeMeasureField(const orv::app::MeasureUnits& units, std::string_view text);
// Twips to the field's text (empty for kNoMeasure: the field stays as it is).
std::string MeasureFieldText(const orv::app::MeasureUnits& units, int32_t twips);
// Range check after an exchange: no value passes (the field leaves that value unchanged);
// otherwise the message (string 149 with both bounds) when outside.
std::optional<std::string> ValidateMeasureRange(const orv::app::MeasureUnits& units, int32_t twips, int32_t minimum,
                                                int32_t maximum);

// ---- Paragraph and Tabs dialogs ----

// What a selection's paragraphs have in common, and what a dialog changes: an empty optional
// is "mixed" on the way in and "leave as it is" on the way out.
struct ParaChange {
    std::optional<Align> align;
    std::optional<int32_t> startIndent;  // first line's indent from the margin
    std::optional<int32_t> offset;       // the other lines' indent relative to the first
    std::optional<int32_t> rightIndent;
    std::optional<std::vector<int32_t>> tabs;
};
// The common values of paragraphs (at least one).
ParaChange CommonParaFormat(const std::vector<const ParaFormat*>& paragraphs);
void ApplyParaChange(const ParaChange& change, ParaFormat& format);

inline constexpr int32_t kIndentLimit = 31680;  // 22 inches

struct ParagraphDialogValues {
    int alignIndex = -1;  // -1 none, 0 left, 1 right, 2 center
    int32_t firstLine = kNoMeasure, left = kNoMeasure, right = kNoMeasure;
    bool alignEnabled = true;  // off in no-wrap mode
};
ParagraphDialogValues ParagraphDialogFromFormat(const ParaChange& in, int wrapMode);
ParaChange ParagraphDialogResult(const ParagraphDialogValues& values);

enum class TabSetResult { Added, AlreadyListed, Full };
TabSetResult SetTabStop(std::vector<int32_t>& tabs, int32_t position);
bool ClearTabStop(std::vector<int32_t>& tabs, int32_t position);

// ---- Find and Replace ----

struct FindOptions {
    bool matchCase = false;
    bool wholeWord = false;  // the match has no letter, digit or '_' on either side
    bool down = true;
};
// Where `what` next occurs in `text`: searching down, the first match starting at or after
// `from`; searching up, the last one ending at or before `from`. npos when there is none.
size_t FindText(std::wstring_view text, std::wstring_view what, size_t from, const FindOptions& options);
// Every match from the start, none overlapping another (Replace All).
std::vector<size_t> FindAllText(std::wstring_view text, std::wstring_view what, const FindOptions& options);

// ---- Date and Time ----

// The strftime forms of the list: short dates, long dates, times of the user's locale.
std::vector<std::string> DateTimeFormats();
// Each formatted line once, in order (a long date equal to a short one is listed once).
std::vector<std::string> UniqueLines(const std::vector<std::string>& lines);

}  // namespace orv::docviewers::rtf
