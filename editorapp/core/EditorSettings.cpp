/*
 * Maps the editor's frame settings and window placement to and from a profile. The toolbar
 * switches sit in a section that both the read and the write name through DefaultSection, so what
 * a close stores is found again at the next start.
 */
#include "editorapp/core/EditorSettings.h"

#include "common/ResourceText.h"
#include "platform/profile/Profile.h"

namespace orv::textavo {
namespace {

std::string DefaultSection() {
    // An empty resource text falls back to "Default", so the section name is never empty.
    std::string s = LoadResourceText(111);
    return s.empty() ? "Default" : s;
}

}  // namespace

EditorFrameSettings ReadFrameSettings(const plat::Profile& p) {
    EditorFrameSettings s;
    const std::string def = DefaultSection();
    s.buttons = p.GetInt(def, "buttons", 1) != 0;
    s.imageButtons = p.GetInt(def, "image buttons", 1) != 0;
    s.editButtons = p.GetInt(def, "edit buttons", 1) != 0;
    s.textLabels = p.GetInt("APP", "Text Label Toolbar", 0);
    s.tabs = p.GetInt("APP", "Tabs", kTabsAlways);
    // A stored 0 or negative number becomes 1, so tabs is at least one window.
    if (s.tabs < 1) s.tabs = kTabsAlways;
    s.trayIcon = p.GetInt("APP", "Tray Icon", 0) != 0;
    s.reload = p.GetInt("Options", "Reload", 0) != 0;
    return s;
}

void WriteFrameSettings(plat::Profile& p, const EditorFrameSettings& s) {
    // Declared before the writes so that it lives through all four of them.
    plat::Profile::Batch batch(p);
    const std::string def = DefaultSection();
    p.WriteInt("APP", "Tray Icon", s.trayIcon ? 1 : 0);
    p.WriteInt(def, "image buttons", s.imageButtons ? 1 : 0);
    p.WriteInt(def, "edit buttons", s.editButtons ? 1 : 0);
    p.WriteInt(def, "buttons", s.buttons ? 1 : 0);
}

void WriteTabsSetting(plat::Profile& p, int tabs) { p.WriteInt("APP", "Tabs", tabs); }

std::optional<app::WindowPlacement> ReadEditorPlacement(const plat::Profile& p) {
    return app::ReadWindowPlacement(p, app::kPlacementSection, app::kPlacementKey);
}

void WriteEditorPlacement(plat::Profile& p, const app::WindowPlacement& placement) {
    app::WriteWindowPlacement(p, app::kPlacementSection, app::kPlacementKey, placement);
}

}  // namespace orv::textavo
