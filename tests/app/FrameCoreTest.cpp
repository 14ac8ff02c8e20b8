// The frame's saved state, bars, tray icon model, private messages, viewer kinds and
// temporary-file clean-up, without a display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/core/FrameBars.h"
#include "app/core/FrameMessages.h"
#include "app/core/FramePersistence.h"
#include "app/core/ProcessDefaults.h"
#include "app/core/TempFiles.h"
#include "app/core/TrayIconModel.h"
#include "app/core/UxTheme.h"
#include "app/core/Viewers.h"
#include "common/GeneralOptions.h"
#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

using namespace orv::app;
namespace fs = std::filesystem;

// The text is ten comma-separated integers. The second is showCmd, the sixth is maxY (-31 here),
// and the last four are the normal rectangle as left, top, right, bottom. Formatting the parsed
// value must give back the same characters, while blanks around a number are accepted on reading
// only.
TEST(Placement, TextNeedsExactlyTenNumbers) {
    auto p = ParsePlacementText("0,1,-1,-1,-8,-31,10,20,810,620");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->showCmd, 1u);
    EXPECT_EQ(p->maxY, -31);
    EXPECT_EQ(p->normal, (Rect{10, 20, 810, 620}));
    EXPECT_EQ(FormatPlacementText(*p), "0,1,-1,-1,-8,-31,10,20,810,620");
    EXPECT_TRUE(ParsePlacementText(" 0, 1,0,0,0,0,1,2,3,4 "));
    // Each text breaks one rule: nothing at all, nine numbers, eleven numbers, a letter, an empty
    // field between commas, a negative first number, a value too large for 32 bits, and a number
    // with a letter stuck to its end. One bad field rejects the whole text, so a caller never gets
    // a half-filled placement.
    for (const char* bad : {"", "0,1,-1,-1,-8,-31,10,20,810", "0,1,-1,-1,-8,-31,10,20,810,620,5",
                            "0,1,a,-1,-8,-31,10,20,810,620", "0,1,,-1,-8,-31,10,20,810,620", "-1,1,0,0,0,0,0,0,0,0",
                            "0,1,0,0,0,0,0,0,0,99999999999", "0,1,0,0,0,0,0,0,0,5x"})
        EXPECT_FALSE(ParsePlacementText(bad)) << bad;

    // An empty profile must read as no placement rather than as zeros. After the write, the
    // comparison is between two optionals, so a failed read counts as a mismatch too.
    plat::Profile prof;
    EXPECT_FALSE(ReadWindowPlacement(prof, kPlacementSection, kPlacementKey));
    WriteWindowPlacement(prof, kPlacementSection, kPlacementKey, *p);
    EXPECT_EQ(ReadWindowPlacement(prof, kPlacementSection, kPlacementKey), p);
}

