/*
 * Carries the print sheet's values from the shared record to the texts its fields show and back
 * again, checks what was typed, and hands a file to lp. PrintSheetStartValues fills a
 * PrintSheetValues, CheckPrintSheet names the first field it refuses, and StorePrintSheet parses
 * the same texts again with the same parsers before it writes the record and then the profile. The
 * check has to come first, because storing puts a fallback in place of a bad value without
 * reporting it. The font list and the spooler call keep no state of their own.
 */
#include "output/PrintSheet.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/AppSharedState.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "output/PrintTexts.h"

namespace orv::output {

namespace {

constexpr unsigned kIdsDefaultSection = 111;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Reverses the 3701 + index that StorePrintSheet writes: 3703 gives 2. A stored number outside the
// four options gives 0.
int OptionIndexOf(int pictureOption) {
    return pictureOption >= 3701 && pictureOption <= 3704 ? pictureOption - 3701 : 0;
}

}  // namespace

int PageOfField(SheetField field) { return field == SheetField::Copies ? 0 : 1; }

// The number has to use up the whole trimmed text, so " 12 " gives 12 while "12x", "1 2" and "+5"
// give nothing (from_chars takes no plus sign). A number too large for int comes back as an error
// code, not as a wrapped value.
std::optional<int> WholeNumberIn(const std::string& text, int low, int high) {
    const std::string_view t = Trim(text);
    if (t.empty()) return std::nullopt;
    int v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || v < low || v > high) return std::nullopt;
    return v;
}

std::optional<float> MarginFromText(const std::string& text) {
    std::string t(Trim(text));
    // After this "1,5" reads as 1.5, while "1,234.5" turns into "1.234.5" and fails the end check
    // below.
    std::replace(t.begin(), t.end(), ',', '.');
    // from_chars would also read "-0", "inf" and "nan"; asking for a digit or a point first keeps
    // them out.
    if (t.empty() || !(std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.')) return std::nullopt;
    double v = 0;
    // The fixed format leaves an exponent unread, so "1e2" stops at the e and is refused.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v) || v < 0 || v > 100) return std::nullopt;
    return static_cast<float>(v);
}

std::string MarginText(float inches) {
    // "%-#6.2f" by hand: printf follows LC_NUMERIC, and the settings are read in the C locale.
    const long hundredths = std::lround(std::fabs(double(inches)) * 100.0);
    char buffer[48];
    // The sign stays only if something is left after rounding: -1.5 gives -1.50, but -0.004 gives
    // 0.00.
    std::snprintf(buffer, sizeof buffer, "%s%ld.%02ld", inches < 0 && hundredths ? "-" : "", hundredths / 100,
                  hundredths % 100);
    std::string s = buffer;
    // Pads on the right to six characters, so 0.5 becomes "0.50" and two blanks.
    // PrintSheetStartValues trims them off again for the edit fields.
    if (s.size() < 6) s.append(6 - s.size(), ' ');
    return s;
}

// Unlike WholeNumberIn, this ignores whatever follows the number: "12 chars" gives 12, while "-4",
// "40" and "abc" give 8. Any text yields a usable length, which is why CheckPrintSheet can leave
// the tab field out.
int TabLengthFromText(const std::string& text) {
    const std::string t = text.substr(0, 31);
    const std::string_view v = Trim(t);
    long n = 0;
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    // Stopping once n passes 1000 keeps a long run of digits from overflowing; a number that large
    // ends as 8 anyway.
    for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])) && n <= 1000; ++i) n = n * 10 + (v[i] - '0');
    if (negative) n = -n;
    return n < 1 || n > 32 ? 8 : static_cast<int>(n);
}

