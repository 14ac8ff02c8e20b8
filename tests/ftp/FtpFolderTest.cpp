// Remote file and folder commands and folder walks (downloads, uploads and searches): their reply
// tables over a scripted server, then whole trees against real servers on 127.0.0.1 through the
// command-line tool.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "common/Notifier.h"
#include "common/Process.h"
#include "ftp/FtpSession.h"
#include "ftp/FtpSiteDialogsCore.h"
#include "ftp/FtpTransferQueue.h"
#include "tests/ftp/FtpTestSupport.h"

namespace orv::ftp {
namespace {

using namespace std::chrono_literals;
using test::RecordingEvents;
using test::ScriptedTransport;
using test::ServerProcess;
namespace fs = std::filesystem;

// A connection made Ready over a scripted transport; the test plays the server line by line.
struct Scripted {
    ScriptedTransport t;
    RecordingEvents ev;
    FtpConnection c;
    Scripted() : c(t, ev, test::TestSettings()) {}
    void Reply(const std::string& line) {
        const std::string bytes = line + "\r\n";
        c.OnControlBytes(bytes.data(), bytes.size());
    }
    void Data(const std::string& bytes) { c.OnDataBytes(bytes.data(), bytes.size()); }
    void ToReady() {
        FtpConnectParams p;
        p.address = "ftp.example.org";
        p.user = "anna";
        p.password = "pw";
        ASSERT_TRUE(c.Connect(p));
        c.OnControlConnected();
        for (const char* r : {"220 hi", "331 pw", "230 in", "200 binary", "350 ok", "350 ok", "257 \"/\"", "200 ok",
                              "227 (1,2,3,4,5,6)"})
            Reply(r);
        c.OnDataClosed();
        Reply("226 ok");
        ASSERT_EQ(c.Status(), FTP_READY);
        t.sent.clear();
        ev.log.clear();
    }
    std::vector<std::string> FailLines() const {
        std::vector<std::string> out;
        for (const std::string& line : ev.log)
            if (line.rfind("Fail", 0) == 0 || line.rfind("Skip", 0) == 0)
                out.push_back(line.substr(0, line.size() - 2));
        return out;
    }
};

RemoteItem Entry(const char* name, bool folder = false, bool link = false) {
    RemoteItem item;
    item.name = name;
    item.isFolder = folder ? 1 : 0;
    item.isLink = link ? 1 : 0;
    return item;
}

RemoteItemList Entries(std::initializer_list<RemoteItem> items) { return RemoteItemList(items); }

TEST(FtpRemoteCommands, ReplyTablesSendAbsolutePathsAndListTheFolderThatHeldTheItems) {
    struct Row {
        const char* name;
        std::function<bool(FtpConnection&)> start;
        std::vector<std::string> replies;
        std::vector<std::string> sent;  // a last "CWD" is the listing that follows
        std::vector<std::string> failures;
    };
    const Row rows[] = {
        {"rename a file",
         [](FtpConnection& c) { return c.RenameItem("/a/b.txt", "/a/c.txt"); },
         {"350 ready", "250 done"},
         {"RNFR /a/b.txt", "RNTO /a/c.txt", "CWD /a/"},
         {}},
        {"rename refused at RNFR",
         [](FtpConnection& c) { return c.RenameItem("/a/b.txt", "/a/c.txt"); },
         {"550 no such file"},
         {"RNFR /a/b.txt"},
         {"Fail FTP Command: RENAME"}},
        {"rename refused at RNTO",
         [](FtpConnection& c) { return c.RenameItem("/a/b.txt", "/a/c.txt"); },
         {"350 ready", "553 not allowed"},
         {"RNFR /a/b.txt", "RNTO /a/c.txt"},
         {"Fail FTP Command: RENAME"}},
        {"folder renamed to a bare name: no listing",
         [](FtpConnection& c) { return c.RenameFolder("/a/old", "new"); },
         {"350 ready", "250 done"},
         {"RNFR /a/old", "RNTO new"},
         {}},
        {"folder renamed into another folder: that one is listed",
         [](FtpConnection& c) { return c.RenameFolder("/a/old", "/b/new"); },
         {"350 ready", "250 done"},
         {"RNFR /a/old", "RNTO /b/new", "CWD /b/"},
         {}},
        {"folder rename refused",
         [](FtpConnection& c) { return c.RenameFolder("/a/old", "/b/new"); },
         {"350 ready", "550 exists"},
         {"RNFR /a/old", "RNTO /b/new"},
         {"Fail FTP Command: RENAMEDIR"}},
        {"move two items, one with a blank",
         [](FtpConnection& c) {
             return c.MoveItems({"/a/b.txt", "/a/c d.txt"}, "/c");
         },
         {"350 ready", "250 done", "350 ready", "250 done"},
         {"RNFR /a/b.txt", "RNTO /c/b.txt", "RNFR /a/c d.txt", "RNTO /c/c d.txt", "CWD /a/"},
         {}},
        {"move into the root",
         [](FtpConnection& c) { return c.MoveItems({"/a/b.txt"}, "/"); },
         {"350 ready", "250 done"},
         {"RNFR /a/b.txt", "RNTO /b.txt", "CWD /a/"},
         {}},
        {"a move stops at the first failure and shows the folder",
         [](FtpConnection& c) {
             return c.MoveItems({"/a/b.txt", "/a/c.txt"}, "/c");
         },
         {"350 ready", "553 no room"},
         {"RNFR /a/b.txt", "RNTO /c/b.txt", "CWD /a/"},
         {"Fail FTP Command: RNTO"}},
        {"delete a file, a folder, a link; a refused RMD does not stop the rest",
         [](FtpConnection& c) {
             return c.DeleteItems("/a", Entries({Entry("f"), Entry("d", true), Entry("l", true, true)}));
         },
         {"250 deleted", "550 not empty", "250 deleted"},
         {"DELE /a/f", "RMD /a/d", "DELE /a/l", "CWD /a/"},
         {"Fail FTP Command: RMD"}},
        {"a name with a line break is not sent; the next item is deleted",
         [](FtpConnection& c) {
             return c.DeleteItems("/", Entries({Entry("bad\r\nDELE x"), Entry("ok")}));
         },
         {"250 deleted"},
         {"DELE /ok", "CWD /"},
         {"Fail FTP Command: DELE (line break in name)"}},
        {"make a folder",
         [](FtpConnection& c) { return c.MakeFolder("/a/new"); },
         {"257 \"/a/new\" created"},
         {"MKD /a/new", "CWD /a/"},
         {}},
        {"make refused",
         [](FtpConnection& c) { return c.MakeFolder("/a/new"); },
         {"550 exists"},
         {"MKD /a/new"},
         {"Fail FTP Command: MKD"}},
        {"remove a folder",
         [](FtpConnection& c) { return c.RemoveFolder("/a/old"); },
         {"250 removed"},
         {"RMD /a/old", "CWD /a/"},
         {}},
        {"remove refused",
         [](FtpConnection& c) { return c.RemoveFolder("/a/old"); },
         {"550 not empty"},
         {"RMD /a/old"},
         {"Fail FTP Command: RMD"}},
        {"raw SITE CHMOD answered 200",
         [](FtpConnection& c) { return c.SendSiteChmod("644", "/a/x"), true; },
         {"200 SITE CHMOD command ok"},
         {"SITE chmod 644 /a/x"},
         {}},
        {"raw HELP answered 214", [](FtpConnection& c) { return c.SendHelp(), true; }, {"214 help"}, {"HELP"}, {}},
        {"raw command: a mark, then the answer",
         [](FtpConnection& c) { return c.SendQuote("STAT"), true; },
         {"150 here it comes", "211 end"},
         {"STAT"},
         {}},
        {"raw command answered 331 (more to come)",
         [](FtpConnection& c) { return c.SendQuote("USER x"), true; },
         {"331 password"},
         {"USER x"},
         {}},
        {"raw command refused",
         [](FtpConnection& c) { return c.SendQuote("XYZZY"), true; },
         {"500 unknown"},
         {"XYZZY"},
         {"Fail FTP Command: QUOTE"}},
    };
    for (const Row& row : rows) {
        Scripted m;
        m.ToReady();
        ASSERT_TRUE(row.start(m.c)) << row.name;
        // Busy: no second operation starts.
        EXPECT_FALSE(m.c.MakeFolder("/other")) << row.name;
        for (size_t i = 0; i < row.replies.size(); ++i) {
            if (row.replies[i][0] != '1' && i + 1 < row.replies.size()) EXPECT_NE(m.c.Status(), FTP_READY) << row.name;
            m.Reply(row.replies[i]);
        }
        EXPECT_EQ(m.t.sent, row.sent) << row.name;
        EXPECT_EQ(m.FailLines(), row.failures) << row.name;
        const bool relisting = row.sent.back().rfind("CWD", 0) == 0;
        EXPECT_EQ(m.c.Status(), relisting ? FTP_LISTING : FTP_READY) << row.name;
    }
}

TEST(FtpRemoteCommands, ListingKeepsTheEnteredFolderWhenPwdGivesNoQuotedName) {
    Scripted m;
    m.ToReady();
    ASSERT_TRUE(m.c.ListFolder("/x/y"));
    for (const char* r : {"250 ok", "257 current folder is /x/y", "200 ok", "227 (1,2,3,4,5,6)"}) m.Reply(r);
    m.c.OnDataClosed();
    m.Reply("226 ok");
    ASSERT_FALSE(m.ev.listedFolders.empty());
    EXPECT_EQ(m.ev.listedFolders.back(), "/x/y");
    EXPECT_EQ(m.c.CurrentFolder(), "/x/y");
}

// A folder the server refuses to enter or to list (no permission on it) is said to be so, with
// the folder and the server's words; a folder that lists is not.
TEST(FtpRemoteCommands, AFolderThatCannotBeListedIsSaid) {
    class Notices : public orv::Notifier {
    public:
        std::vector<std::string> shown;
        void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
        void AskAsync(orv::Question question, orv::AnswerCallback reply) override {
            reply(orv::Answer{question.fallback, {}});
        }
    };
    const struct {
        const char* name;
        std::vector<const char*> replies;  // after ListFolder("/locked")
        const char* end;                   // the transfer's end, after the data closed (or none)
        const char* said;                  // the server's words in the notice (or none)
    } rows[] = {
        {"CWD refused", {"550 /locked: Permission denied"}, nullptr, "Permission denied"},
        {"LIST refused",
         {"250 ok", "257 \"/locked\"", "200 ok", "227 (1,2,3,4,5,6)", "550 Permission denied"},
         nullptr,
         "Permission denied"},
        // A folder the user may enter but not read: vsftpd ends the empty transfer as done.
        {"entered, not readable",
         {"250 ok", "257 \"/locked\"", "200 ok", "227 (1,2,3,4,5,6)", "150 Here comes the directory listing."},
         "226 Transfer done (but failed to open directory).",
         "failed to open directory"},
        // The same folder as other servers refuse it: the refusal is in the words, whichever
        // server says them.
        {"pure-ftpd: entered, not readable",
         {"250 ok", "257 \"/locked\"", "200 ok", "227 (1,2,3,4,5,6)", "150 Accepted data connection"},
         "226 Sorry, we were unable to read [.]",
         "unable to read"},
        {"ProFTPD: entered, not readable",
         {"250 ok", "257 \"/locked\"", "200 ok", "227 (1,2,3,4,5,6)", "150 Opening ASCII mode data connection"},
         "450 .: Permission denied",
         "Permission denied"},
        {"listed", {"250 ok", "257 \"/locked\"", "200 ok", "227 (1,2,3,4,5,6)"}, "226 ok", nullptr},
        // Successes in the same servers' words: an empty folder is empty.
        {"vsftpd: listed",
         {"250 ok", "257 \"/locked\"", "200 ok", "227 (1,2,3,4,5,6)"},
         "226 Directory send OK.",
         nullptr},
        {"pure-ftpd: an empty folder listed",
         {"250 ok", "257 \"/locked\"", "200 ok", "227 (1,2,3,4,5,6)", "150 Accepted data connection"},
         "226-Options: -a -l\r\n226 0 matches total",
         nullptr},
        {"ProFTPD: listed",
         {"250 ok", "257 \"/locked\"", "200 ok", "227 (1,2,3,4,5,6)"},
         "226 Transfer complete",
         nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Notices notices;
        orv::SetNotifier(&notices);
        Scripted m;
        m.ToReady();
        ASSERT_TRUE(m.c.ListFolder("/locked"));
        for (const char* r : row.replies) m.Reply(r);
        if (row.end) {
            m.c.OnDataClosed();
            m.Reply(row.end);
        }
        orv::SetNotifier(nullptr);
        EXPECT_EQ(m.c.Status(), FTP_READY);
        ASSERT_EQ(notices.shown.size(), row.said ? 1u : 0u);
        if (row.said) {
            EXPECT_NE(notices.shown[0].find("/locked"), std::string::npos) << notices.shown[0];
            EXPECT_NE(notices.shown[0].find(row.said), std::string::npos) << notices.shown[0];
        }
    }
}

// A folder whose name holds a line break cannot be named to the server: asked for (a double-
// click on its row, a link to it), the user is told so and nothing is sent.
TEST(FtpRemoteCommands, AFolderNameWithALineBreakIsSaidNotSent) {
    class Notices : public orv::Notifier {
    public:
        std::vector<std::string> shown;
        void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
        void AskAsync(orv::Question question, orv::AnswerCallback reply) override {
            reply(orv::Answer{question.fallback, {}});
        }
    };
    for (const std::string name : {std::string("/pub/a\rb"), std::string("/pub/a\nb"), std::string("/pub/a\0b", 8)}) {
        Notices notices;
        orv::SetNotifier(&notices);
        Scripted m;
        m.ToReady();
        const size_t sent = m.t.sent.size();
        EXPECT_FALSE(m.c.ListFolder(name));
        EXPECT_FALSE(m.c.OpenLink(name));
        orv::SetNotifier(nullptr);
        EXPECT_EQ(m.c.Status(), FTP_READY);
        EXPECT_EQ(m.t.sent.size(), sent) << "nothing went to the server";
        ASSERT_EQ(notices.shown.size(), 2u);
        EXPECT_NE(notices.shown[0].find("The folder name holds a line break, which FTP cannot send"), std::string::npos)
            << notices.shown[0];
        EXPECT_NE(notices.shown[0].find("/pub/a"), std::string::npos) << notices.shown[0];
    }
}

// A folder download over a scripted server: the walk's order and every way a folder can fail
// without stopping the rest (a refused CWD, a PWD without quotes, an unreadable 227, a refused
// LIST); a link is fetched as a file and fails as that item.
TEST(FtpFolderWalk, EachFolderFailsAloneAndTheWalkGoesOn) {
    orv::test::ScratchDir dir;
    Scripted m;
    m.ToReady();
    FtpTransferQueue queue(m.c, m.ev, test::TestSettings());
    ASSERT_TRUE(queue.DownloadFolder("/r", (dir / "local").string()));
    const std::string listing =
        "drwxr-xr-x 2 u g 4096 Jan 01  2020 sub\r\n"
        "drwxr-xr-x 2 u g 4096 Jan 01  2020 gone\r\n"
        "-rw-r--r-- 1 u g 0 Jan 01  2020 x\r\n"
        "drwxr-xr-x 2 u g 4096 Jan 01  2020 bad\r\n"
        "lrwxrwxrwx 1 u g 1 Jan 01  2020 loop -> .\r\n";
    m.Reply("250 ok");                 // CWD /r/
    m.Reply("257 \"/r\" is current");  // PWD
    m.Reply("200 ok");                 // TYPE A
    m.Reply("227 (127,0,0,1,4,1)");    // PASV
    m.Reply("150 here");
    m.Data(listing);
    m.c.OnDataClosed();
    m.Reply("226 done");
    // x, then the link as a file.
    for (const char* r : {"200 ok", "227 (127,0,0,1,4,2)", "150 here"}) m.Reply(r);
    m.c.OnDataClosed();
    m.Reply("226 done");
    // The link: the server still has TYPE I, so none is sent; the size of what it leads to is
    // asked by SIZE and MLST (its target "." is a folder: no listing is looked into).
    for (const char* r :
         {"550 not a regular file", "500 unknown command", "227 (127,0,0,1,4,3)", "550 not a plain file"})
        m.Reply(r);
    // sub: PWD without quotes keeps the folder that was entered; the 227 cannot be read.
    for (const char* r : {"250 ok", "257 current folder is /r/sub", "200 ok", "227 passive"}) m.Reply(r);
    // gone: CWD refused.
    m.Reply("550 no such folder");
    // bad: LIST refused.
    for (const char* r : {"250 ok", "257 \"/r/bad\"", "200 ok", "227 (127,0,0,1,4,4)", "550 refused"}) m.Reply(r);
    const std::vector<std::string> want = {
        "CWD /r/",      "PWD",          "TYPE A", "PASV",         "LIST",        "TYPE I", "PASV",   "RETR /r/x",
        "SIZE /r/loop", "MLST /r/loop", "PASV",   "RETR /r/loop", "CWD /r/sub/", "PWD",    "TYPE A", "PASV",
        "CWD /r/gone/", "CWD /r/bad/",  "PWD",    "TYPE A",       "PASV",        "LIST",
    };
    EXPECT_EQ(m.t.sent, want);
    const std::vector<std::string> fails = {
        "Fail download: loop (not a plain file)",  "Skip list: /r/sub (PASV passive)", "Fail CWD: /r/gone",
        "Skip list: /r/gone (CWD no such folder)", "Skip list: /r/bad (refused)",
    };
    EXPECT_EQ(m.FailLines(), fails);
    EXPECT_EQ(m.c.Status(), FTP_READY);
    EXPECT_EQ(m.ev.transferDone, 1);
    EXPECT_TRUE(fs::exists(dir / "local" / "x"));
    // A folder without files makes no local folder.
    EXPECT_FALSE(fs::exists(dir / "local" / "sub"));
}

// --- real servers -------------------------------------------------------------------------------

bool StartServer(ServerProcess& server, const orv::test::ScratchDir& scratch, const fs::path& root, bool vsftpd,
                 std::vector<std::string> extra = {}) {
    if (vsftpd) return test::StartVsftpd(server, scratch.Path(), root, true);
    std::vector<std::string> args = {"pyftpd", "--writable", "--root", root.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return test::StartTestServer(server, scratch.Path(), args);
}

struct CliRun {
    int code = -1;
    std::string out;
};

// ftpcli against the server with the verb and its arguments (options before the host).
CliRun Cli(int port, bool passive, std::vector<std::string> verb, std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {ORV_FTPCLI, "--port", std::to_string(port), "--timeout", "5"};
    if (!passive) argv.push_back("--active");
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("127.0.0.1");
    argv.insert(argv.end(), verb.begin(), verb.end());
    CliRun run;
    run.out = RunProcessCapture(argv, &run.code).value_or("");
    return run;
}

// `diff -r` of two folders: empty when equal, else what differs.
std::string DiffTrees(const fs::path& a, const fs::path& b) {
    int code = -1;
    const std::string out =
        RunProcessCapture({"/usr/bin/diff", "-r", "--", a.string(), b.string()}, &code).value_or("?");
    return code == 0 ? std::string() : out.empty() ? "diff failed" : out;
}

void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    orv::test::WriteFile(path, bytes);
    // vsftpd serves anonymous users only what everyone may read.
    ::chmod(path.c_str(), 0644);
}

// A tree with the names that trouble folder walks; `big` bytes in one file.
void MakeTree(const fs::path& tree, size_t big) {
    Put(tree / "top.txt", "top\n");
    Put(tree / "empty", "");
    Put(tree / "a b" / " leading", "leading blank");
    Put(tree / "a b" / "-rf", "dash");
    Put(tree / "a b" / "deeper" / "*", "star");
    Put(tree / "a b" / "deeper" / "[a]", "brackets");
    Put(tree / "a b" / "deeper" / "back\\slash", "backslash");
    Put(tree / "uni-\xc3\xbc.txt", "unicode");
    Put(tree / "bad-\xff\xfe.bin", "not utf-8");
    Put(tree / "only-sub" / "inner" / "file.txt", "inner");
    std::string bytes(big, '\0');
    for (size_t i = 0; i < big; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    Put(tree / "big.bin", bytes);
    fs::create_directories(tree / "empty-folder");
    for (const auto& e : fs::recursive_directory_iterator(tree))
        if (e.is_directory()) ::chmod(e.path().c_str(), 0755);
}

TEST(FtpFolderTransfer, TreeComesDownAndGoesUpEqualOnBothServersInBothModes) {
    if (!test::HavePyftpdlib() || !test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd or python3-pyftpdlib missing";
    for (bool vsftpd : {true, false}) {
        orv::test::ScratchDir dir;
        const fs::path root = dir / "root";
        MakeTree(root / "tree", 3 * 1024 * 1024 + 7);
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartServer(server, scratch, root, vsftpd));
        for (bool passive : {true, false}) {
            const std::string what = std::string(vsftpd ? "vsftpd" : "pyftpdlib") + (passive ? " passive" : " active");
            const fs::path down = dir / (passive ? "down-p" : "down-a");
            const CliRun get = Cli(server.port, passive, {"get", "-r", "tree", down.string()});
            // Neither server undoes the doubled byte 0xFF of a name (the Telnet rule): each finds
            // no file of the doubled name, and stores an upload under it. Those items fail, the
            // run says so, and nothing is taken for done under the name.
            const std::string badHere = "Only in " + (root / "tree").string() + ": bad-\xff\xfe.bin\n";
            EXPECT_EQ(get.code, 1) << what;
            // The remote folder without files made no local folder; all else is equal.
            EXPECT_EQ(DiffTrees(root / "tree", down),
                      badHere + "Only in " + (root / "tree").string() + ": empty-folder\n")
                << what;
            // Up again into a new remote folder: equal, the empty folder too.
            const std::string up = passive ? "up-p" : "up-a";
            const CliRun put = Cli(server.port, passive, {"put", "-r", (root / "tree").string(), up});
            EXPECT_EQ(put.code, 1) << what;
            EXPECT_EQ(DiffTrees(root / "tree", root / up),
                      badHere + "Only in " + (root / up).string() + ": bad-\xff\xff\xfe.bin\n")
                << what;
        }
        if (vsftpd) {
            // Depth first, in listing order: each folder entered, named, listed; files before
            // the subfolders. (This vsftpd runs without chroot: it names folders by their real
            // paths.)
            const std::string base = "CWD " + (root / "tree").string();
            std::vector<std::string> walk;
            for (const std::string& c : test::VsftpdCommands(scratch / "vsftpd.log"))
                if (c.rfind(base, 0) == 0) walk.push_back(c.substr(base.size()));
            ASSERT_GE(walk.size(), 6u);
            const std::vector<std::string> first(walk.begin(), walk.begin() + 6);
            EXPECT_EQ(first, (std::vector<std::string>{"/", "/a b/", "/a b/deeper/", "/empty-folder/", "/only-sub/",
                                                       "/only-sub/inner/"}));
            // Beside lftp's mirror of the same folder (which makes the empty folder too).
            if (orv::test::HaveTool("/usr/bin/lftp")) {
                const fs::path mirror = dir / "lftp";
                int code = -1;
                RunProcessCapture(
                    {"/usr/bin/lftp", "-u", "anonymous,test@", "-p", std::to_string(server.port), "-e",
                     "set ftp:passive-mode on; mirror " + (root / "tree").string() + " " + mirror.string() + "; quit",
                     "127.0.0.1"},
                    &code);
                // Neither lftp nor this engine fetches the name with the byte 0xFF from vsftpd
                // (lftp exits 1 for it); all else is equal.
                EXPECT_EQ(DiffTrees(mirror, dir / "down-p"), "Only in " + mirror.string() + ": empty-folder\n");
            }
        }
    }
}

// get -r and put -r over files that exist already: the command line's --replace answers for
// every file of the walk, as for single files. An upload offers no other name: "rename" keeps
// the server's file and the run says it did not send it.
TEST(FtpFolderTransfer, CommandLineTreesAskBeforeReplacing) {
    if (!test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    const struct {
        const char* what;
        const char* verb;
        std::vector<std::string> options;
        bool replaced;
        int code;
        const char* renamedTo;  // where the incoming top file went instead (null: nowhere)
    } rows[] = {
        {"get, no", "get", {"--replace", "no"}, false, 0, nullptr},
        {"get, rename", "get", {"--replace", "rename"}, false, 0, "top (2).txt"},
        {"get, yes", "get", {"--replace", "yes"}, true, 0, nullptr},
        {"put, no", "put", {"--replace", "no"}, false, 0, nullptr},
        {"put, rename", "put", {"--replace", "rename"}, false, 1, nullptr},
        {"put, yes", "put", {}, true, 0, nullptr},
    };
    for (bool vsftpd : {true, false}) {
        if (!vsftpd && !test::HavePyftpdlib()) continue;
        for (const auto& row : rows) {
            const std::string what = std::string(vsftpd ? "vsftpd: " : "pyftpdlib: ") + row.what;
            const bool get = std::string(row.verb) == "get";
            orv::test::ScratchDir dir;
            const fs::path root = dir / "root", local = dir / "local";
            // The side the files come from, and the same names already on the other side.
            const fs::path from = get ? root / "tree" : local, to = get ? local : root / "tree";
            Put(from / "top.txt", "incoming top");
            Put(from / "sub" / "deep.txt", "incoming deep");
            Put(to / "top.txt", "existing top");
            Put(to / "sub" / "deep.txt", "existing deep");
            for (const fs::path& folder : {root, root / "tree", root / "tree" / "sub"})
                if (fs::exists(folder)) ::chmod(folder.c_str(), 0755);
            orv::test::ScratchDir scratch;
            ServerProcess server;
            ASSERT_TRUE(StartServer(server, scratch, root, vsftpd)) << what;
            const CliRun run =
                Cli(server.port, true, {row.verb, "-r", get ? "tree" : local.string(), get ? local.string() : "tree"},
                    row.options);
            EXPECT_EQ(run.code, row.code) << what;
            const std::string prefix = row.replaced ? "incoming " : "existing ";
            EXPECT_EQ(orv::test::ReadFile(to / "top.txt"), prefix + "top") << what;
            EXPECT_EQ(orv::test::ReadFile(to / "sub" / "deep.txt"), prefix + "deep") << what;
            if (row.renamedTo) EXPECT_EQ(orv::test::ReadFile(to / row.renamedTo), "incoming top") << what;
            size_t files = 0;
            for (const auto& e : fs::recursive_directory_iterator(to)) files += e.is_regular_file() ? 1 : 0;
            EXPECT_EQ(files, row.renamedTo ? 4u : 2u) << what;
        }
    }
}

// Commands on vsftpd, checked on its disk; the folder on show differs from the server's.
TEST(FtpRemoteCommands, EachCommandShowsOnTheServersDisk) {
    if (!test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    orv::test::ScratchDir dir;
    const fs::path root = dir / "root";
    Put(root / "a" / "same.txt", "a");
    Put(root / "b" / "same.txt", "b");
    Put(root / "a" / "old name.txt", "x");
    Put(root / "a" / "keep" / "inside", "not empty");
    Put(root / "a" / "two", "2");
    for (const char* d : {"a", "b", "a/keep"}) ::chmod((root / d).c_str(), 0777);
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartServer(server, scratch, root, true));
    // This vsftpd runs without chroot: the server's paths are the real ones.
    const auto at = [&root](const char* path) { return (root / path).string(); };
    const struct {
        std::vector<std::string> verb;
        int code;
    } steps[] = {
        {{"mkdir", at("a/new folder")}, 0},
        {{"rename", at("a/old name.txt"), at("a/new name.txt")}, 0},
        {{"mv", at("a/new name.txt"), at("a/two"), at("a/new folder")}, 0},
        {{"rmdir", at("a/keep")}, 1},
        {{"mkdir", at("a/gone")}, 0},
        {{"rmdir", at("a/gone")}, 0},
        {{"quote", "NOOP"}, 0},
        {{"quote", "XYZZY"}, 1},
    };
    for (const auto& step : steps) EXPECT_EQ(Cli(server.port, true, step.verb).code, step.code) << step.verb[0];
    EXPECT_TRUE(fs::exists(root / "a" / "new folder" / "new name.txt"));
    EXPECT_TRUE(fs::exists(root / "a" / "new folder" / "two"));
    EXPECT_FALSE(fs::exists(root / "a" / "old name.txt"));
    EXPECT_TRUE(fs::exists(root / "a" / "keep" / "inside"));
    EXPECT_FALSE(fs::exists(root / "a" / "gone"));
    // The server starts in b, the folder on show is a: the row of a is deleted, not b's file of
    // the same name.
    int code = -1;
    RunProcessCapture(
        {ORV_FTPCLI, "--port", std::to_string(server.port), "127.0.0.1" + at("b"), "rm", at("a/same.txt")}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(root / "a" / "same.txt"));
    EXPECT_TRUE(fs::exists(root / "b" / "same.txt"));
    // A refused RMD fails alone: the next item is still deleted.
    const std::string log = [&] {
        RecordingEvents ev;
        FtpSession session(ev, test::TestSettings());
        FtpConnectParams p;
        p.address = "127.0.0.1" + at("b");
        p.port = server.port;
        p.user = "anonymous";
        p.password = "guest@";
        session.Post([p](FtpConnection& c) { c.Connect(p); });
        EXPECT_TRUE(ev.WaitFor([&] { return !ev.listings.empty(); }));
        session.Post([folder = at("a")](FtpConnection& c) {
            c.DeleteItems(folder, Entries({Entry("keep", true), Entry("new folder", true), Entry("new folder/two")}));
        });
        EXPECT_TRUE(ev.WaitFor([&] { return ev.listings.size() == 2; }));
        session.Shutdown();
        return ev.AllText();
    }();
    EXPECT_NE(log.find("Fail FTP Command: RMD"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "a" / "new folder" / "two"));
    EXPECT_TRUE(fs::exists(root / "a" / "keep"));
}

// --- the engine on its worker against real servers -----------------------------------------

// Records what a search reports; the copies are the receiver's own.
class WalkEvents : public RecordingEvents {
public:
    std::mutex walkMutex;
    std::vector<std::unique_ptr<SearchFolderRecord>> found;
    int searchDone = 0;
    bool searchCancelled = false;
    std::function<void()> onFirstFolder;
    void OnSearchFolder(std::unique_ptr<SearchFolderRecord> record) override {
        std::function<void()> first;
        {
            std::lock_guard lock(walkMutex);
            found.push_back(std::move(record));
            if (found.size() == 1) first = onFirstFolder;
        }
        if (first) first();
        Note();
    }
    void OnSearchDone(uint32_t, bool cancelled) override {
        {
            std::lock_guard lock(walkMutex);
            ++searchDone;
            searchCancelled = cancelled;
        }
        Note();
    }
    // Every failed list that left, as the report shows it: "path | why" a row; and the records.
    std::vector<std::string> reported;
    RemoteFolderList kept;
    void OnTransferDone(std::unique_ptr<TransferDoneRecord> record) override {
        if (record) {
            std::lock_guard lock(walkMutex);
            for (const ReportRow& row : BuildReportRows(record->folders))
                reported.push_back(row.name + " | " + row.error);
            for (const RemoteFolder& r : record->folders) kept.push_back(CopyRemoteFolder(r));
        }
        RecordingEvents::OnTransferDone(std::move(record));
    }
    // Wakes WaitFor through an ordinary recorded event.
    void Note() { AppendFtpLog("note\r\n"); }
};

// A session with a transfer queue on its worker, logged in to a server on 127.0.0.1.
struct Walker {
    WalkEvents ev;
    FtpSettings settings;
    FtpSession session{ev, settings};
    std::unique_ptr<FtpTransferQueue> queue;

    explicit Walker(const FtpSettings& s = test::TestSettings(5)) : settings(s) {}

    ~Walker() {
        Run([this](FtpConnection&) { queue.reset(); });
        session.Shutdown();
        if (::testing::Test::HasFailure())
            for (const std::string& line : ev.log) std::fprintf(stderr, "log: %s", line.c_str());
    }
    void Run(std::function<void(FtpConnection&)> f) { test::RunOnWorker(session, std::move(f)); }
    bool Connect(int port, const std::string& folder) {
        FtpConnectParams p;
        p.address = "127.0.0.1" + folder;
        p.port = port;
        p.user = "anonymous";
        p.password = "guest@";
        session.Post([this, p](FtpConnection& c) {
            queue = std::make_unique<FtpTransferQueue>(c, ev, settings);
            c.Connect(p);
        });
        return ev.WaitFor([&] { return !ev.listings.empty() || ev.disconnected > 0; }) && !ev.listings.empty();
    }
    // Runs the start on the worker, then waits until the connection is idle again.
    bool Walk(std::function<bool(FtpTransferQueue&)> start, std::chrono::seconds limit = 60s) {
        bool started = false;
        Run([&](FtpConnection&) { started = start(*queue); });
        if (!started) return false;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            bool idle = false;
            Run([&](FtpConnection& c) { idle = c.Status() == FTP_READY || c.Status() == FTP_DISCONNECTED; });
            if (idle) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    std::vector<std::string> LogWith(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : ev.log)
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(0, line.size() - 2));
        return out;
    }
};

// Served links to "." and "..", a 200-level tree, a LIST refused, PWD without quotes, and a 421
// while entering a folder: each walk ends with a log line, the rest of the tree comes down.
TEST(FtpFolderWalk, LoopsDepthRefusalsAndADroppedSessionEndTheWalk) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir dir;
    const fs::path tree = dir / "root" / "tree";
    Put(tree / "a.txt", "a");
    fs::create_symlink(".", tree / "loop");
    fs::create_symlink("..", tree / "up");
    Put(tree / "refused" / "hidden.txt", "never listed");
    Put(tree / "refused" / "below" / "never.txt", "never walked");
    Put(tree / "z" / "after.txt", "after the refused folder");
    fs::path deep = tree / "deep";
    for (int i = 0; i < 200; ++i) deep /= "d";
    Put(deep / "bottom.txt", "too deep");
    Put(tree / "deep" / "d" / "one.txt", "level 2");
    const struct {
        const char* what;
        std::vector<std::string> args;
    } servers[] = {
        {"quoted PWD", {"--refuse-list", "refused"}},
        {"PWD without quotes", {"--refuse-list", "refused", "--pwd-unquoted"}},
    };
    for (const auto& srv : servers) {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartServer(server, scratch, dir / "root", false, srv.args)) << srv.what;
        Walker w;
        ASSERT_TRUE(w.Connect(server.port, "")) << srv.what;
        const fs::path local = dir / "local";
        fs::remove_all(local);
        ASSERT_TRUE(w.Walk([&](FtpTransferQueue& q) { return q.DownloadFolder("/tree", local.string()); })) << srv.what;
        EXPECT_EQ(orv::test::ReadFile(local / "a.txt"), "a") << srv.what;
        EXPECT_EQ(orv::test::ReadFile(local / "z" / "after.txt"), "after the refused folder") << srv.what;
        EXPECT_EQ(orv::test::ReadFile(local / "deep" / "d" / "one.txt"), "level 2") << srv.what;
        EXPECT_FALSE(fs::exists(local / "refused")) << srv.what;
        const auto skipped = w.LogWith("Skip list: ");
        ASSERT_EQ(skipped.size(), 2u) << srv.what;
        EXPECT_EQ(skipped[0].rfind("Skip list: /tree/deep/d/d", 0), 0u) << srv.what;
        EXPECT_NE(skipped[0].find("deeper than 64 levels"), std::string::npos) << srv.what;
        EXPECT_EQ(skipped[1], "Skip list: /tree/refused (Listing refused.)") << srv.what;
        // Links are files here: a link to a folder fails as that item.
        EXPECT_EQ(w.LogWith("Fail download: loop").size(), 1u) << srv.what;
        EXPECT_EQ(w.LogWith("Fail download: up").size(), 1u) << srv.what;
        EXPECT_EQ(w.ev.transferDone, 1) << srv.what;
    }
    // A 421 while entering a folder ends the session and the walk.
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartServer(server, scratch, dir / "root", false, {"--drop-on-cwd", "refused"}));
    Walker w;
    ASSERT_TRUE(w.Connect(server.port, ""));
    ASSERT_TRUE(w.Walk([&](FtpTransferQueue& q) { return q.DownloadFolder("/tree", (dir / "dropped").string()); }));
    EXPECT_EQ(w.ev.disconnected, 1);
    EXPECT_EQ(w.LogWith("Disconnect: 127.0.0.1").size(), 1u);
    EXPECT_EQ(w.ev.transferDone, 1);
    // Every folder the walk had not listed yet is in the report, not only the one it was in.
    for (const char* folder : {"refused", "z", "deep"}) {
        if (fs::exists(dir / "dropped" / folder)) continue;
        const std::string row = std::string("/tree/") + folder + " | ";
        EXPECT_TRUE(std::any_of(w.ev.reported.begin(), w.ev.reported.end(), [&](const std::string& r) {
            return r.rfind(row, 0) == 0;
        })) << folder;
    }
}

// A tree of files with names and dates a search chooses from.
void MakeSearchTree(const fs::path& s) {
    const auto put = [](const fs::path& p, const char* when) {
        Put(p, p.filename().string());
        const std::string stamp = when;
        RunProcess({"/usr/bin/touch", "-d", stamp, "--", p.string()});
    };
    put(s / "notes.TXT", "2021-03-10 12:00:00Z");
    put(s / "a.txt", "2023-07-20 12:00:00Z");
    put(s / "img" / "b.txt", "2023-07-20 12:00:00Z");
    put(s / "img" / "c.png", "2023-07-20 12:00:00Z");
    put(s / "img" / "deep" / "d.txt", "2021-03-10 12:00:00Z");
    put(s / "x.txt" / "e.md", "2023-07-20 12:00:00Z");
    put(s / "x.txt" / "b.TXT", "2021-03-10 12:00:00Z");
    fs::create_directories(s / "empty");
    for (const auto& e : fs::recursive_directory_iterator(s))
        if (e.is_directory()) ::chmod(e.path().c_str(), 0755);
}

// `find` on the served folder, paths relative to it, kind first ("f" or "d"), sorted.
std::vector<std::string> Find(const fs::path& root, std::vector<std::string> tests) {
    std::vector<std::string> argv = {"/usr/bin/find", root.string(), "-mindepth", "1"};
    argv.insert(argv.end(), tests.begin(), tests.end());
    argv.insert(argv.end(), {"-printf", "%y\t%P\n"});
    std::istringstream in(RunProcessCapture(argv).value_or(""));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    std::sort(out.begin(), out.end());
    return out;
}

// What ftpcli's find printed, relative to the folder searched.
std::vector<std::string> Found(const std::string& printed, const std::string& searched) {
    std::istringstream in(printed);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(searched + "/");
        out.push_back(at == std::string::npos ? line : line.substr(0, 2) + line.substr(at + searched.size() + 1));
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FtpSearch, MatchesEqualFindOnTheServedFolder) {
    if (!test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd missing";
    orv::test::ScratchDir dir;
    const fs::path root = dir / "root";
    MakeSearchTree(root / "s");
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartServer(server, scratch, root, true));
    const std::string searched = (root / "s").string();
    const long from = 1640995200;   // 2022-01-01
    const long until = 1704067200;  // 2024-01-01
    const struct {
        const char* what;
        std::vector<std::string> options, find, findTests;
    } rows[] = {
        {"one folder", {}, {"find", searched}, {"-maxdepth", "1"}},
        {"every folder", {}, {"find", "-r", searched}, {"-type", "f"}},
        {"pattern: folders are walked all the same",
         {"--name", "*.txt"},
         {"find", "-r", searched},
         {"-type", "f", "-iname", "*.txt"}},
        {"accept and reject lists",
         {"--include", "txt;png", "--exclude", "b.txt"},
         {"find", "-r", searched},
         {"-type", "f", "(", "-iname", "*txt", "-o", "-iname", "*png", ")", "!", "-iname", "b.txt"}},
        {"dates",
         {},
         {"find", "-r", "-from", std::to_string(from), "-until", std::to_string(until), searched},
         {"-type", "f", "-newermt", "2022-01-01", "!", "-newermt", "2024-01-01"}},
    };
    for (const auto& row : rows) {
        const CliRun run = Cli(server.port, true, row.find, row.options);
        EXPECT_EQ(run.code, 0) << row.what;
        EXPECT_EQ(Found(run.out, searched), Find(root / "s", row.findTests)) << row.what;
    }
}

// One event per folder and one at the end; a Cancel mid-search leaves every delivered copy the
// receiver's own (AddressSanitizer checks they are still there after the queue let go).
TEST(FtpSearch, OneEventPerFolderAndCancelLeavesTheCopiesUsable) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir dir;
    const fs::path root = dir / "root";
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 3; ++j)
            Put(root / "s" / ("f" + std::to_string(i)) / ("g" + std::to_string(j)) / "leaf.txt", "leaf");
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartServer(server, scratch, root, false));
    {
        Walker w;
        ASSERT_TRUE(w.Connect(server.port, ""));
        ASSERT_TRUE(w.Walk([](FtpTransferQueue& q) { return q.SearchFolders("/s", true); }));
        std::lock_guard lock(w.ev.walkMutex);
        EXPECT_EQ(w.ev.found.size(), 1u + 12u + 36u);
        EXPECT_EQ(w.ev.searchDone, 1);
        EXPECT_FALSE(w.ev.searchCancelled);
        size_t leaves = 0;
        for (const auto& f : w.ev.found)
            for (const RemoteItem& item : f->items) leaves += item.name == "leaf.txt";
        EXPECT_EQ(leaves, 36u);
    }
    Walker w;
    ASSERT_TRUE(w.Connect(server.port, ""));
    w.ev.onFirstFolder = [&w] {
        // On the worker, inside the report: the Cancel is posted and runs after it.
        w.session.Post([&w](FtpConnection&) { w.queue->Cancel(); });
    };
    ASSERT_TRUE(w.Walk([](FtpTransferQueue& q) { return q.SearchFolders("/s", true); }));
    ASSERT_TRUE(w.ev.WaitFor([&] { return w.ev.searchDone == 1; }));
    std::lock_guard lock(w.ev.walkMutex);
    EXPECT_TRUE(w.ev.searchCancelled);
    EXPECT_EQ(w.ev.transferDone, 0);
    EXPECT_GE(w.ev.found.size(), 1u);
    EXPECT_LT(w.ev.found.size(), 1u + 12u + 36u);
    std::string all;
    for (const auto& f : w.ev.found) {
        all += f->folder;
        for (const RemoteItem& item : f->items) all += item.name;
    }
    EXPECT_NE(all.find("/s"), std::string::npos);
}

