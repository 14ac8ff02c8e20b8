// The print sheet's pages over the shared record: the values each page starts with, the checks
// its fields pass when Print or Print Job runs, and where each value is kept (the record and the
// settings of the default section). No window is needed: the dialog shows these values and hands
// back what the user typed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat {
class Profile;
}

namespace orv {
struct AppSharedState;
}

namespace orv::output {

// What the three pages show, as the controls hold it (edits as their text).
struct PrintSheetValues {
    // General.
    std::string copies = "1";
    bool header = true;
    bool htmlPrinter = false;
    // Image: option 0 best fit, 1 stretch to page, 2 margins, 3 scale.
    int pictureOption = 0;
    std::string marginTop, marginBottom, marginLeft, marginRight;
    std::string scaleX = "1", scaleY = "1";
    // Text.
    int fontIndex = 0;  // row of the font list
    std::string tab = "4";
    int layout = 0;  // row of the text layout table
    int paper = 0;   // 0 Letter, 1 A4
    bool operator==(const PrintSheetValues&) const = default;
};

// The fields a value can be refused in, each on its page.
enum class SheetField { Copies, MarginTop, MarginBottom, MarginLeft, MarginRight, ScaleX, ScaleY };
// 0 General, 1 Image, 2 Text.
int PageOfField(SheetField field);

// The first refused field and the message (a string-table id) that says why.
struct SheetRefusal {
    SheetField field;
    unsigned messageId;
};

// Texts of the sheet and of Photo Print.
inline constexpr unsigned kIdsPrintCaption = 414;
inline constexpr unsigned kIdsPrintLaunchError = 469;  // "Error launching application for printing %s."
inline constexpr unsigned kIdsPrintingError = 472;
inline constexpr unsigned kIdsCopiesRange = 3687;
inline constexpr unsigned kIdsMarginRange = 3688;
inline constexpr unsigned kIdsScaleRange = 3689;
inline constexpr unsigned kIdsPrintJobButton = 3690;
inline constexpr unsigned kIdsGetFileName = 559;
inline constexpr unsigned kIdsCancel = 65211;
inline constexpr unsigned kIdsClose = 65212;

inline constexpr int kMaxPrintCopies = 999;
inline constexpr int kMaxPictureScale = 100;

// The pages' start values from the record. `fontCount` is the length of the font list: an index
// past its end shows the first font.
PrintSheetValues PrintSheetStartValues(const AppSharedState& state, size_t fontCount);

// Checks every page; the first field that does not hold a valid value, or nothing.
std::optional<SheetRefusal> CheckPrintSheet(const PrintSheetValues& values);

// Stores checked values into the record and the settings of the default section (margins in
// the C locale, whatever the user's locale). Returns the copies to print. The values must have
// passed CheckPrintSheet.
int StorePrintSheet(const PrintSheetValues& values, AppSharedState& state, plat::Profile& profile);

// Tab length typed or chosen: its leading integer; below 1, above 32 or no number gives 8.
int TabLengthFromText(const std::string& text);
// A margin typed by the user: a decimal number of inches with '.' or ',' as the point, 0 up to
// 100; nothing else.
std::optional<float> MarginFromText(const std::string& text);
// A margin as the settings and the page show it: "%-#6.2f" in the C locale.
std::string MarginText(float inches);
// A whole number in [low, high] and nothing else (blanks around it allowed).
std::optional<int> WholeNumberIn(const std::string& text, int low, int high);

// The fixed-pitch font families the printer draws with (the screen's fonts through cairo):
// fontconfig's monospace families, sorted by name, without repeats, at most 64.
std::vector<std::string> PrinterFontNames();
inline constexpr size_t kMaxPrinterFonts = 64;

// Hands a file to the spooler as it is: `lp` with the destination (empty: the default), copies
// and title, the path made absolute. The exit status of lp (-1 when it could not start); on
// failure what lp said (or why it could not start) in *error.
int SubmitFileToSpooler(const std::filesystem::path& file, const std::string& destination, int copies,
                        std::string* error = nullptr);
// The argument vector SubmitFileToSpooler runs.
std::vector<std::string> SpoolerArguments(const std::filesystem::path& file, const std::string& destination,
                                          int copies);

}  // namespace orv::output