PrintSheetValues PrintSheetStartValues(const AppSharedState& state, size_t fontCount) {
    PrintSheetValues v;
    v.copies = "1";
    v.header = state.printHeader != 0;
    v.htmlPrinter = state.useActiveXPrint != 0;
    v.pictureOption = OptionIndexOf(state.view.printOption);
    v.marginTop = std::string(Trim(MarginText(state.marginTop)));
    v.marginBottom = std::string(Trim(MarginText(state.marginBottom)));
    v.marginLeft = std::string(Trim(MarginText(state.marginLeft)));
    v.marginRight = std::string(Trim(MarginText(state.marginRight)));
    // A scale kept from before (any 16-bit value) shows as it is; Print asks for 1 to 100.
    v.scaleX = std::to_string(state.view.printXScale);
    v.scaleY = std::to_string(state.view.printYScale);
    // The sign is tested before the cast, since a negative index would become a huge size_t. An
    // empty font list still gives index 0.
    v.fontIndex = state.printFontIndex >= 0 && size_t(state.printFontIndex) < fontCount ? state.printFontIndex : 0;
    v.tab = std::to_string(state.printTab);
    v.layout = state.printLayout >= 0 && state.printLayout <= 2 ? state.printLayout : 0;
    v.paper = state.paperSize != 0 ? 1 : 0;
    return v;
}

// Copies come before margins and margins before scales, so the refusal reported is on the earliest
// page. Margins and scales are checked whatever pictureOption holds: a bad scale refuses the sheet
// even for best fit.
std::optional<SheetRefusal> CheckPrintSheet(const PrintSheetValues& v) {
    if (!WholeNumberIn(v.copies, 1, kMaxPrintCopies)) return SheetRefusal{SheetField::Copies, kIdsCopiesRange};
    const std::pair<SheetField, const std::string*> margins[] = {{SheetField::MarginTop, &v.marginTop},
                                                                 {SheetField::MarginBottom, &v.marginBottom},
                                                                 {SheetField::MarginLeft, &v.marginLeft},
                                                                 {SheetField::MarginRight, &v.marginRight}};
    for (const auto& [field, text] : margins)
        if (!MarginFromText(*text)) return SheetRefusal{field, kIdsMarginRange};
    if (!WholeNumberIn(v.scaleX, 1, kMaxPictureScale)) return SheetRefusal{SheetField::ScaleX, kIdsScaleRange};
    if (!WholeNumberIn(v.scaleY, 1, kMaxPictureScale)) return SheetRefusal{SheetField::ScaleY, kIdsScaleRange};
    return std::nullopt;
}

// The record is filled completely before the first profile write, and the profile is written from
// the record. The fallbacks differ: a margin that does not parse keeps the record's value, while a
// scale or the copy count becomes 1.
int StorePrintSheet(const PrintSheetValues& v, AppSharedState& state, plat::Profile& profile) {
    const std::string def = LoadResourceText(kIdsDefaultSection);
    const int copies = WholeNumberIn(v.copies, 1, kMaxPrintCopies).value_or(1);
    // General.
    state.printHeader = v.header ? 1 : 0;
    state.useActiveXPrint = v.htmlPrinter ? 1 : 0;
    // Image.
    state.marginTop = MarginFromText(v.marginTop).value_or(state.marginTop);
    state.marginBottom = MarginFromText(v.marginBottom).value_or(state.marginBottom);
    state.marginLeft = MarginFromText(v.marginLeft).value_or(state.marginLeft);
    state.marginRight = MarginFromText(v.marginRight).value_or(state.marginRight);
    state.view.printOption = static_cast<int16_t>(3701 + std::clamp(v.pictureOption, 0, 3));
    state.view.printXScale = static_cast<int16_t>(WholeNumberIn(v.scaleX, 1, kMaxPictureScale).value_or(1));
    state.view.printYScale = static_cast<int16_t>(WholeNumberIn(v.scaleY, 1, kMaxPictureScale).value_or(1));
    // Text.
    state.printFontIndex = std::max(0, v.fontIndex);
    state.printTab = TabLengthFromText(v.tab);
    state.printLayout = std::clamp(v.layout, 0, 2);
    state.paperSize = v.paper != 0 ? 1 : 0;

    plat::Profile::Batch batch(profile);
    profile.WriteInt(def, "print header", state.printHeader);
    profile.WriteInt(def, "use ActiveX print", state.useActiveXPrint);
    // The settings keep margins to hundredths only: a typed 1.234 stays 1.234 in the record but is
    // written as 1.23.
    profile.WriteString(def, "print top", MarginText(state.marginTop));
    profile.WriteString(def, "print bottom", MarginText(state.marginBottom));
    profile.WriteString(def, "print left", MarginText(state.marginLeft));
    profile.WriteString(def, "print right", MarginText(state.marginRight));
    profile.WriteInt(def, "print option", state.view.printOption);
    profile.WriteInt(def, "print xscale", state.view.printXScale);
    profile.WriteInt(def, "print yscale", state.view.printYScale);
    profile.WriteInt(def, "print font index", state.printFontIndex);
    profile.WriteInt(def, "print tab", state.printTab);
    profile.WriteInt(def, "print layout", state.printLayout);
    profile.WriteInt(def, "paper size", state.paperSize);
    // Written as the record has it, since PrintSheetValues holds no such value. The copy count is
    // the opposite case: it goes back to the caller and is not stored.
    profile.WriteInt(def, "print output", state.printOutput);
    return copies;
}