// A folder upload scans with lstat: a local link loop is sent as a file (and fails as that
// item), a FIFO is skipped without blocking, the include list keeps index.HTM, and the name
// pattern keeps the walk out of a folder that does not match it.
TEST(FtpFolderTransfer, UploadScanSkipsFifosEntersNoLinksAndHonoursTheFilters) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir dir;
    const fs::path src = dir / "src";
    Put(src / "index.HTM", "<html>");
    Put(src / "notes.txt", "notes");
    Put(src / "sub" / "page.htm", "<p>");
    Put(src / "sub" / "skip.bin", "binary");
    fs::create_symlink(".", src / "loop");
    ASSERT_EQ(::mkfifo((src / "pipe").c_str(), 0600), 0);
    fs::create_directories(dir / "root");
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartServer(server, scratch, dir / "root", false));
    {
        Walker w;
        ASSERT_TRUE(w.Connect(server.port, ""));
        w.Run([](FtpConnection& c) { c.SetFilter("", "*.htm", "", 0, 0); });
        ASSERT_TRUE(w.Walk([&](FtpTransferQueue& q) { return q.UploadFiles(src.string(), "/up"); }));
        EXPECT_EQ(orv::test::ReadFile(dir / "root" / "up" / "index.HTM"), "<html>");
        EXPECT_EQ(orv::test::ReadFile(dir / "root" / "up" / "sub" / "page.htm"), "<p>");
        EXPECT_FALSE(fs::exists(dir / "root" / "up" / "notes.txt"));
        EXPECT_FALSE(fs::exists(dir / "root" / "up" / "sub" / "skip.bin"));
        EXPECT_FALSE(fs::exists(dir / "root" / "up" / "pipe"));
        EXPECT_EQ(w.LogWith("Skip upload: " + (src / "pipe").string()).size(), 1u);
        // The link matches no include pattern; without filters it is sent as a file and fails.
    }
    Walker w;
    ASSERT_TRUE(w.Connect(server.port, ""));
    w.Run([](FtpConnection& c) { c.SetFilter("*.txt", "", "", 0, 0); });
    ASSERT_TRUE(w.Walk([&](FtpTransferQueue& q) { return q.UploadFiles(src.string(), "/txt"); }));
    EXPECT_EQ(orv::test::ReadFile(dir / "root" / "txt" / "notes.txt"), "notes");
    EXPECT_FALSE(fs::exists(dir / "root" / "txt" / "sub"));
    EXPECT_FALSE(fs::exists(dir / "root" / "txt" / "index.HTM"));
    Walker all;
    ASSERT_TRUE(all.Connect(server.port, ""));
    ASSERT_TRUE(all.Walk([&](FtpTransferQueue& q) { return q.UploadFiles(src.string(), "/all"); }));
    EXPECT_EQ(all.LogWith("This file or folder " + (src / "loop").string()).size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "root" / "all" / "loop" / "loop"));
    EXPECT_EQ(orv::test::ReadFile(dir / "root" / "all" / "sub" / "skip.bin"), "binary");
}