// The two displays lie side by side and differ in height, so the rows show which display's edges
// are used. A rectangle that lies off screen keeps its size and is pushed to the nearest edges:
// the 800 by 600 one at 9000,9000 ends at the second display's corner 3200,1080 and so starts at
// 2400,480. One with no width or a negative size gives no result at all.
TEST(Placement, RectangleIsBroughtBackOnADisplay) {
    const std::vector<Rect> displays{{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};
    struct Row {
        const char* name;
        Rect in;
        std::optional<Rect> out;
    } rows[] = {
        {"inside stays", {10, 20, 810, 620}, Rect{10, 20, 810, 620}},
        {"on the second display stays", {1500, 100, 2000, 600}, Rect{1500, 100, 2000, 600}},
        {"far off screen comes back", {9000, 9000, 9800, 9600}, Rect{2400, 480, 3200, 1080}},
        {"negative comes back", {-5000, -300, -4000, 200}, Rect{0, 0, 1000, 500}},
        {"too big shrinks onto the display it covers most", {0, 0, 5000, 5000}, Rect{1280, 0, 3200, 1080}},
        {"empty", {10, 10, 10, 500}, std::nullopt},
        {"inverted", {500, 500, 100, 100}, std::nullopt},
    };
    // In the "too big" row the rectangle covers 1280 x 1024 = 1310720 pixels of the first display
    // and 1920 x 1080 = 2073600 of the second, so it shrinks to the whole of the second.
    for (const Row& r : rows) EXPECT_EQ(FitRectToDisplays(r.in, displays), r.out) << r.name;
    // With no display to fit onto there is no answer, even for a valid rectangle, so callers must
    // handle the empty optional.
    EXPECT_FALSE(FitRectToDisplays({0, 0, 10, 10}, {}));
}

// The three arguments are whether list pane 2 is shown, then the lock of pane 1 and of pane 2. The
// stored number names a single locked pane, 1 or 2, or 0 for none, so both locks together still
// store 1. With pane 2 hidden the answer is 0 even if pane 1 is locked.
TEST(Placement, LockValue) {
    EXPECT_EQ(ComputeLockValue(true, true, true), 1) << "pane 1 wins";
    EXPECT_EQ(ComputeLockValue(true, false, true), 2);
    EXPECT_EQ(ComputeLockValue(true, false, false), 0);
    EXPECT_EQ(ComputeLockValue(false, true, true), 0) << "list pane 2 hidden";
    plat::Profile p;
    WriteListPaneSettings(p, true, false, true);
    // The fallback of -1 is a value the writer does not produce here, so a key that was not
    // written cannot pass for a stored one. Locks false and true with both panes shown give 2, as
    // in the second case above.
    EXPECT_EQ(p.GetInt("Default", "Lock", -1), 2);
    EXPECT_EQ(p.GetInt("Default", "2 file panels", -1), 1);
}

TEST(DockLayout, OnlyKnownPanesEachOnce) {
    // The comparator std::less<> lets the set be searched with other string types without building
    // a std::string for each lookup. The set holds the only pane names that a layout may mention.
    const std::set<std::string, std::less<>> known(std::begin(kDockPaneNames), std::end(kDockPaneNames));
    // A layout is a "layout2" header followed by parts that each end in '|': one per pane, with
    // its fields split by ';', and then dock_size entries. Captions may contain spaces, and the
    // dock_size part must not be taken for a pane.
    const std::string good =
        "layout2|name=tree;caption=All Folders;state=2044;dir=4;layer=0;row=0;pos=0;prop=100000;bestw=250;besth=400|"
        "name=list1;caption=File List;state=2044;dir=4;layer=0;row=0;pos=1;prop=100000|dock_size(4,0,0)=252|";
    EXPECT_TRUE(CheckDockLayoutText(good, known));
    EXPECT_FALSE(CheckDockLayoutText("", known));
    EXPECT_FALSE(CheckDockLayoutText("layout2|", known)) << "no pane at all";
    // From here each text has one thing wrong: another header version, a pane name outside the
    // known set, the same pane twice, a last part without its closing '|', and a part that is
    // neither a pane nor a dock size.
    EXPECT_FALSE(CheckDockLayoutText("layout1|name=tree;dir=4|", known));
    EXPECT_FALSE(CheckDockLayoutText("layout2|name=ghost;dir=4|", known));
    EXPECT_FALSE(CheckDockLayoutText("layout2|name=tree;dir=4|name=tree;dir=2|", known));
    EXPECT_FALSE(CheckDockLayoutText("layout2|name=tree;dir=4", known)) << "cut off";
    EXPECT_FALSE(CheckDockLayoutText("layout2|garbage|", known));
}

// PlanClose only returns the list of steps, so the order of a close can be compared without a
// window. With a tray icon and no request to exit, the close turns into hiding, and none of the
// saving or destroying steps are planned.
TEST(ClosePlan, Order) {
    using S = CloseStep;
    // The same inputs object is used to the end of the test and flags are added but not reset, so
    // each block below also carries the settings of those before it. Moving a block changes what
    // it checks.
    CloseInputs in;
    in.trayIcon = true;
    EXPECT_EQ(PlanClose(in), std::vector<S>{S::HideToTray});
    in.exitRequested = true;
    auto full = PlanClose(in);
    // The order matters as much as the set: everything that is saved comes before the clean-up and
    // before the windows are destroyed, and the temporary files go last, after the frame that may
    // have used them.
    std::vector<S> expected{S::SetFrameClosing, S::SaveWindowPlacement, S::SaveMarkedFiles,    S::RemoveContextToolBar,
                            S::SaveListRebars,  S::WriteLockAndPanels,  S::SaveDockState,      S::SaveTreeState,
                            S::SaveOptions,     S::CleanUpAtClose,      S::DestroyToolWindows, S::DestroyFrame,
                            S::DeleteTempFiles};
    EXPECT_EQ(full, expected);

    in.minimized = true;
    in.maximizeEditor = true;
    in.backgroundWorkPending = true;
    auto p = PlanClose(in);
    // Counting a step instead of comparing the whole plan keeps these checks independent of where
    // the remaining steps stand. A count of 1 for SaveOptions also shows that the step is neither
    // lost nor doubled when its neighbours drop out.
    EXPECT_EQ(std::count(p.begin(), p.end(), S::SaveWindowPlacement), 0) << "minimised keeps the old placement";
    EXPECT_EQ(std::count(p.begin(), p.end(), S::SaveDockState), 0) << "Maximize Editor keeps DockBars";
    EXPECT_EQ(std::count(p.begin(), p.end(), S::WriteLockAndPanels), 0);
    EXPECT_EQ(std::count(p.begin(), p.end(), S::SaveOptions), 1);
    // Index 1 is the place straight after SetFrameClosing in the full plan, so pending work is
    // waited for before anything is saved.
    EXPECT_EQ(p[1], S::WaitForBackgroundWork);

    in.folderMode = 99;
    p = PlanClose(in);
    EXPECT_EQ(std::count(p.begin(), p.end(), S::SaveOptions), 0) << "single-file start saves no options";
    EXPECT_EQ(p.back(), S::DeleteTempFiles) << "temporary files go even then";

    // A wait window blocks the close completely and gives an empty plan, despite the exit request
    // that is still set. An active print preview ranks higher still: with both flags on, the plan
    // is the single step that closes the preview.
    in.waitWindowShown = true;
    EXPECT_TRUE(PlanClose(in).empty());
    in.printPreviewActive = true;
    EXPECT_EQ(PlanClose(in), std::vector<S>{S::ClosePrintPreview});
}

// Values are put into each of the four sources that SaveOptions merges, then checked twice: first
// as raw keys in the profile, which pins the section and key names, then through the loaders. A
// key renamed on both sides would pass the second check but not the first.
TEST(SaveOptions, WritesWhatTheLoaderReadsBack) {
    res::RegisterStringTable(OrvixStringTable());
    plat::Profile p;
    FrameOptionValues f;
    f.folderMode = 2;
    f.previewBar = 0;
    ProcessDefaults d;
    d.findFileName = "*.png";
    d.findFlags = 8;
    orv::AppSharedState s;
    s.printTab = 8;
    s.view.textLogFont.faceName = "Mono";
    orv::GeneralOptions o;
    o.speed = 3;
    o.download.rename = "%f-%n";
    o.raw.quality = 2;
    SaveOptions(p, f, d, s, o);
    EXPECT_EQ(p.GetInt("Frame", "folder mode", -1), 2);
    EXPECT_EQ(p.GetInt("Default", "previewbar", -1), 0);
    EXPECT_EQ(p.GetString("Default", "file name"), "*.png");
    EXPECT_EQ(p.GetInt("Default", "search flag", -1), 8);
    EXPECT_EQ(p.GetInt("Default", "print tab", -1), 8);
    EXPECT_EQ(p.GetString("Default", "Text font name"), "Mono");
    // Nothing above sets this colour, so the check covers a default that is written out even when
    // the user left it alone.
    EXPECT_EQ(p.GetInt("Default", "background color", -1), 0xFFFFFF);
    EXPECT_EQ(p.GetString("Download", "Rename"), "%f-%n");
    EXPECT_EQ(p.GetInt("Raw", "Quality", -1), 2);

    // The loaders fill fresh objects, so a value can only arrive here by way of the profile and
    // not be left over from the objects that were saved.
    orv::AppSharedState back;
    orv::GeneralOptions backOptions;
    orv::LoadGeneralOptions(p, orv::FixedDisplayInfo(), back, backOptions);
    EXPECT_EQ(backOptions.speed, 3);
    EXPECT_EQ(back.printTab, 8);
    EXPECT_EQ(backOptions.download.rename, "%f-%n");
    EXPECT_EQ(InitProcessDefaults(p, {}, 0, "/").findFileName, "*.png");
}

// Every option of the stored list, each set to a value of its own, survives a save at close and a
// fresh load: nothing the close writes afterwards overwrites it, and no type loses it on the way.
TEST(SaveOptions, EveryStoredOptionRoundTrips) {
    res::RegisterStringTable(OrvixStringTable());
    orv::test::ScratchDir home;
    // HOME and XDG_CONFIG_HOME point into the scratch folder for the length of the test, so that
    // the real user's folders and settings have no part in the result.
    orv::test::ScopedEnv homeEnv("HOME", home.Path().native());
    orv::test::ScopedEnv config("XDG_CONFIG_HOME", (home / "cfg").native());
    orv::AppSharedState s;
    orv::GeneralOptions o;
    int n = 0;
    // The visitor gets each field by reference with its real type, and the counter gives the
    // fields different values, such as 101 for the first if it is a number or "text 1" if it is a
    // string. A bool would become true, whatever the count. A field type that takes neither a
    // number, a path nor a string, such as a scoped enum, fails to compile here, so a new kind of
    // option needs its own branch.
    orv::ForEachStoredOption(s, o, [&](const char*, const char*, auto& field, const auto&) {
        using Field = std::remove_reference_t<decltype(field)>;
        ++n;
        if constexpr (std::is_integral_v<Field>) {
            field = static_cast<Field>(100 + n);
        } else if constexpr (std::is_same_v<Field, fs::path>) {
            // Folder options get absolute paths below the scratch home. The space in the name also
            // checks that a path with blanks survives the profile.
            field = home / ("folder " + std::to_string(n));
        } else {
            field = "text " + std::to_string(n);
        }
    });
    plat::Profile p;
    // The frame values and process defaults are left at their initial state on purpose. They are
    // written to the same profile, so a key of theirs that clashed with a stored option would show
    // up as a difference below.
    SaveOptions(p, FrameOptionValues{}, ProcessDefaults{}, s, o);

    orv::AppSharedState backState;
    orv::GeneralOptions backOptions;
    orv::LoadGeneralOptions(p, orv::FixedDisplayInfo(), backState, backOptions);
    std::vector<std::string> written, read;
    // This builds a visitor that turns each option into a line like "Section/key=value". The
    // visitor keeps a reference to the vector passed in, so that vector must outlive the visit.
    auto collect = [](std::vector<std::string>& out) {
        return [&out](const char* section, const char* key, const auto& field, const auto&) {
            using Field = std::decay_t<decltype(field)>;
            // A null section stands for "Default". Building a std::string from a null pointer is
            // not allowed, so the test has to come before the conversion.
            std::string text = std::string(section ? section : "Default") + "/" + key + "=";
            if constexpr (std::is_integral_v<Field>) {
                text += std::to_string(field);
            } else if constexpr (std::is_same_v<Field, fs::path>) {
                text += field.string();
            } else {
                text += field;
            }
            out.push_back(text);
        };
    };
    // Both sides are walked through const references, and the two walks visit the options in the
    // same order, so the vectors can be compared element by element. Because each line holds its
    // section and key, a failure names the option that was lost.
    orv::ForEachStoredOption(std::as_const(s), std::as_const(o), collect(written));
    orv::ForEachStoredOption(std::as_const(backState), std::as_const(backOptions), collect(read));
    EXPECT_EQ(read, written);
}

// The button counts include separators. An unknown kind such as 12345 must still give a usable
// bar, with three entries just as for the archive kind, rather than an empty one.
TEST(Bars, ContextToolBarTablesAndDecision) {
    EXPECT_EQ(ContextToolBarButtons(kContextImage).size(), 21u);
    EXPECT_EQ(ContextToolBarButtons(kContextText).size(), 20u);
    auto media = ContextToolBarButtons(kContextMedia);
    EXPECT_EQ(media.size(), 21u);
    EXPECT_EQ(media[14].style, ButtonStyle::Separator);
    EXPECT_EQ(media[15].command, 41063);
    EXPECT_EQ(ContextToolBarButtons(kContextArchive).size(), 3u);
    EXPECT_EQ(ContextToolBarButtons(12345).size(), 3u);
    EXPECT_EQ(ContextToolBarButtons(kContextImage)[15].style, ButtonStyle::Check);

    // For five buttons the widths work out at 70, 50 and 30 for each button as the second argument
    // goes from 0 to 2.
    EXPECT_EQ(IdealBandWidth(5, 0), 350);
    EXPECT_EQ(IdealBandWidth(5, 1), 250);
    EXPECT_EQ(IdealBandWidth(5, 2), 150);
    EXPECT_EQ(NavigationButtons().size(), 5u);
    // Index 7 is the last one inside the template menu and 8 the first one past it, so the pair
    // fixes the upper limit.
    EXPECT_TRUE(IsTemplateMenuIndex(7));
    EXPECT_FALSE(IsTemplateMenuIndex(8));

    // The decision takes two calls: Request says whether a bar has to be made, and Built or Failed
    // reports how it went. Kind 0 means no bar, so asking for it on a fresh state changes nothing.
    // Leaving the image kind also asks for the image tool windows to be destroyed, since they
    // belong to that kind.
    ContextToolBarState st;
    EXPECT_FALSE(st.Request(0).rebuild);
    EXPECT_TRUE(st.Request(kContextImage).rebuild);
    st.Built(kContextImage);
    EXPECT_FALSE(st.Request(kContextImage).rebuild) << "same kind twice: nothing";
    auto leave = st.Request(kContextText);
    EXPECT_TRUE(leave.rebuild);
    EXPECT_TRUE(leave.destroyImageToolWindows);
    // Taking the bar away with kind 0 must not wipe the memory of the kind before it, which is why
    // lastKind still says image.
    st.Built(0);
    EXPECT_EQ(st.lastKind(), kContextImage);
    // A bar that could not be made must not block the next request for its kind.
    st.Failed();
    EXPECT_EQ(st.kind(), 0);
    st.Built(kContextText);
    st.Failed();
    // Failed puts the kind back to 0, so the same kind counts as new and is tried again. Going to
    // the image kind from there is no departure from it, so no tool windows are destroyed.
    EXPECT_TRUE(st.Request(kContextText).rebuild);
    EXPECT_FALSE(st.Request(kContextImage).destroyImageToolWindows);
}

// PlanSetIcon picks the operation from whether an icon is shown, and Finished must then report the
// outcome, because that is what the next plan relies on. Skipping it would lead to a second Add or
// to a Modify without an icon. After a failed Modify the model assumes the icon is gone, so the
// next plan is Add and not Modify.
TEST(TrayIcon, AddModifyDeleteAndMouse) {
    TrayIconModel m;
    EXPECT_EQ(m.PlanSetIcon(false), TrayOperation::None) << "removing nothing calls nothing";
    EXPECT_EQ(m.PlanSetIcon(true, "Orvella"), TrayOperation::Add);
    m.Finished(TrayOperation::Add, true);
    EXPECT_EQ(m.PlanSetIcon(true), TrayOperation::Modify);
    m.Finished(TrayOperation::Modify, false);
    EXPECT_FALSE(m.shown()) << "a failed call leaves no icon";
    EXPECT_EQ(m.PlanSetIcon(true), TrayOperation::Add);
    m.Finished(TrayOperation::Add, true);
    EXPECT_EQ(m.PlanSetIcon(false), TrayOperation::Delete);
    m.Finished(TrayOperation::Delete, true);
    EXPECT_FALSE(m.shown());

    // The text is 126 letters and two characters of two bytes each, 130 bytes in all. A cut after
    // 127 bytes would keep half of the first "é", so the cut moves back to 126 and the tip stays
    // valid UTF-8.
    std::string longTip = std::string(126, 'a') + "\xC3\xA9\xC3\xA9";
    m.PlanSetIcon(true, longTip);
    EXPECT_EQ(m.tip(), std::string(126, 'a')) << "cut before a split character";

    // One click sends both a press and a release, and only one of them may act: the menu opens on
    // the right button's release and the press is ignored. Notifications for another icon id are
    // ignored whatever the mouse did.
    EXPECT_EQ(TrayIconModel::OnTrayNotification(kTrayIconId, TrayMouse::RightUp), TrayReaction::ShowMenu);
    EXPECT_EQ(TrayIconModel::OnTrayNotification(kTrayIconId, TrayMouse::LeftDoubleClick), TrayReaction::Restore);
    EXPECT_EQ(TrayIconModel::OnTrayNotification(kTrayIconId, TrayMouse::LeftUp), TrayReaction::Ignore);
    EXPECT_EQ(TrayIconModel::OnTrayNotification(kTrayIconId, TrayMouse::RightDown), TrayReaction::Ignore);
    EXPECT_EQ(TrayIconModel::OnTrayNotification(901, TrayMouse::RightUp), TrayReaction::Ignore);
}

// There is no theme library behind this class, so IsLoaded is false, yet calls still return
// defined results. The last argument decides the result: 5 gives 0, while kWindowsVersionClass
// gives the failure code. The final call has no result to check; it passes by returning from a
// null window.
TEST(UxTheme, AnswersNone) {
    CUxTheme t;
    EXPECT_FALSE(t.IsLoaded());
    EXPECT_EQ(t.SetWindowTheme(nullptr, u"explorer", {}, 5), 0);
    EXPECT_EQ(t.SetWindowTheme(nullptr, u"explorer", {}, kWindowsVersionClass), kUxThemeFail);
    ApplyExplorerLook(nullptr);
}

namespace {

// Counts payloads alive, so a test can see that every message released its payload.
int g_alive = 0;
// The count goes down in the destructor, which runs through the base class pointer that messages
// hold. Moving a unique_ptr leaves the count alone, so it shows payloads and not owners. The
// counter is a plain int, so payloads must be made and released on one thread.
struct Tracked : orv::MessagePayload {
    Tracked() { ++g_alive; }
    ~Tracked() override { --g_alive; }
};

// Each row starts with a letter for the method that made it, so one vector shows the kind, the
// content and the order of the calls. A folder payload is kept, not logged, and lives until the
// view goes or another folder replaces it.
struct FakeFtpView : IFtpView {
    std::vector<std::string> rows;
    std::unique_ptr<orv::MessagePayload> folders;
    void AddReceiveRow(const std::string& c, const std::string& l) override { rows.push_back("R " + c + " " + l); }
    void AddSendRow(const std::string& c, const std::string& l) override { rows.push_back("S " + c + " " + l); }
    void AddConnectedRow(const FtpConnectionInfo& c) override { rows.push_back("C " + c.host); }
    void AddConnectingRow(const FtpConnectionInfo& c) override { rows.push_back("A " + c.host); }
    void AddConnectFailRow(const FtpConnectionInfo& c) override { rows.push_back("F " + c.host); }
    void AddDisconnectedRow(const FtpConnectionInfo& c) override { rows.push_back("D " + c.host); }
    void ShowFolder(uint64_t, std::unique_ptr<orv::MessagePayload> f) override { folders = std::move(f); }
};

// Calls that change the tree are logged as text in order. A folder list is not logged but taken
// over, so a test checks the list member for it. The methods with a result report success, so only
// the paths where the tree agrees are followed here.
struct FakeFtpTree : IFtpTree {
    std::vector<std::string> calls;
    std::unique_ptr<orv::MessagePayload> list;
    void SetItemText(FtpTreeItem i, const std::string& t) override {
        calls.push_back("text " + std::to_string(i) + " " + t);
    }
    void SelectParent(FtpTreeItem i) override { calls.push_back("parent " + std::to_string(i)); }
    // The site is the item plus 1000, so the log shows which of the two ids the router passed on:
    // item 7 belongs to site 1007.
    FtpTreeItem GetSiteItem(FtpTreeItem i) const override { return i + 1000; }
    bool ConnectSite(FtpTreeItem s, const std::string& p) override {
        calls.push_back("connect " + std::to_string(s) + " " + p);
        return true;
    }
    bool SetSiteText(FtpTreeItem s, const std::string& t) override {
        calls.push_back("site " + std::to_string(s) + " " + t);
        return true;
    }
    bool SetSiteFolder(FtpTreeItem s, const std::string& t) override {
        calls.push_back("folder " + std::to_string(s) + " " + t);
        return true;
    }
    bool TakeFolderList(FtpTreeItem, std::unique_ptr<orv::MessagePayload> l) override {
        list = std::move(l);
        return true;
    }
    void MarkReconnected(FtpTreeItem s) override { calls.push_back("reconnected " + std::to_string(s)); }
    void Notify(uint64_t, int64_t) override { calls.push_back("notify"); }
};

// Neither pointer is owned and both start as null, so a test can offer a tree pane that has no FTP
// tree or no view to write to. What they point at must outlive the router's calls.
struct FakeTree : ITreePane {
    FakeFtpTree* ftp = nullptr;
    FakeFtpView* target = nullptr;
    int Mode() const override { return 2; }
    void SetTreeMode(int, int) override {}
    IFolderTree* FolderTree() override { return nullptr; }
    IFtpTree* FtpTree() override { return ftp; }
    IFtpView* FtpTargetView() override { return target; }
};

// Only the date range call leaves a trace. The rest does nothing and reports an empty, unlocked
// list with no pending work.
struct FakeList : IListPane {
    int ranges = 0;
    int HasListItems() const override { return 0; }
    bool IsLocked() const override { return false; }
    void LockList() override {}
    void Refresh() override {}
    void SaveRebarState() override {}
    void SelectDateRange(std::time_t, std::time_t) override { ++ranges; }
    void ShowCurrentFolder() override {}
    void StartSlideshow() override {}
    void StepFile(const std::string&, int) override {}
    int PendingOperations() const override { return 0; }
};

// The frame has no tree pane and no registered view until a test sets them, while both list panes
// are present and visible from the start.
struct FakeFrame : FrameTargets {
    FakeTree* tree = nullptr;
    FakeList lists[2];
    bool visible[2] = {true, true};
    FakeFtpView* registered = nullptr;
    bool ftpStatus = true;
    std::vector<std::string> calls;
    orv::AppSharedState state;
    ITreePane* TreePane() override { return tree; }
    // Pane numbers start at 1 and the array at 0. Only 1 and 2 are valid, because any other number
    // would read outside the array.
    IListPane* ListPane(int n) override { return &lists[n - 1]; }
    bool IsListPaneVisible(int n) const override { return visible[n - 1]; }
    IFtpView* RegisteredFtpView() override { return registered; }
    bool FtpStatusWindowOn() const override { return ftpStatus; }
    void SetStatusPaneText(int pane, const std::string& t) override {
        calls.push_back("status " + std::to_string(pane) + " " + t);
    }
    void OpenFileInViewer(const std::string& p, const std::string& d, uint16_t mode, uint32_t code) override {
        calls.push_back("viewer " + p + " " + d + " " + std::to_string(mode) + " " + std::to_string(code));
    }
    // Logging the path from the shared state shows that the router stored it there before making
    // this call, which itself takes no path.
    void OpenCurrentFile() override { calls.push_back("current " + state.scratchPath.string()); }
    orv::AppSharedState& SharedState() override { return state; }
};

// The payload comes before the two numbers here, unlike in PostedMessage, because most messages
// carry a payload and few need the numbers.
orv::PostedMessage Msg(orv::MessageId id, std::unique_ptr<orv::MessagePayload> p = nullptr, uint64_t w = 0,
                       int64_t l = 0) {
    return orv::PostedMessage{id, w, l, std::move(p)};
}

}  // namespace

// A request with an open mode and type code goes straight to the viewer with both of its paths.
// One that only names a local file takes the other way: its path is put into the shared state and
// the current file is opened. The result is 1 for a handled request and 0 for a message that came
// without one.
TEST(FrameMessages, OpenFileByModeAndCode) {
    FakeFrame frame;
    FrameMessageRouter router(frame);
    auto req = std::make_unique<OpenFileRequest>();
    req->localPath = "/tmp/dl/x.bin";
    req->displayPath = "/remote/x.bin";
    req->openMode = 4;
    req->typeCode = 29;
    EXPECT_EQ(router.Dispatch(Msg(WM_OV_OPEN_FILE, std::move(req))), 1);
    auto plain = std::make_unique<OpenFileRequest>();
    plain->localPath = "/tmp/a.png";
    router.Dispatch(Msg(WM_OV_OPEN_FILE, std::move(plain)));
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"viewer /tmp/dl/x.bin /remote/x.bin 4 29", "current /tmp/a.png"}));
    EXPECT_EQ(router.Dispatch(Msg(WM_OV_OPEN_FILE)), 0) << "no request, nothing opened";
}

