// Command-line analysis, the hand-over frame, start-path rules and the start-up decision.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/core/CommandLine.h"
#include "app/core/HandOver.h"
#include "app/core/StartupPlan.h"
#include "tests/support/TestSupport.h"

using namespace orv::app;
namespace fs = std::filesystem;

// Each row goes through two steps: AnalyseCommandLine picks the file argument and the tray switch,
// then StartPathFromCommandLine turns that result into the path to open. Quotes survive the first
// step and are stripped in the second, so the quoted row expects two different strings. A tray
// start gives an empty start path even when a file was named.
TEST(CommandLine, SwitchIsAWholeArgumentAndQuotesAreStripped) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string fileName;
        bool tray;
        std::string startPath;
    } rows[] = {
        {"no arguments", {}, "", false, ""},
        {"plain path", {"/home/u/a b.txt"}, "/home/u/a b.txt", false, "/home/u/a b.txt"},
        {"quoted path keeps the text between quotes",
         {"\"/x/y z.png\" trailing"},
         "\"/x/y z.png\" trailing",
         false,
         "/x/y z.png"},
        {"unterminated quote keeps the rest", {"\"/x/y"}, "\"/x/y", false, "/x/y"},
        {"switch alone", {"/StartupTrayIcon"}, "", true, ""},
        {"switch and path: no start path", {"/StartupTrayIcon", "/tmp/a"}, "/tmp/a", true, ""},
        {"a path containing the switch text is a path",
         {"/home/u/StartupTrayIcon.txt"},
         "/home/u/StartupTrayIcon.txt",
         false,
         "/home/u/StartupTrayIcon.txt"},
        {"switch is case-sensitive", {"/startuptrayicon"}, "/startuptrayicon", false, "/startuptrayicon"},
        {"options are skipped", {"--sync", "a.txt"}, "a.txt", false, "a.txt"},
        {"after -- a dash name is a file", {"--", "-odd.txt"}, "-odd.txt", false, "-odd.txt"},
        {"first file wins", {"one", "two"}, "one", false, "one"},
    };
    // The checks are EXPECT, not ASSERT, so one failing row does not hide the rows after it; the
    // row name in the message tells them apart.
    for (const Row& r : rows) {
        CommandLineInfo info = AnalyseCommandLine(r.args);
        EXPECT_EQ(info.fileName, r.fileName) << r.name;
        EXPECT_EQ(info.trayStart, r.tray) << r.name;
        EXPECT_EQ(StartPathFromCommandLine(info), r.startPath) << r.name;
    }
}

// The second argument stands for the folder of the process that sends the path, because a relative
// name means nothing to a receiver running elsewhere. "../up/b.txt" from /work/here folds to
// /work/up/b.txt, a trailing slash is dropped, and an empty name stays empty instead of becoming
// the folder itself.
TEST(CommandLine, HandOverPathIsMadeAbsoluteAgainstTheSendersFolder) {
    const fs::path cwd = "/work/here";
    EXPECT_EQ(MakeHandOverPath("a.txt", cwd), "/work/here/a.txt");
    EXPECT_EQ(MakeHandOverPath("../up/b.txt", cwd), "/work/up/b.txt");
    EXPECT_EQ(MakeHandOverPath("./sub/", cwd), "/work/here/sub");
    EXPECT_EQ(MakeHandOverPath("\"q u o.txt\"", cwd), "/work/here/q u o.txt");
    EXPECT_EQ(MakeHandOverPath("/abs/x", cwd), "/abs/x");
    EXPECT_EQ(MakeHandOverPath("", cwd), "");
    EXPECT_EQ(MakeHandOverPath("line\nbreak", cwd), "/work/here/line\nbreak");

    // A real file whose name holds quotes is taken as it is.
    orv::test::ScratchDir dir;
    // The file must exist before the next check, since the result depends on the disk: an existing
    // name is kept whole, quotes included. The x "q" y.txt of the last check was never created, so
    // only the text between its quotes is used, which gives q in the scratch folder.
    orv::test::WriteFile(dir / "a \"q\" b.txt", "x");
    EXPECT_EQ(MakeHandOverPath("a \"q\" b.txt", dir.Path()), (dir / "a \"q\" b.txt").string());
    EXPECT_EQ(MakeHandOverPath("x \"q\" y.txt", dir.Path()), (dir / "q").string());
}