// A download into a full or a read-only folder fails that item and leaves the good local file of
// the same name as it was.
TEST(FtpDownload, FullOrReadOnlyFolderKeepsTheGoodLocalFile) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir dir;
    Put(dir / "root" / "big.bin", std::string(1 << 20, 'b'));
    const fs::path small = dir / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) ORV_SKIP_FOR_THIS_USER();
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    orv::test::WriteFile(small / "big.bin", "good old file");
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartServer(server, scratch, dir / "root", false));
    for (const char* what : {"full", "read-only"}) {
        if (std::string(what) == "read-only") {
            std::error_code ec;
            fs::remove(small / "big.bin.orvidex", ec);
            ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
        }
        Walker w;
        ASSERT_TRUE(w.Connect(server.port, "")) << what;
        RemoteFolder r;
        r.sourceFolder = "/";
        r.targetFolder = small.string();
        r.items.push_back(Entry("big.bin"));
        RemoteFolderList list;
        list.push_back(std::move(r));
        ASSERT_TRUE(w.Walk([&](FtpTransferQueue& q) { return q.Download(std::move(list)); })) << what;
        EXPECT_EQ(w.LogWith("Fail download: big.bin").size(), 1u) << what;
        EXPECT_EQ(orv::test::ReadFile(small / "big.bin"), "good old file") << what;
        EXPECT_EQ(w.ev.transferDone, 1) << what;
    }
}