TEST(FrameMessages, PayloadsAreReleasedWhenTheTargetIsMissing) {
    FakeFrame frame;  // no tree pane, no FTP view
    FrameMessageRouter router(frame);
    g_alive = 0;
    // Tracked is none of the record types the handlers read, so the loop covers a payload of the
    // wrong type as well as a missing target. The last id is a bare number and not one of the
    // named messages, which checks that an unknown message releases its payload too.
    for (orv::MessageId id : {WM_OV_FTP_TREE_SET_ITEM, WM_OV_FTP_TREE_PATH, WM_OV_FTP_FORWARD, WM_OV_FTP_SET_SITE_TEXT,
                              WM_OV_FTP_SET_SITE_FOLDER, WM_OV_FTP_TRANSFER_DONE, WM_OV_FREE_BLOCK, WM_OV_FTP_REPLY,
                              WM_OV_FTP_COMMAND, WM_OV_FTP_CONNECTION_INFO, WM_OV_FTP_LOG_DATA, WM_OV_FTP_PASV_ADDRESS,
                              WM_OV_COLOR_PICKED, WM_OV_LIST_DATE_SPAN, 0x7777u}) {
        router.Dispatch(Msg(id, std::make_unique<Tracked>()));
        EXPECT_EQ(g_alive, 0) << std::hex << id;
    }
    // A transfer record that carries its own folder list releases both.
    auto done = std::make_unique<FtpTransferDone>();
    done->folderList = std::make_unique<Tracked>();
    // Without a tree nobody can take the folder list, so the record and the list inside it must
    // both go. Selecting a parent, by contrast, reports 1 even though there is no tree pane to act
    // on.
    EXPECT_EQ(router.Dispatch(Msg(WM_OV_FTP_TRANSFER_DONE, std::move(done), 0, 1)), 0);
    EXPECT_EQ(g_alive, 0);
    EXPECT_EQ(router.Dispatch(Msg(WM_OV_FTP_TREE_SELECT_PARENT, nullptr, 5)), 1);
}