// Paths are treated as bytes, not text: quotes, a newline and bytes that are not valid UTF-8 must
// come back unchanged.
TEST(HandOver, RoundTripsAwkwardPaths) {
    const std::string paths[] = {
        "/a",
        "/home/u/with \"quotes\" and spaces",
        "/tmp/new\nline",
        std::string("/tmp/not-utf8-\xff\xfe"),
        "/" + std::string(kHandOverPathMax - 2, 'x'),  // the longest that fits with its terminator
    };
    for (const std::string& p : paths) {
        auto frame = EncodeHandOver({HandOverKind::OpenPath, p});
        // An empty frame is how the encoder reports a refusal, so the test stops here rather than
        // decode nothing.
        ASSERT_FALSE(frame.empty()) << p.size();
        EXPECT_LE(frame.size(), kHandOverFrameMax);
        HandOverRequest back;
        ASSERT_EQ(DecodeHandOver(frame, back), HandOverResult::Ok);
        EXPECT_EQ(back.kind, HandOverKind::OpenPath);
        EXPECT_EQ(back.path, p);
    }
    auto raise = EncodeHandOver({});
    // The target starts with the opposite kind and an old path, so the checks below show that a
    // successful decode overwrites both fields and does not leave "/old" behind in a raise
    // request.
    HandOverRequest back{HandOverKind::OpenPath, "/old"};
    ASSERT_EQ(DecodeHandOver(raise, back), HandOverResult::Ok);
    EXPECT_EQ(back.kind, HandOverKind::Raise);
    EXPECT_TRUE(back.path.empty());
}

TEST(HandOver, RefusesInvalidRequestsToEncode) {
    EXPECT_TRUE(EncodeHandOver({HandOverKind::OpenPath, "relative.txt"}).empty());
    EXPECT_TRUE(EncodeHandOver({HandOverKind::OpenPath, ""}).empty());
    // The slash plus kHandOverPathMax letters is one byte over the limit even before the
    // terminator is counted.
    EXPECT_TRUE(EncodeHandOver({HandOverKind::OpenPath, "/" + std::string(kHandOverPathMax, 'x')}).empty());
    // The explicit length 4 keeps the NUL inside the string; built from the bare literal it would
    // end at "/a", which is a valid path.
    EXPECT_TRUE(EncodeHandOver({HandOverKind::OpenPath, std::string("/a\0b", 4)}).empty());
    EXPECT_TRUE(EncodeHandOver({HandOverKind::Raise, "/a"}).empty());
}

// The rows rely on the frame's layout: magic from byte 0, kind at byte 4, a length that includes
// byte 8, then the path from byte 9 with a closing NUL. Moving any of these means changing the
// offsets here too.
TEST(HandOver, RejectsDamagedFrames) {
    const auto good = EncodeHandOver({HandOverKind::OpenPath, "/tmp/x"});
    // Works on a copy, so every mutated row differs from the good frame by a single change and its
    // expected result can be put down to that change.
    auto mutate = [&](auto f) {
        auto copy = good;
        f(copy);
        return copy;
    };
    struct Row {
        const char* name;
        std::vector<uint8_t> frame;
        // Where a frame breaks two rules, the order of the decoder's checks decides. The huge
        // length also promises more bytes than are present, yet it must give TooLong and not
        // Truncated, so the limit is tested before the bytes are counted.
        HandOverResult expected;
    } rows[] = {
        {"empty", {}, HandOverResult::Truncated},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 6), HandOverResult::Truncated},
        {"path cut", std::vector<uint8_t>(good.begin(), good.end() - 1), HandOverResult::Truncated},
        {"bad magic", mutate([](auto& v) { v[0] = 'X'; }), HandOverResult::BadMagic},
        {"bad kind", mutate([](auto& v) { v[4] = 9; }), HandOverResult::BadKind},
        {"huge length", mutate([](auto& v) { v[8] = 0x7F; }), HandOverResult::TooLong},
        {"trailing garbage", mutate([](auto& v) { v.push_back(0); }), HandOverResult::TrailingBytes},
        {"no terminator", mutate([](auto& v) { v.back() = 'x'; }), HandOverResult::BadPath},
        {"inner NUL", mutate([](auto& v) { v[10] = 0; }), HandOverResult::BadPath},
        {"relative path", mutate([](auto& v) { v[9] = 'r'; }), HandOverResult::BadPath},
        {"raise with a path", mutate([](auto& v) { v[4] = 1; }), HandOverResult::BadPath},
        {"random bytes", {0xde, 0xad, 0xbe, 0xef, 0, 1, 2, 3, 4, 5, 6}, HandOverResult::BadMagic},
    };
    for (const Row& r : rows) {
        HandOverRequest out{HandOverKind::Raise, "untouched"};
        EXPECT_EQ(DecodeHandOver(r.frame, out), r.expected) << r.name;
        EXPECT_EQ(out.path, "untouched") << r.name << ": a failed decode leaves the output alone";
    }
}