// A folder whose server name holds a CR, reached through a link, comes down whole by the path
// that was entered; files and folders whose names hold a CR fail alone and the failed list (the
// report, and a retry) names each of them.
TEST(FtpFolderWalk, CrNamesAndACrFolderReachedByALinkAreDoneOrReported) {
    if (!test::HavePyftpdlib() || !test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd or python3-pyftpdlib missing";
    orv::test::ScratchDir dir;
    const fs::path root = dir / "root";
    const fs::path inside = root / "tree" / "in\rside";
    Put(inside / "a.txt", "a");
    Put(inside / "b.txt", "b");
    Put(inside / "sub" / "c.txt", "c");
    Put(inside / "sub" / "deeper" / "d.txt", "d");
    Put(inside / "z.txt", "z");
    fs::create_symlink("in\rside", root / "tree" / "via");
    const fs::path plain = root / "tree" / "plain";
    Put(plain / "ok.txt", "ok");
    Put(plain / "cr\rfile.txt", "cr");
    Put(plain / "cr\rfolder" / "x.txt", "x");
    // LF in a name: listed as it is, it is no line end of the listing.
    Put(plain / "lf\nfile.txt", "lf");
    Put(plain / "lf\nfolder" / "x.txt", "x");
    Put(plain / "after" / "y.txt", "y");
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_directory()) ::chmod(e.path().c_str(), 0755);
    for (bool vsftpd : {true, false}) {
        const std::string what = vsftpd ? "vsftpd" : "pyftpdlib";
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartServer(server, scratch, root, vsftpd)) << what;
        // vsftpd runs without chroot: its paths are the real ones.
        const std::string tree = vsftpd ? (root / "tree").string() : "/tree";
        const fs::path local = dir / ("down-" + what);
        {
            Walker w;
            ASSERT_TRUE(w.Connect(server.port, "")) << what;
            ASSERT_TRUE(w.Walk([&](FtpTransferQueue& q) { return q.DownloadFolder(tree + "/via", local.string()); }))
                << what;
            EXPECT_EQ(DiffTrees(inside, local), "") << what;
            EXPECT_EQ(w.ev.reported, std::vector<std::string>{}) << what;
            EXPECT_EQ(w.ev.transferDone, 0) << what;
        }
        Walker w;
        ASSERT_TRUE(w.Connect(server.port, "")) << what;
        const fs::path plainLocal = dir / ("plain-" + what);
        ASSERT_TRUE(w.Walk([&](FtpTransferQueue& q) { return q.DownloadFolder(tree + "/plain", plainLocal.string()); }))
            << what;
        EXPECT_EQ(orv::test::ReadFile(plainLocal / "ok.txt"), "ok") << what;
        EXPECT_EQ(orv::test::ReadFile(plainLocal / "after" / "y.txt"), "y") << what;
        std::vector<std::string> reported = w.ev.reported;
        std::sort(reported.begin(), reported.end());
        ASSERT_EQ(reported.size(), 4u) << what << testing::PrintToString(reported);
        EXPECT_EQ(reported[0], tree + "/plain/cr\rfile.txt | " + kLineBreakInName) << what;
        EXPECT_EQ(reported[1], tree + "/plain/cr\rfolder | " + kLineBreakInName) << what;
        EXPECT_EQ(reported[2], tree + "/plain/lf\nfile.txt | " + kLineBreakInName) << what;
        EXPECT_EQ(reported[3], tree + "/plain/lf\nfolder | " + kLineBreakInName) << what;
        EXPECT_EQ(w.ev.transferDone, 1) << what;
        // The kept folders are walked again by a retry (and fail again, for the same reason).
        RemoteFolderList again;
        for (const RemoteFolder& r : w.ev.kept)
            if (r.items.empty()) again.push_back(CopyRemoteFolder(r));
        ASSERT_EQ(again.size(), 2u) << what;
        EXPECT_EQ(again[0].needsListing, 1) << what;
        w.ev.reported.clear();
        ASSERT_TRUE(w.Walk([&](FtpTransferQueue& q) { return q.Restart(std::move(again)); })) << what;
        reported = w.ev.reported;
        std::sort(reported.begin(), reported.end());
        ASSERT_EQ(reported.size(), 2u) << what;
        EXPECT_EQ(reported[0], tree + "/plain/cr\rfolder | " + kLineBreakInName) << what;
        EXPECT_EQ(reported[1], tree + "/plain/lf\nfolder | " + kLineBreakInName) << what;
    }
}