// Both a target view and a registered view are present, so the checks can tell them apart: log
// rows must reach the tree pane's target view, while a forwarded folder goes to the registered
// one.
TEST(FrameMessages, FtpRoutingWithTargets) {
    FakeFrame frame;
    FakeTree tree;
    FakeFtpTree ftp;
    FakeFtpView view, registered;
    tree.ftp = &ftp;
    tree.target = &view;
    frame.tree = &tree;
    frame.registered = &registered;
    FrameMessageRouter router(frame);

    auto text = std::make_unique<FtpItemText>();
    text->item = 7;
    text->text = "new name";
    router.Dispatch(Msg(WM_OV_FTP_TREE_SET_ITEM, std::move(text)));
    auto path = std::make_unique<FtpItemText>();
    path->item = 7;
    path->text = "/pub";
    router.Dispatch(Msg(WM_OV_FTP_TREE_PATH, std::move(path)));
    auto folder = std::make_unique<FtpItemText>();
    folder->item = 1007;
    folder->text = "/home";
    router.Dispatch(Msg(WM_OV_FTP_SET_SITE_FOLDER, std::move(folder)));
    auto done = std::make_unique<FtpTransferDone>();
    done->siteItem = 1007;
    done->folderList = std::make_unique<Tracked>();
    router.Dispatch(Msg(WM_OV_FTP_TRANSFER_DONE, std::move(done), 0, 1));
    // The path message names item 7, and the router looks up its site, 1007, before connecting.
    // The folder and transfer messages already carry the site, so a second lookup would show as
    // 2007. The finished transfer connects the site with an empty path first and marks it
    // reconnected after that.
    EXPECT_EQ(ftp.calls, (std::vector<std::string>{"text 7 new name", "connect 1007 /pub", "folder 1007 /home",
                                                   "connect 1007 ", "reconnected 1007"}));
    EXPECT_TRUE(ftp.list);

    router.Dispatch(Msg(WM_OV_FTP_FORWARD, std::make_unique<Tracked>(), 1));
    EXPECT_TRUE(registered.folders) << "the registered view takes the chain";

    // The password line is sent unmasked and must come out as "PASS ****" in the row. The masking
    // therefore happens on the way to the view, and the view never gets the real text.
    auto cmd = std::make_unique<FtpTextPair>();
    cmd->code = "PASS";
    cmd->line = "PASS hunter2";
    router.Dispatch(Msg(WM_OV_FTP_COMMAND, std::move(cmd)));
    auto reply = std::make_unique<FtpTextPair>();
    reply->code = "230";
    reply->line = "230 Logged in";
    router.Dispatch(Msg(WM_OV_FTP_REPLY, std::move(reply)));
    auto conn = std::make_unique<FtpConnectionPayload>();
    conn->connection.host = "example.net";
    router.Dispatch(Msg(WM_OV_FTP_CONNECTING, std::move(conn)));
    EXPECT_EQ(view.rows, (std::vector<std::string>{"S PASS PASS ****", "R 230 230 Logged in", "A example.net"}));

    frame.ftpStatus = false;
    // The counter has to be reset, because two payloads from above are still alive in ftp.list and
    // registered.folders. They are released at the end of this test and take the count below zero,
    // so any test that reads g_alive has to set it first.
    g_alive = 0;
    router.Dispatch(Msg(WM_OV_FTP_REPLY, std::make_unique<Tracked>()));
    EXPECT_EQ(view.rows.size(), 3u) << "status window off: no row";
    EXPECT_EQ(g_alive, 0);
}