// The tray switch outranks the path: "/x" with the switch becomes a plain raise, and only without
// it is the path sent on.
TEST(HandOver, SecondStartSendsRaiseWithoutPathOrWithTraySwitch) {
    EXPECT_EQ(MakeHandOverRequest("", false).kind, HandOverKind::Raise);
    EXPECT_EQ(MakeHandOverRequest("/x", true).kind, HandOverKind::Raise);
    auto r = MakeHandOverRequest("/x", false);
    EXPECT_EQ(r.kind, HandOverKind::OpenPath);
    EXPECT_EQ(r.path, "/x");
}

TEST(StartPath, KindsOnDisk) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "f.txt", "x");
    orv::test::WriteFile(dir / "star*.txt", "x");
    // A failure here must end the test, or the pipe would later be classified as Missing. The pipe
    // has no writer, so classifying by opening it for reading in the ordinary way would block.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The link's target is never created. Classification follows the link, so the result is
    // Missing although the link itself exists.
    fs::create_symlink(dir / "gone", dir / "dangling");
    EXPECT_EQ(ClassifyStartPath(""), StartPathKind::None);
    EXPECT_EQ(ClassifyStartPath((dir / "f.txt").string()), StartPathKind::File);
    EXPECT_EQ(ClassifyStartPath((dir / "star*.txt").string()), StartPathKind::File);
    EXPECT_EQ(ClassifyStartPath((dir / "s*").string()), StartPathKind::Missing) << "no wildcard lookup";
    EXPECT_EQ(ClassifyStartPath(dir.Path().string()), StartPathKind::Folder);
    EXPECT_EQ(ClassifyStartPath((dir / "pipe").string()), StartPathKind::File);
    EXPECT_EQ(ClassifyStartPath((dir / "nothing").string()), StartPathKind::Missing);
    EXPECT_EQ(ClassifyStartPath((dir / "dangling").string()), StartPathKind::Missing);
    // A name of 5000 characters is beyond what Linux file systems accept; the lookup error has to
    // end as Missing, not as an exception.
    EXPECT_EQ(ClassifyStartPath("/" + std::string(5000, 'a')), StartPathKind::Missing);
}