// A listed name holding a NUL (no file name can hold one) is no entry, but the walk does not
// drop it in silence: ftpcli get -r fetches the rest, keeps that item as failed and exits 1.
TEST(FtpFolderWalk, AListedNameHoldingANulIsReportedNotDropped) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir scratch;
    orv::test::WriteFile(scratch / "script.json",
                         R"({"listing":"-rw-r--r-- 1 u g 2 Jan 01  2020 a.txt\r\n)"
                         R"(-rw-r--r-- 1 u g 2 Jan 01  2020 x\u0000y\r\n","retr":{"data":"ok"}})");
    ServerProcess server;
    ASSERT_TRUE(test::StartTestServer(
        server, scratch.Path(),
        {"script", "--script", (scratch / "script.json").string(), "--record", (scratch / "record.txt").string()}));
    const fs::path local = scratch / "down";
    const fs::path kept = scratch / "kept.txt";
    const CliRun get = Cli(server.port, true, {"get", "-r", "/", local.string()}, {"--keep", kept.string()});
    EXPECT_EQ(get.code, 1) << get.out;
    EXPECT_EQ(orv::test::ReadFile(local / "a.txt"), "ok");
    EXPECT_NE(orv::test::ReadFile(kept).find(std::string("x\0y", 3)), std::string::npos) << orv::test::ReadFile(kept);
}