// The command word is matched as a whole and without regard to case, and it is kept as typed.
// Everything after it becomes four stars, so neither the length nor the number of words shows.
// PASSIVE only begins with the same letters and stays as it is.
TEST(FrameMessages, MaskingAndDateRangeAndCacheState) {
    EXPECT_EQ(MaskFtpCommandLine("PASS secret"), "PASS ****");
    EXPECT_EQ(MaskFtpCommandLine("pass secret words"), "pass ****");
    EXPECT_EQ(MaskFtpCommandLine("ACCT acc"), "ACCT ****");
    EXPECT_EQ(MaskFtpCommandLine("PASSIVE"), "PASSIVE");
    EXPECT_EQ(MaskFtpCommandLine("USER anna"), "USER anna");

    res::RegisterStringTable(OrvixStringTable());
    FakeFrame frame;
    FrameMessageRouter router(frame);
    // Pane 1 decides for both: while it is hidden, even the visible pane 2 gets no selection. Once
    // it is shown, one message reaches each visible pane once.
    frame.visible[0] = false;
    router.Dispatch(Msg(WM_OV_SELECT_DATE_RANGE, std::make_unique<DateRange>()));
    EXPECT_EQ(frame.lists[0].ranges + frame.lists[1].ranges, 0) << "pane 1 hidden, pane 2 visible: nothing";
    frame.visible[0] = true;
    router.Dispatch(Msg(WM_OV_SELECT_DATE_RANGE, std::make_unique<DateRange>()));
    EXPECT_EQ(frame.lists[0].ranges, 1);
    EXPECT_EQ(frame.lists[1].ranges, 1);
    // The number in the message picks the text for status pane 1: 1 shows "Cached" and 0 shows
    // "Fresh". No payload is needed.
    router.Dispatch(Msg(WM_OV_FTP_CACHE_STATE, nullptr, 1));
    router.Dispatch(Msg(WM_OV_FTP_CACHE_STATE, nullptr, 0));
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"status 1 Cached", "status 1 Fresh"}));
}

