/*
 * Loads the application settings from the profile, with a default for each missing number, and
 * writes the unit, print margins and editor options back. The margins travel as one binary value,
 * so reader and writer must agree on the order left, top, right, bottom.
 */
#include "app/core/AppSettings.h"

#include "app/core/MeasureUnits.h"
#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "platform/profile/Profile.h"

namespace orv::app {

AppSettings ReadAppSettings(const plat::Profile& profile, int defaultUnit) {
    AppSettings s;
    s.oneInstance = profile.GetInt("Options", "One Instance", 1);
    s.showSplash = profile.GetInt("APP", "Show Splash Screen", 1);
    s.ftpLog = profile.GetInt("FTP", "Log", 1);
    s.ftpLogClear = profile.GetInt("FTP", "Log Clear", 0);
    s.unitIndex = profile.GetInt("APP", "Unit", defaultUnit);
    // An index outside the unit table gives way to defaultUnit, which is not checked itself and so
    // must be valid.
    if (s.unitIndex < 0 || s.unitIndex >= kUnitCount) s.unitIndex = defaultUnit;
    // Four 32-bit numbers make 16 bytes; a value of another size is ignored and the margins keep
    // their initial values.
    if (auto blob = profile.GetBinary("APP", "Print Margin"); blob && blob->size() == 16) {
        ByteReader r(*blob);
        s.printMargin.left = r.I32LE();
        s.printMargin.top = r.I32LE();
        s.printMargin.right = r.I32LE();
        s.printMargin.bottom = r.I32LE();
    }
    return s;
}

void SaveRichTextOptions(plat::Profile& profile, const AppSettings& s) {
    plat::Profile::Batch batch(profile);
    profile.WriteInt("APP", "Unit", s.unitIndex);
    ByteWriter w(16);
    w.I32LE(s.printMargin.left);
    w.I32LE(s.printMargin.top);
    w.I32LE(s.printMargin.right);
    w.I32LE(s.printMargin.bottom);
    profile.WriteBinary("APP", "Print Margin", w.Data().data(), w.Size());
    profile.WriteInt("APP", "Word Sel", s.wordSelection);
    profile.WriteInt("APP", "RTF Word Wrap", s.rtfWordWrap);
}

}  // namespace orv::app