// A first listing that a server keeps sending in blocks (each block is progress, so the engine's
// time-out does not end it) is ended by ftpcli's own last guard: exit 1, and stderr says what
// ended it rather than nothing.
TEST(FtpFolderWalk, FtpcliSaysWhenItsOwnGuardEndsAListing) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir scratch;
    std::string listing;
    for (int i = 0; i < 8000; ++i)  // 350 KB: 43 blocks, one each half second
        listing += "-rw-r--r-- 1 u g 1 Jan 01  2020 file-" + std::to_string(100000 + i) + "\\r\\n";
    orv::test::WriteFile(scratch / "script.json",
                         R"({"list_order":"trickle_blocks","trickle_after":0,"block_size":8192,"block_delay":0.5,)"
                         R"("listing":")" +
                             listing + "\"}");
    ServerProcess server;
    ASSERT_TRUE(test::StartTestServer(
        server, scratch.Path(),
        {"script", "--script", (scratch / "script.json").string(), "--record", (scratch / "record.txt").string()}));
    int code = -1;
    // (Its standard error with its output.)
    const std::string out = RunProcessCapture({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", ORV_FTPCLI, "--port",
                                               std::to_string(server.port), "--timeout", "1", "127.0.0.1"},
                                              &code)
                                .value_or("");
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("ftpcli's own limit"), std::string::npos) << out.substr(0, 400);
}