TEST(FrameMessages, FileOperationDoneReachesItsOwner) {
    FakeFrame frame;
    FrameMessageRouter router(frame);
    int delivered = 0;
    auto done = std::make_unique<FileOperationDone>();
    // The callback sits in the very record that is handed to it, so the delivery must keep the
    // callable alive while ownership of the record moves into the parameter. The record is
    // released when the callback returns.
    done->owner = [&](std::unique_ptr<FileOperationDone> p) { delivered += p ? 1 : 0; };
    router.Dispatch(Msg(WM_OV_FILE_OPERATION_DONE, std::move(done)));
    EXPECT_EQ(delivered, 1);
    // An owner that has gone leaves an empty callback, and calling that would fail, so the router
    // has to check it and just drop the record.
    router.Dispatch(Msg(WM_OV_FILE_OPERATION_DONE, std::make_unique<FileOperationDone>()));  // owner gone
}

TEST(Viewers, RegistryHasSevenPlaceholderKinds) {
    ViewerRegistry reg;
    // The entries stand in the order of ViewerKind, because the loop uses the enum's number as the
    // index. The menu index must equal that number too, so a kind added in the middle shifts all
    // that follow.
    const FrameKind frames[] = {FrameKind::Dock, FrameKind::Dock, FrameKind::Lang, FrameKind::Html,
                                FrameKind::Dock, FrameKind::Dock, FrameKind::Res};
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "a.txt", "x");
    for (int i = 0; i < kViewerKindCount; ++i) {
        auto kind = static_cast<ViewerKind>(i);
        EXPECT_EQ(reg[kind].frame, frames[i]);
        EXPECT_EQ(reg[kind].menuIndex, i);
        auto doc = reg[kind].makeDocument();
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->Kind(), kind);
        doc->openMode = kOpenArchiveCopy;
        doc->secondPath = "/x.zip";
        doc->typeCode = 12;
        EXPECT_TRUE(doc->Open(dir / "a.txt"));
        // This failed open comes after a good one, and the description below must still name
        // a.txt. A failure therefore leaves the document's earlier path in place.
        EXPECT_FALSE(doc->Open(dir / "missing"));
        EXPECT_TRUE(doc->HasOwner());
        EXPECT_EQ(doc->OwnerPath(), "/x.zip");
        // The cast is unchecked and holds only while the factory makes a PlaceholderDocument or a
        // class derived from it.
        auto text = static_cast<PlaceholderDocument&>(*doc).Describe();
        EXPECT_NE(text.find((dir / "a.txt").string()), std::string::npos);
        EXPECT_NE(text.find("Type code: 12"), std::string::npos);
    }
    // A subsystem replaces a kind's factory; the others stay.
    struct HexDoc : PlaceholderDocument {
        HexDoc() : PlaceholderDocument(ViewerKind::Hex) {}
        bool CanPrint() const override { return true; }
    };
    // Each call makes a new document, so the change applies to documents made from now on. The
    // image kind keeps its own factory and still cannot print.
    reg[ViewerKind::Hex].makeDocument = [] { return std::make_unique<HexDoc>(); };
    EXPECT_TRUE(reg[ViewerKind::Hex].makeDocument()->CanPrint());
    EXPECT_FALSE(reg[ViewerKind::Image].makeDocument()->CanPrint());
}

