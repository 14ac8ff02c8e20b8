#include "common/GeneralOptions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>
#include <strings.h>

#include "common/ResourceText.h"
#include "common/SharedBlocks.h"
#include "common/UserFolders.h"
#include "platform/profile/Profile.h"

namespace orv {
namespace {

constexpr unsigned kIdsDefaultSection = 111;
constexpr unsigned kIdsTextFontName = 112;
constexpr unsigned kIdsDefaultPaper = 65142;

int16_t ColourClassFor(int depth, int16_t current) {
    if (depth <= 1) return 1;
    if (depth <= 4) return 4;
    if (depth <= 8) return 8;
    if (depth <= 24) return 24;
    return current;  // deeper screens keep what was there
}

}  // namespace

std::string DefaultTextFontName() { return LoadResourceText(kIdsTextFontName); }

// The folder itself is made when the first download goes there, not by a start.
std::filesystem::path DefaultDownloadFolder() { return DownloadFolderPath(); }

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    int64_t num = static_cast<int64_t>(a) * b;
    int64_t den = c;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    int64_t q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
    if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min()) return -1;
    return static_cast<int>(q);
}

int PointsToLogicalHeight(int points, int logicalDpi) { return -MulDiv(points, logicalDpi, 72); }

float ParseMarginText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Only a decimal number counts: "inf", "nan" and hexadecimal forms are not margins.
    if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) return 0.0f;
    double v = 0.0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
    (void)end;
    if (ec != std::errc()) return 0.0f;
    float f = static_cast<float>(negative ? -v : v);
    return std::isfinite(f) ? f : 0.0f;
}

namespace {
// Every option of the one list, from the settings (a missing or unreadable value gives its
// default).
void ReadStoredOptions(const plat::Profile& profile, AppSharedState& state, GeneralOptions& o) {
    const std::string def = LoadResourceText(kIdsDefaultSection);
    ForEachStoredOption(state, o, [&](const char* section, const char* key, auto& field, const auto& fallback) {
        using Field = std::remove_reference_t<decltype(field)>;
        const std::string_view sec = section ? std::string_view(section) : std::string_view(def);
        auto fallbackValue = [&]() -> decltype(auto) {
            if constexpr (std::is_invocable_v<decltype(fallback)>) {
                return fallback();
            } else {
                return (fallback);
            }
        };
        if constexpr (std::is_integral_v<Field>) {
            field = static_cast<Field>(profile.GetInt(sec, key, static_cast<int>(fallbackValue())));
        } else if constexpr (std::is_same_v<Field, std::filesystem::path>) {
            field = std::filesystem::path(profile.GetString(sec, key, fallbackValue().native()));
        } else {
            field = profile.GetString(sec, key, fallbackValue());
        }
    });
}
}  // namespace

GeneralOptions ReadGeneralOptions(const plat::Profile& profile) {
    AppSharedState state;
    GeneralOptions options;
    ReadStoredOptions(profile, state, options);
    return options;
}

void LoadGeneralOptions(const plat::Profile& profile, const DisplayInfo& display, AppSharedState& state,
                        GeneralOptions& o) {
    // 1. Screen metrics.
    state.logPixelsX = display.LogPixelsX();
    state.logPixelsY = display.LogPixelsY();
    state.paletteDevice = display.IsPaletteDevice() ? 1 : 0;
    state.paletteSize = 256;

    // 2. A fresh palette block (the old one and the palette are dropped).
    state.paletteBlock.Free();
    state.hPalette.reset();
    state.paletteBlock = AllocPaletteBlock();

    // 3. Colour class of the screen.
    state.colourDepthClass = ColourClassFor(display.ColourDepth(), state.colourDepthClass);
    state.colourDepthClass2 = state.colourDepthClass;

    // 4. Fixed starting values.
    state.printOrientation = 1;
    state.paperSize = strcasecmp(LoadResourceText(kIdsDefaultPaper).c_str(), "Letter") == 0 ? 0 : 1;
    state.printPhotoOption = 1;
    state.marginTop = 1.0f;
    state.marginBottom = 1.0f;
    state.marginLeft = 0.5f;
    state.marginRight = 0.5f;

    // 5. The options that are also saved at close, from their one list. The text font starts
    // from a clean description: the members the settings do not give stay zero.
    const std::string def = LoadResourceText(kIdsDefaultSection);
    SharedViewBlock& view = state.view;
    view.textLogFont = TextLogFont{};
    ReadStoredOptions(profile, state, o);
    view.hTextFont = display.MakeTextFont(view.textLogFont);

    // 6. The options read here only: margins, preview limits, the window count and the rest.
    auto getInt = [&](std::string_view key, int d) { return profile.GetInt(def, key, d); };
    auto getMargin = [&](std::string_view key, float& margin) {
        std::string text = profile.GetString(def, key, "");
        if (!text.empty()) margin = ParseMarginText(text);
    };
    getMargin("print top", state.marginTop);
    getMargin("print bottom", state.marginBottom);
    getMargin("print left", state.marginLeft);
    getMargin("print right", state.marginRight);
    o.noPreview = getInt("no preview", 1);
    o.noZipPreview = getInt("no zip preview", 0);
    o.viewSize = getInt("view size", 0);
    o.viewUnit = getInt("view unit", 0);
    o.viewLimit = getInt("view limit", 0);

    // The preview size limit in bytes (64-bit: millions of a 32-bit number do not fit 32 bits).
    if (o.viewSize != 0 && o.viewLimit != 0) {
        int64_t n = o.viewSize;
        o.previewSizeLimit = o.viewUnit == 0 ? n * 1000 : o.viewUnit == 2 ? n * 1000000 : n;
    }

    state.searchText.clear();
    view.viewWidth = 300;
    view.viewHeight = 200;

    o.numberOfView = static_cast<uint16_t>(getInt("number of view", 1));
    o.paletteType = 2;
    o.imageBackground = getInt("image background", 2);
    o.skipType = getInt("skip type", 1);
    o.skipFile = profile.GetString(def, "skip file", "*.swp;pagefile.sys;");
    o.editorLimit = getInt("editor limit", 1);

    // 7. Shell menu captions: the desktop has no shell menu to match, so the program's own
    // English captions stand.
    o.sendToText = "Send &To";
    o.openWithText = "Op&en with";
}

}  // namespace orv