// An upload walk: local files and folders whose names hold CR or LF have no name on the server;
// each fails alone, the rest goes up, and the failed list names each of them.
TEST(FtpFolderWalk, UploadOfLineBreakNamesReportsEachAndSendsTheRest) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir dir;
    const fs::path src = dir / "src";
    Put(src / "ok.txt", "ok");
    Put(src / "cr\rfile.txt", "cr");
    Put(src / "lf\nfile.txt", "lf");
    Put(src / "lf\nfolder" / "x.txt", "x");
    Put(src / "sub" / "y.txt", "y");
    fs::create_directories(dir / "root");
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartServer(server, scratch, dir / "root", false));
    Walker w;
    ASSERT_TRUE(w.Connect(server.port, ""));
    ASSERT_TRUE(w.Walk([&](FtpTransferQueue& q) { return q.UploadFiles(src.string(), "/up"); }));
    EXPECT_EQ(orv::test::ReadFile(dir / "root" / "up" / "ok.txt"), "ok");
    EXPECT_EQ(orv::test::ReadFile(dir / "root" / "up" / "sub" / "y.txt"), "y");
    std::vector<std::string> reported = w.ev.reported;
    std::sort(reported.begin(), reported.end());
    const std::string why = std::string(" | ") + kLineBreakInName;
    EXPECT_EQ(reported,
              (std::vector<std::string>{(src / "cr\rfile.txt").string() + why, (src / "lf\nfile.txt").string() + why,
                                        (src / "lf\nfolder").string() + why}));
    EXPECT_EQ(w.ev.transferDone, 1);
}