TEST(TempFiles, DeletesOnlyInsideTheRootWithoutFollowingLinks) {
    orv::test::ScratchDir root, outside;
    orv::test::WriteFile(outside / "keep.txt", "precious");
    fs::create_directory(outside / "dir");
    orv::test::WriteFile(outside / "dir" / "inner.txt", "precious");
    orv::test::WriteFile(root / "a.tmp", "x");
    fs::create_directory(root / "tree");
    orv::test::WriteFile(root / "tree" / "b.tmp", "x");
    // This link lies inside a tree that will be deleted as a whole. The deletion must remove the
    // link itself and not walk through it, or the files in the outside folder would be lost.
    fs::create_directory_symlink(outside.Path(), root / "tree" / "escape");
    fs::create_directory_symlink(outside.Path(), root / "link");
    fs::create_symlink(outside / "keep.txt", root / "filelink");

    TempFileList list(root.Path());
    list.Add(root / "a.tmp");
    list.Add(root / "tree");
    list.Add(root / "link" / "dir");  // reaches outside through a link: refused
    list.Add(root / "filelink");      // the link goes, its target stays
    list.Add(outside / "keep.txt");   // outside: refused
    list.Add(root / ".." / fs::path(outside.Path()).filename() / "keep.txt");  // climbs out: refused
    list.Add(root.Path());                                                     // the root itself: refused
    list.Add(root / "gone.tmp");                                               // already gone: fine
    // Eight paths were added. Four may go: a.tmp, the tree, the file link and the one that is
    // already gone. The other four are refused. The list is empty afterwards, so refused paths are
    // dropped as well and not tried again.
    EXPECT_EQ(list.DeleteAll(), 4u);
    EXPECT_TRUE(list.Paths().empty());
    EXPECT_FALSE(fs::exists(root / "a.tmp"));
    EXPECT_FALSE(fs::exists(root / "tree"));
    EXPECT_FALSE(fs::is_symlink(root / "filelink"));
    EXPECT_TRUE(fs::exists(root.Path()));
    EXPECT_EQ(orv::test::ReadFile(outside / "keep.txt"), "precious");
    EXPECT_EQ(orv::test::ReadFile(outside / "dir" / "inner.txt"), "precious");
}

#include "app/core/AppServices.h"
#include "app/core/ToolWindowPlacement.h"