std::vector<std::string> PrinterFontNames() {
    std::vector<std::string> names;
    if (!FcInit()) return names;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            // The family pointer belongs to the pattern inside the set, so the name is copied into
            // a string before FcFontSetDestroy. Index 0 takes just the first family name of a
            // font.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && *family)
                names.emplace_back(reinterpret_cast<const char*>(family));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // unique drops only neighbouring repeats, so the sort has to come first. Cutting to the limit
    // last makes it count distinct names and keeps the first ones in sort order.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.size() > kMaxPrinterFonts) names.resize(kMaxPrinterFonts);
    return names;
}

// For a.txt in /tmp, no destination and 2 copies this gives /usr/bin/lp -n 2 -t a.txt /tmp/a.txt.
// The copies are clamped here too, so a caller that skipped the sheet's check still asks for 1 to
// 999.
std::vector<std::string> SpoolerArguments(const std::filesystem::path& file, const std::string& destination,
                                          int copies) {
    std::error_code ec;
    // The error_code form does not throw when the current folder cannot be read; the path is then
    // passed on as it came.
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec) absolute = file;
    std::vector<std::string> argv = {"/usr/bin/lp"};
    if (!destination.empty()) argv.insert(argv.end(), {"-d", destination});
    argv.insert(argv.end(), {"-n", std::to_string(std::clamp(copies, 1, kMaxPrintCopies)), "-t",
                             absolute.filename().string(), absolute.string()});
    return argv;
}

int SubmitFileToSpooler(const std::filesystem::path& file, const std::string& destination, int copies,
                        std::string* error) {
    // lp says why it refused on its error output: both outputs are read, the arguments stay
    // arguments (the shell runs "$0" "$@" and reads nothing of them).
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1 </dev/null"};
    // The lp path lands in $0 and the rest in "$@". Because of exec, lp replaces the shell and its
    // exit status is the one reported.
    for (std::string& a : SpoolerArguments(file, destination, copies)) argv.push_back(std::move(a));
    int code = -1;
    const std::optional<std::string> said = RunProcessCapture(argv, &code, 64 * 1024);
    if (!said) {
        if (error) *error = "the spooler (lp) could not be started";
        return -1;
    }
    // On success *error is left as it was, so the caller has to go by the return value and not by
    // the text.
    if (code != 0 && error) {
        std::string text = *said;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        *error = text.empty() ? "lp ended with status " + std::to_string(code) : text;
    }
    // 127: the shell found no lp to run.
    return code == 127 ? -1 : code;
}

}  // namespace orv::output
