// The editor program's settings file: the frame settings, the placement, the editor's font and
// the pruning of the remembered caret positions at close; and its own single-instance socket.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "app/core/HandOver.h"
#include "app/core/InstanceHandOver.h"
#include "platform/instance/SingleInstance.h"
#include "editorapp/core/EditorContext.h"
#include "editorapp/core/EditorSettings.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

namespace orv::textavo {
namespace {

TEST(EditorSettings, PlacementIsTakenOnlyWhenAllTenFieldsScan) {
    struct Row {
        const char* name;
        const char* text;
        bool taken;
    };
    const Row rows[] = {
        {"normal window at (10,10)-(800,600)", "2,1,-1,-1,-1,-1,10,10,800,600", true},
        {"three numbers", "1,2,3", false},
        {"nine numbers", "0,1,-1,-1,-1,-1,10,10,800", false},
        {"eleven numbers", "0,1,-1,-1,-1,-1,10,10,800,600,5", false},
        {"a word among them", "0,1,-1,-1,-1,-1,10,ten,800,600", false},
        {"empty", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        plat::Profile p;
        p.WriteString("Frame", "Window Placement", r.text);
        const std::optional<app::WindowPlacement> got = ReadEditorPlacement(p);
        EXPECT_EQ(got.has_value(), r.taken);
        if (got && r.taken) {
            EXPECT_EQ(got->showCmd, 1u);
            EXPECT_EQ(got->normal, (app::Rect{10, 10, 800, 600}));
        }
    }
    plat::Profile p;
    app::WindowPlacement w;
    w.showCmd = 3;
    w.normal = {5, 6, 705, 506};
    WriteEditorPlacement(p, w);
    EXPECT_EQ(p.GetString("Frame", "Window Placement"), "0,3,0,0,0,0,5,6,705,506");
    EXPECT_EQ(ReadEditorPlacement(p), w);
}

TEST(EditorSettings, FrameSettingsSurviveATornFileAndTabsSwitchTheStrip) {
    test::ScratchDir dir;
    const auto ini = dir / "Textavo.ini";
    test::WriteFile(ini,
                    "[Default]\nbuttons=int:0\nimage buttons\n=int:1\n[APP\nTabs=int:100000\n"
                    "[APP]\nTabs=int:100000\nTray Icon=str:yes\n");
    plat::Profile p(ini);
    EditorFrameSettings s = ReadFrameSettings(p);
    EXPECT_FALSE(s.buttons);
    EXPECT_TRUE(s.imageButtons);  // the torn line keeps the default
    EXPECT_TRUE(s.editButtons);
    EXPECT_FALSE(s.trayIcon);  // a text where a number belongs
    EXPECT_EQ(s.tabs, kTabsNever);
    EXPECT_FALSE(TabStripShown(200, s.tabs));
    EXPECT_TRUE(TabStripShown(1, kTabsAlways));
    EXPECT_FALSE(TabStripShown(0, kTabsAlways));

    s.editButtons = false;
    s.trayIcon = true;
    WriteFrameSettings(p, s);
    plat::Profile again(ini);
    const EditorFrameSettings back = ReadFrameSettings(again);
    EXPECT_FALSE(back.editButtons);
    EXPECT_TRUE(back.trayIcon);
    EXPECT_EQ(back.tabs, kTabsNever);
}

// A remembered caret position: the time first, then line and column.
void Remember(plat::Profile& p, const std::string& name, uint32_t time) {
    uint8_t bytes[12] = {};
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(time >> (8 * i));
    p.WriteBinary("9\\syntax editor\\Remembered", name, bytes, sizeof bytes);
}

TEST(EditorSettings, CloseKeepsEditorSettingsInItsOwnFileAndPrunesTheTenOldestPositions) {
    struct Row {
        const char* name;
        int values;
        int left;
    };
    const Row rows[] = {{"100 values: nothing pruned", 100, 100}, {"101 values: the ten oldest go", 101, 91}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::ScratchDir dir;
        plat::Profile p(dir / "Textavo.ini");
        {
            plat::Profile::Batch batch(p);
            for (int i = 0; i < r.values; ++i) Remember(p, "/f/" + std::to_string(i) + ".c", 1000000 + i);
            // Not a remembered position: never counted, never deleted.
            p.WriteString("9\\syntax editor\\Remembered", "/note", "text");
        }
        EditorContext ctx(p);
        ctx.LoadFont(96);
        ctx.sourceTypes.LogFont.faceName = "DejaVu Sans Mono";
        ctx.sourceTypes.LogFont.height = -15;
        ctx.sourceTypes.LogFont.charSet = 204;
        ctx.fontChosen = true;  // OK on the Font page
        ctx.SaveEditorSettings();

        plat::Profile reread(dir / "Textavo.ini");
        std::vector<std::string> names = reread.ValueNames("9\\syntax editor\\Remembered");
        EXPECT_EQ(int(names.size()), r.left + 1);
        const bool oldestGone = !reread.HasValue("9\\syntax editor\\Remembered", "/f/0.c");
        EXPECT_EQ(oldestGone, r.values > 100);
        EXPECT_TRUE(reread.HasValue("9\\syntax editor\\Remembered", "/f/10.c"));
        EXPECT_TRUE(reread.HasValue("9\\syntax editor\\Remembered", "/note"));

        // The font and the source types come back from the same file.
        EditorContext next(reread);
        next.LoadFont(96);
        EXPECT_EQ(next.sourceTypes.LogFont.faceName, "DejaVu Sans Mono");
        EXPECT_EQ(next.sourceTypes.LogFont.height, -15);
        EXPECT_EQ(next.sourceTypes.LogFont.charSet, 204);
        EXPECT_TRUE(next.fontChosen);
        EXPECT_TRUE(reread.HasSection("9\\syntax editor\\Plain"));
    }
}

// Closes and starts with no font chosen: the editor keeps its own default font, however often it
// restarts (the default record written at a close came back as a chosen font of another face).
// A record of an earlier run stays what it was.
TEST(EditorSettings, AFontNeverChosenStaysUnchosenAcrossRestarts) {
    test::ScratchDir dir;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        plat::Profile p(dir / "Textavo.ini");
        EditorContext ctx(p);
        ctx.LoadFont(96);
        EXPECT_FALSE(ctx.fontChosen);
        ctx.SaveEditorSettings();
    }
    plat::Profile reread(dir / "Textavo.ini");
    EXPECT_TRUE(reread.HasSection("9\\syntax editor\\Plain"));
    EXPECT_FALSE(reread.HasValue("9\\syntax editor", "LogFont"));

    // A font chosen once comes back chosen after closes that left it alone.
    {
        EditorContext ctx(reread);
        ctx.LoadFont(96);
        ctx.sourceTypes.LogFont.faceName = "Liberation Mono";
        ctx.sourceTypes.LogFont.height = -13;
        ctx.fontChosen = true;
        ctx.SaveEditorSettings();
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        plat::Profile p(dir / "Textavo.ini");
        EditorContext ctx(p);
        ctx.LoadFont(96);
        EXPECT_TRUE(ctx.fontChosen);
        EXPECT_EQ(ctx.sourceTypes.LogFont.faceName, "Liberation Mono");
        EXPECT_EQ(ctx.sourceTypes.LogFont.height, -13);
        ctx.SaveEditorSettings();
    }
}

// Starts of the editor meet on the socket of its own name, not the file manager's.
TEST(EditorInstance, LaterStartsHandTheirPathsOverOnePerFrame) {
    test::ScratchDir dir;
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().string());
    const std::string name = std::string(kInstanceName) + "-test-" + std::to_string(::getpid());
    auto mailbox = std::make_shared<app::HandOverMailbox>();
    app::InstanceStart first = app::ClaimOrHandOver({}, dir.Path(), true, mailbox, name);
    ASSERT_TRUE(first.server) << first.message;
    ASSERT_FALSE(first.handedOver);

    // Files that exist keep their quotes (only a name that is not there loses them).
    const std::string paths[] = {(dir / "with blank \"and\" quotes.c").string(), (dir / "-leading.txt").string(),
                                 (dir / "x\nnewline.html").string()};
    for (const std::string& path : paths) test::WriteFile(path, "text\n");
    std::vector<pid_t> children;
    for (const std::string& path : paths) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            app::CommandLineInfo cl;
            cl.fileName = path;
            app::InstanceStart later =
                app::ClaimOrHandOver(cl, "/", true, std::make_shared<app::HandOverMailbox>(), name);
            ::_exit(later.handedOver ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 200 && frames.size() < 3; ++i) {
        for (auto& f : mailbox->TakeAll()) frames.push_back(std::move(f));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::multiset<std::string> got;
    for (const auto& f : frames) {
        app::HandOverRequest req;
        ASSERT_EQ(app::DecodeHandOver(f, req), app::HandOverResult::Ok);
        got.insert(req.path);
    }
    EXPECT_EQ(got, std::multiset<std::string>(std::begin(paths), std::end(paths)));
}

}  // namespace
}  // namespace orv::textavo