// The x position comes from the frame's right edge: 1100 - 200 - 5 = 895. The child's edge of 1080
// would give 875. The Navigator sits at the bottom, 850 - 150 = 700, and the others start at the
// top, 50, plus 25 for the context bar while that is shown.
TEST(ToolWindows, PlacedAtTheRightEdge) {
    ToolWindowArea area;
    area.frameClient = {100, 50, 1100, 850};
    area.childClient = {120, 130, 1080, 830};
    EXPECT_EQ(PlaceToolWindow(ToolWindow::Navigator, area, 200, 150), (Point{895, 700}));
    EXPECT_EQ(PlaceToolWindow(ToolWindow::PhotoInfo, area, 200, 150), (Point{895, 75})) << "below the context bar";
    area.previewBar = false;
    EXPECT_EQ(PlaceToolWindow(ToolWindow::Darkroom, area, 200, 150), (Point{895, 50}));
    area.previewBar = true;
    area.childMaximized = true;
    EXPECT_EQ(PlaceToolWindow(ToolWindow::Darkroom, area, 200, 150), (Point{895, 130})) << "a maximised child: its top";
    // With a maximised child the vertical limits are the child's: this window ends at the child's
    // bottom, 830 - 150 = 680, just as the one before it starts at the child's top, 130.
    EXPECT_EQ(PlaceToolWindow(ToolWindow::ToolOptions, area, 200, 150), (Point{895, 680}));
}

TEST(AppServices, SaveAsChoicesAndPrinterObservers) {
    res::RegisterStringTable(OrvixStringTable());
    // The result alternates a label and its pattern, split by '|', with no '|' at the end. The
    // position of a pair is the index that SaveAsDefaultExtension takes.
    EXPECT_EQ(SaveAsWildcard(LoadResourceText(562)),
              "Word for Windows 6.0 (*.DOC)|*.doc|RTF files (*.RTF)|*.rtf|Text (*.TXT)|*.txt");
    EXPECT_STREQ(SaveAsDefaultExtension(0), ".rtf");
    EXPECT_STREQ(SaveAsDefaultExtension(2), ".txt");

    PrinterObservers obs;
    std::vector<int> order;
    // The id is declared before the first observer because that observer captures it by reference.
    // It gets its real value only when the second one is added, which must happen before the
    // broadcast.
    PrinterObservers::Id second = 0;
    obs.Add([&] {
        order.push_back(1);
        obs.Remove(second);  // a window that goes away while it is told
    });
    second = obs.Add([&] { order.push_back(2); });
    obs.Add([&] { order.push_back(3); });
    obs.Broadcast();
    // The second observer is removed while the round is running but is still told in that round,
    // so a removal takes effect from the next one. In the second round the first observer removes
    // the same id again, which must do no harm.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    obs.Broadcast();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1, 3}));
}

TEST(FrameBars, EveryButtonHasAnIconNameAndATip) {
    res::RegisterStringTable(OrvixStringTable());
    std::vector<int> commands;
    // The commands of all context bars and of the navigation bar go into one list. Separators are
    // left out, since they have neither an icon nor a tip, and a command that several bars share
    // is simply checked again.
    for (int kind : {kContextImage, kContextText, kContextMedia, kContextPlain})
        for (const ToolButton& b : ContextToolBarButtons(kind))
            if (b.style != ButtonStyle::Separator) commands.push_back(b.command);
    for (const NavButton& b : NavigationButtons()) commands.push_back(b.command);
    for (int c : commands) {
        const ToolLook* look = ToolLookOf(c);
        // This has to stop the test at once, because the next lines read through the pointer.
        // Printing the command number shows which button lacks its entry.
        ASSERT_TRUE(look) << c;
        EXPECT_STRNE(look->iconName, "") << c;
        EXPECT_FALSE(LoadResourceText(look->tipId).empty()) << c;
    }
}

// A start without a path shows the folder the list showed at the end of the last run; a folder
// that is gone gives the nearest one above it that is there, and says which was missing.
TEST(StartFolder, LastFolderOrItsNearestExistingParent) {
    orv::test::ScratchDir dir;
    std::filesystem::create_directories(dir / "photos" / "2024");
    std::filesystem::create_directories(dir / "plain");
    orv::test::WriteFile(dir / "plain" / "file.txt", "x");
    const std::string base = dir.Path().string();
    // An empty folder means that no choice was made and the caller's usual start applies. The
    // missing field is filled only when the stored folder could not be used itself, as for
    // photos/2023, where the result is photos.
    struct Row {
        const char* name;
        const char* saved;  // nullptr: no value; a leading '+' is put under the scratch folder
        const char* defaultDir;
        std::string folder, missing;
    } rows[] = {
        {"nothing saved", nullptr, nullptr, "", ""},
        {"the folder is there", "+/photos/2024", nullptr, base + "/photos/2024", ""},
        {"a trailing slash", "+/photos/2024/", nullptr, base + "/photos/2024", ""},
        {"the folder was removed", "+/photos/2023", nullptr, base + "/photos", base + "/photos/2023"},
        {"a whole branch is gone (an unmounted disk)", "+/media/disk/a/b", nullptr, base, base + "/media/disk/a/b"},
        {"a file where the folder was", "+/plain/file.txt", nullptr, base + "/plain", base + "/plain/file.txt"},
        {"the user chose a start folder", "+/photos/2024", "/srv", "", ""},
        {"a relative or foreign value", "C:\\Photos", nullptr, "", ""},
    };
    // Each row starts with a new profile, so no saved value carries over to the next. A "Default
    // Dir" set by the user wins over the last folder, even though that folder exists in the row
    // that tests it.
    for (const Row& r : rows) {
        plat::Profile profile;
        if (r.saved)
            profile.WriteString(kLastFolderSection, kLastFolderKey,
                                r.saved[0] == '+' ? base + (r.saved + 1) : std::string(r.saved));
        if (r.defaultDir) profile.WriteString("Options", "Default Dir", r.defaultDir);
        const StartFolderChoice c = ChooseStartFolder(profile);
        EXPECT_EQ(c.folder, r.folder) << r.name;
        EXPECT_EQ(c.missing, r.missing) << r.name;
    }
}