TEST(StartupPlan, ShowCommandPathKindAndFolderMode) {
    using A = StartupAction;
    // One set of inputs is changed step by step through the whole test, so each block depends on
    // the values left by the one before it.
    StartupInputs in;
    in.placementReadable = true;
    in.dockStateFits = true;

    in.showCommand = kShowMaximized;
    auto plan = PlanStartup(in);
    ASSERT_GE(plan.size(), 2u);
    EXPECT_EQ(plan[0], A::LoadDockState);
    EXPECT_EQ(plan[1], A::ShowAsGiven) << "show command 3 ignores the saved placement";

    // The dock state still fits here, so LoadDockState holds index 0 and the show step is at index
    // 1.
    in.showCommand = kShowNormal;
    EXPECT_EQ(PlanStartup(in)[1], A::ApplyPlacement);
    // Without a fitting dock state the load step drops out and the show step moves to index 0. An
    // unreadable placement then gives ShowMaximized, although the show command is still the normal
    // one.
    in.placementReadable = false;
    in.dockStateFits = false;
    EXPECT_EQ(PlanStartup(in)[0], A::ShowMaximized);

    struct Row {
        const char* name;
        StartPathKind kind;
        // The mode decides the tail only when there is no start path: "missing" has mode 2 and
        // still gets the folder steps, not the FTP ones.
        int folderMode;
        std::vector<A> tail;  // after the show step and HideList2
    } rows[] = {
        {"file",
         StartPathKind::File,
         0,
         {A::SetSingleFileMode, A::HideTree, A::HideList1, A::CopyPathToOpenBuffers, A::ClearStartPath,
          A::PostOpenCurrentFile}},
        {"folder", StartPathKind::Folder, 0, {A::HideTree, A::ShowList1, A::PostSelectStartFolder}},
        {"missing is like a folder", StartPathKind::Missing, 2, {A::HideTree, A::ShowList1, A::PostSelectStartFolder}},
        {"none, folders", StartPathKind::None, 0, {A::PostImageBrowser, A::ShowTree}},
        {"none, tree hidden", StartPathKind::None, -1, {A::PostImageBrowser, A::HideTree}},
        {"none, search", StartPathKind::None, 1, {A::ShowList1, A::ShowTree, A::SetTreeModeSearch}},
        {"none, ftp", StartPathKind::None, 2, {A::ShowList1, A::ShowTree, A::SetTreeModeFtp}},
        {"none, single-file mode left over", StartPathKind::None, 99, {}},
    };
    // The dock state is still marked as not fitting, so p[0] is the show step, p[1] is HideList2
    // and the tail starts at index 2. For "none, ftp" that leaves ShowList1, ShowTree,
    // SetTreeModeFtp, compared in exact order.
    for (const Row& r : rows) {
        in.pathKind = r.kind;
        in.folderMode = r.folderMode;
        auto p = PlanStartup(in);
        ASSERT_GE(p.size(), 2u) << r.name;
        EXPECT_EQ(p[1], A::HideList2) << r.name;
        EXPECT_EQ(std::vector<A>(p.begin() + 2, p.end()), r.tail) << r.name;
    }
}

TEST(StartupPlan, LocksAndTray) {
    using A = StartupAction;
    StartupInputs in;
    // Mode 99 with no start path adds no steps of its own, as the table in the previous test
    // shows, which leaves the lock and tray steps easy to find.
    in.folderMode = 99;
    in.lock = 2;
    auto p = PlanStartup(in);
    EXPECT_EQ(std::count(p.begin(), p.end(), A::LockList2), 0) << "Lock needs 2 file panels";
    in.twoFilePanels = 1;
    p = PlanStartup(in);
    EXPECT_EQ(std::count(p.begin(), p.end(), A::LockList2), 1);
    in.lock = 1;
    in.startedInTray = true;
    p = PlanStartup(in);
    EXPECT_EQ(std::count(p.begin(), p.end(), A::LockList1), 1);
    // Hiding to the tray has to be the final step, after the window has been shown and its panels
    // arranged.
    EXPECT_EQ(p.back(), A::HideToTray);
}

// A running program gets a shorter plan than a starting one, and no path gives no steps at all. A
// folder shows the tree here, whereas the start-up plan hides it; a missing path is again treated
// like a folder.
TEST(StartupPlan, HandOverReceiver) {
    using A = StartupAction;
    EXPECT_TRUE(PlanHandOverReceive(StartPathKind::None).empty());
    auto file = PlanHandOverReceive(StartPathKind::File);
    EXPECT_EQ(file.back(), A::PostOpenCurrentFile);
    EXPECT_NE(std::find(file.begin(), file.end(), A::EnableSingleClickOpen), file.end());
    std::vector<A> folder{A::ShowTree, A::ShowList1, A::SelectFolders};
    EXPECT_EQ(PlanHandOverReceive(StartPathKind::Folder), folder);
    EXPECT_EQ(PlanHandOverReceive(StartPathKind::Missing), folder);
}
