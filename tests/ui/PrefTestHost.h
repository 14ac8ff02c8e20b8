// A frame stand-in for the preference pages and a temporary home for their settings: the
// settings file, the launchers' folders and the desktop under one scratch folder.
#pragma once

#include <filesystem>

#include "app/core/MeasureUnits.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"
#include "ui/core/PreferenceModels.h"

namespace orv::prefs::fake {

class FakeHost : public PrefHost {
public:
    bool TrayIconOn() const override { return tray; }
    void ToggleTrayIcon() override {
        tray = !tray;
        ++toggles;
    }
    std::filesystem::path ProgramPath() const override { return "/opt/orvella/Orvix"; }
    void UnmarkPanes() override { ++unmarks; }
    void ClearPaneHistories(bool server) override { ++(server ? serverClears : localClears); }
    void ReopenFtpLog() override { ++logReopens; }
    void RepaintImageViews() override { ++repaints; }
    void TextFontChanged() override {}
    TextLogFont EditorFont() const override { return editorFont; }
    void SetEditorFont(const TextLogFont& f) override { editorFont = f; }
    std::string TwipsToText(int twips, int unit) const override {
        app::MeasureUnits u;
        u.unitIndex = unit;
        return u.TwipsToText(twips, 2);
    }
    bool TextToTwips(std::string_view text, int unit, int& twips) const override {
        app::MeasureUnits u;
        u.unitIndex = unit;
        return u.TextToTwips(text, twips);
    }

    bool tray = false;
    int toggles = 0, logReopens = 0, repaints = 0, unmarks = 0, localClears = 0, serverClears = 0;
    TextLogFont editorFont;
};

// A temporary home: settings file, launchers' folders and desktop under one scratch folder.
struct Fixture {
    orv::test::ScratchDir dir;
    orv::test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    orv::test::ScopedEnv home{"HOME", dir.Path().string()};
    std::filesystem::path iniPath = dir / "Orvella.ini";
    plat::Profile profile{iniPath};
    GeneralOptions options;
    AppSharedState state;
    AppValues app;
    FakeHost host;
    PrefEnv env{profile, options, state, app, host};
};

}  // namespace orv::prefs::fake
