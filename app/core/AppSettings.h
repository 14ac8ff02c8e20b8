// The application object's own settings: the single-instance and splash switches, the FTP log
// switches and the RTF editor's unit, margins and selection options.
#pragma once

#include <cstdint>

#include "app/core/FramePersistence.h"

namespace plat {
class Profile;
}

namespace orv::app {

struct AppSettings {
    int oneInstance = 1;                       // "Options"/"One Instance"
    int showSplash = 1;                        // "APP"/"Show Splash Screen"
    int ftpLog = 1;                            // "FTP"/"Log"
    int ftpLogClear = 0;                       // "FTP"/"Log Clear"
    int unitIndex = 1;                         // "APP"/"Unit"
    Rect printMargin{1800, 1440, 1800, 1440};  // "APP"/"Print Margin", twips: left, top, right, bottom
    // Saved as "APP"/"Word Sel" and "RTF Word Wrap"; the start-up does not read them (the RTF
    // editor's own settings code does).
    int wordSelection = 1;
    int rtfWordWrap = 0;
};

// Reads the settings; `defaultUnit` is the locale's default (0 U.S., 1 metric). A "Print Margin"
// that is not exactly 16 bytes, or a unit outside the table, gives the default.
AppSettings ReadAppSettings(const plat::Profile& profile, int defaultUnit);

// Writes "Unit", "Print Margin" (16 bytes, four 32-bit little-endian numbers), "Word Sel" and
// "RTF Word Wrap" to "APP".
void SaveRichTextOptions(plat::Profile& profile, const AppSettings& settings);

}  // namespace orv::app