// ftpcli: a folder a walk could not list is kept (--keep) as a folder to walk, and --resume walks
// it; a verb after a transfer that failed does not make the run a success.
TEST(FtpFolderTransfer, CommandLineKeepsUnlistedFoldersAndAFailureOutlastsAVerb) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    orv::test::ScratchDir dir;
    const fs::path root = dir / "root";
    Put(root / "tree" / "a.txt", "a");
    Put(root / "tree" / "refused" / "b.txt", "b");
    Put(root / "tree" / "refused" / "below" / "c.txt", "c");
    const fs::path local = dir / "local", kept = dir / "kept.txt";
    {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartServer(server, scratch, root, false, {"--refuse-list", "refused"}));
        const CliRun get = Cli(server.port, true, {"get", "-r", "/tree", local.string()}, {"--keep", kept.string()});
        EXPECT_EQ(get.code, 1);
        EXPECT_EQ(orv::test::ReadFile(local / "a.txt"), "a");
        EXPECT_FALSE(fs::exists(local / "refused"));
        // A file that is not there, then a verb that works: the run still failed.
        const CliRun both =
            Cli(server.port, true, {"mkdir", "/made"}, {"--get", "missing.txt", "--to", local.string()});
        EXPECT_EQ(both.code, 1);
        EXPECT_TRUE(fs::is_directory(root / "made"));
        const CliRun verbOnly = Cli(server.port, true, {"mkdir", "/made2"});
        EXPECT_EQ(verbOnly.code, 0);
    }
    // The server lists the folder now: the kept list brings it down, with what lies below it.
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartServer(server, scratch, root, false));
    const CliRun resume = Cli(server.port, true, {}, {"--resume", kept.string()});
    EXPECT_EQ(resume.code, 0) << resume.out;
    EXPECT_EQ(orv::test::ReadFile(local / "refused" / "b.txt"), "b");
    EXPECT_EQ(orv::test::ReadFile(local / "refused" / "below" / "c.txt"), "c");
}

// Links whose server answers no SIZE: the folder that holds their targets is listed once for the
// whole queue. A server that trickles that listing (a block now and then, for ever) holds it off
// only for the listing's time bound: the listing fails with a message, once, and the links come
// down unchecked.
TEST(FtpDownload, ALinkTargetsFolderIsListedOnceAndATricklingListingEnds) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3 missing";
    std::string listing = "-rw-r--r-- 1 u g 10 Jan 01  2020 target.bin\r\n";
    for (int i = 0; i < 300; ++i) listing += "-rw-r--r-- 1 u g 1 Jan 01  2020 other" + std::to_string(i) + "\r\n";
    const struct {
        const char* what;
        std::string order;
        bool checked;  // the size came from the listing
    } rows[] = {
        {"listed", R"("list_order":"close_first")", true},
        {"trickled", R"("list_order":"trickle_blocks","trickle_after":1,"block_size":8192,"block_delay":0.5)", false},
    };
    for (const auto& row : rows) {
        orv::test::ScratchDir scratch;
        const fs::path script = scratch / "script.json";
        orv::test::WriteFile(
            script, "{" + row.order + R"(,"retr":{"data":"0123456789"},"listing":")" + [&] {
                std::string escaped;
                for (char ch : listing) escaped += ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : std::string(1, ch);
                return escaped;
            }() + "\"}");
        const fs::path record = scratch / "record.txt";
        ServerProcess server;
        ASSERT_TRUE(test::StartTestServer(server, scratch.Path(),
                                          {"script", "--script", script.string(), "--record", record.string()}))
            << row.what;
        FtpSettings settings = test::TestSettings(5);
        settings.maxListingSeconds = 2;  // the block every 0.5 s holds the reply time-out off
        Walker w(settings);
        ASSERT_TRUE(w.Connect(server.port, "")) << row.what;
        orv::test::ScratchDir local;
        RemoteFolder r;
        r.sourceFolder = "/links";
        r.targetFolder = local.Path().string();
        for (int i = 0; i < 5; ++i) {
            RemoteItem link = Entry(("link" + std::to_string(i)).c_str(), false, true);
            link.linkTarget = "/data/target.bin";
            r.items.push_back(std::move(link));
        }
        RemoteFolderList list;
        list.push_back(std::move(r));
        ASSERT_TRUE(w.Walk([&](FtpTransferQueue& q) { return q.Download(std::move(list)); })) << row.what;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(orv::test::ReadFile(local / ("link" + std::to_string(i))), "0123456789") << row.what << i;
        std::istringstream recorded(orv::test::ReadFile(record));
        int lists = 0, targetCwds = 0;
        for (std::string line; std::getline(recorded, line);) {
            lists += line.rfind("LIST", 0) == 0 ? 1 : 0;
            targetCwds += line == "CWD /data/" ? 1 : 0;
        }
        EXPECT_EQ(lists, 2) << row.what;  // the folder on show, then the targets' folder once
        EXPECT_EQ(targetCwds, 1) << row.what;
        const auto overTime = w.LogWith(
            "The folder of the target of link0 could not be listed (LIST (the listing took "
            "longer than 2 seconds))");
        EXPECT_EQ(overTime.size(), row.checked ? 0u : 1u) << row.what;
        EXPECT_EQ(w.ev.reported.size(), row.checked ? 0u : 5u) << row.what;
        for (const std::string& line : w.ev.reported)
            EXPECT_NE(line.find(kSizeUncheckedText), std::string::npos) << row.what << line;
    }
}
}  // namespace
}  // namespace orv::ftp
