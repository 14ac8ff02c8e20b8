// Every key of the frame's accelerator table, pressed on the display with xdotool, reaches the
// command the table names (F10 included, which GTK would otherwise give to the menu bar).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/uiaction.h>

#include "app/MainFrame.h"
#include "app/PlaceholderViewer.h"
#include "app/core/AppContext.h"
#include "app/core/MainMenu.h"
#include "common/Process.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

using namespace orv::app;

namespace {

void Pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

// The key as xdotool names it.
std::string XdoKey(const KeyChord& k) {
    std::string s;
    if (k.mods & KeyChord::kCtrl) s += "ctrl+";
    if (k.mods & KeyChord::kShift) s += "shift+";
    if (k.mods & KeyChord::kAlt) s += "alt+";
    if (k.key >= kKeyF1 && k.key < kKeyF1 + 12) return s + "F" + std::to_string(k.key - kKeyF1 + 1);
    switch (k.key) {
    case kKeyDelete: return s + "Delete";
    case kKeyLeft: return s + "Left";
    case kKeyRight: return s + "Right";
    case kKeyEnter: return s + "Return";
    case kKeyPadAdd: return s + "KP_Add";
    case kKeyPadSubtract: return s + "KP_Subtract";
    case kKeyPadMultiply: return s + "KP_Multiply";
    case '=': return s + "equal";
    case '-': return s + "minus";
    default: return s + static_cast<char>(std::tolower(k.key));
    }
}

}  // namespace

TEST(FrameKeys, EveryKeyOfTheTableReachesItsCommand) {
    if (!orv::test::HaveTool("/usr/bin/xdotool")) ORV_SKIP_MISSING() << "xdotool missing";
    orv::test::ScratchDir scratch;
    orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (scratch / "config").string()};
    plat::Profile profile{scratch / "p.ini"};
    AppContext ctx{profile, scratch.Path()};
    InstallPlaceholderViews(ctx.viewers);
    auto* frame = new CMainFrame(ctx);
    std::vector<int> got;
    // The commands are recorded and go no further (Exit would end the frame).
    frame->onCommand = [&](int command) {
        got.push_back(command);
        return true;
    };
    // No pane takes the keys: the viewer area has the focus.
    for (const char* pane : {kPaneTree, kPaneList1, kPaneList2}) frame->Aui().GetPane(pane).Hide();
    frame->Aui().Update();
    frame->Show();
    frame->Raise();
    Pump();
    frame->GetClientWindow()->SetFocus();
    Pump();
    if (!wxWindow::FindFocus() || wxGetTopLevelParent(wxWindow::FindFocus()) != frame) {
        frame->Destroy();
        ORV_SKIP_MISSING() << "no keyboard focus on this display";
    }
    for (const AccelEntry& a : FrameAccelerators()) {
        got.clear();
        const std::string key = XdoKey(a.key);
        ASSERT_EQ(orv::RunProcess({"/usr/bin/xdotool", "key", "--clearmodifiers", key}), 0) << key;
        Pump();
        ASSERT_FALSE(got.empty()) << key << " reached no command (expected " << a.command << ")";
        for (int c : got) EXPECT_EQ(c, a.command) << key;
    }
    frame->Destroy();
    Pump();
}
