// The engine against real servers on 127.0.0.1: Debian's vsftpd, pyftpdlib with handler
// subclasses, and a scripted peer for firewall logins, hangs, 421 and odd listings.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <sstream>

#include "common/Notifier.h"
#include "common/Process.h"

#include "ftp/FtpSession.h"
#include "tests/ftp/FtpTestSupport.h"

namespace orv::ftp {
namespace {

using namespace std::chrono_literals;
using test::RecordingEvents;
using test::ServerProcess;
using test::TestSettings;
namespace fs = std::filesystem;

// 2020-05-17 10:20 UTC: old enough that ls-style listings show the year.
constexpr int64_t kFileTime = 1589710800;

// Sets the access time and the modification time to the same whole second; utimes takes them in
// that order. ExpectListingOf then has one known date to compare against.
void SetTime(const fs::path& p) {
    struct timeval tv[2] = {{kFileTime, 0}, {kFileTime, 0}};
    ::utimes(p.c_str(), tv);
}

// The served folder: what every listing of it must show.
struct Folder {
    // dir must stay above root, because members are initialised in the order they are declared and
    // root is built from dir.
    orv::test::ScratchDir dir;
    fs::path root;
    // Top level only: sub/inner.txt is served but has no entry here. A folder is entered with size
    // 0, which is also what ExpectListingOf stores for folders, whatever number the server
    // reports.
    std::map<std::string, std::pair<bool, uint64_t>> want;  // name -> (folder, size)
    Folder() : root(dir / "root") {
        fs::create_directories(root / "sub");
        orv::test::WriteFile(root / "alpha.txt", "hello");
        orv::test::WriteFile(root / "with space.bin", std::string(1234, 'b'));
        orv::test::WriteFile(root / "sub" / "inner.txt", "in");
        // The times are set after all the writes, because creating inner.txt updates the
        // modification time of "sub". Stamping the folder earlier would leave it with today's date
        // and fail the day check.
        for (const char* n : {"alpha.txt", "with space.bin", "sub/inner.txt", "sub"}) SetTime(root / n);
        want = {{"alpha.txt", {false, 5}}, {"with space.bin", {false, 1234}}, {"sub", {true, 0}}};
    }
};

// A session with its recorder; every wait is bounded.
struct Client {
    // ev must stay above session. The session is given ev when it is constructed, and members are
    // destroyed in reverse order, so the recorder outlives the session that reports to it.
    RecordingEvents ev;
    FtpSession session;
    // The answerer captures this, so a Client must stay at the address where it was built. It is
    // installed in the constructor, before a Connect can lead to a password question.
    explicit Client(FtpSettings s = TestSettings()) : session(ev, s) {
        // Answers go back into the engine's queue, as a dialog's answer would.
        ev.answerer = [this](uint64_t id, std::optional<FtpPasswordAnswer> a) {
            session.Post([id, a](FtpConnection& c) { c.AnswerPassword(id, a); });
        };
    }

    // Returns at once; the result shows up in ev later. Site name and item are set in the same
    // posted task, ahead of Connect. The parameters are captured by value, so a caller may change
    // and reuse its own copy straight away.
    void Connect(FtpConnectParams p) {
        session.Post([p](FtpConnection& c) {
            c.SetSiteName("test");
            c.SetSiteItem(1);
            c.Connect(p);
        });
    }
    // Until `count` listings arrived and the connection is idle again, or it is over.
    bool WaitListed(size_t count = 1) {
        // count is the total since the Client was made, so the second listing is awaited with 2.
        // Asking for 1 again would succeed at once on the old listing and the old FTP_READY. A
        // disconnect or failed connect also ends the wait, and the size check after it then turns
        // a missing listing into false instead of a long wait.
        return ev.WaitFor([&] {
            return (ev.listings.size() >= count && !ev.statuses.empty() && ev.statuses.back() == FTP_READY) ||
                   ev.disconnected > 0 || !ev.connectFailures.empty();
        }) && ev.listings.size() >= count;
    }
    // True for a lost connection as well as for one that never came up. A test that cares which it
    // was has to look at disconnected, connectFailures or the log afterwards.
    bool WaitClosed() {
        return ev.WaitFor([&] { return ev.disconnected > 0 || !ev.connectFailures.empty(); });
    }
    // Runs f as a posted task and brings its result back to the test thread, so connection state
    // is read where the engine uses it. f must return a value, since the result is passed to
    // set_value.
    template <typename F>
    auto Query(F f) {
        // The promise is shared with the task. If the wait below gives up after 20 s, a task that
        // runs later still has a live promise to write to.
        auto promise = std::make_shared<std::promise<decltype(f(std::declval<FtpConnection&>()))>>();
        auto future = promise->get_future();
        session.Post([promise, f](FtpConnection& c) { promise->set_value(f(c)); });
        if (future.wait_for(20s) != std::future_status::ready) throw std::runtime_error("worker did not answer");
        return future.get();
    }
};

// Anonymous login on loopback. The password is a distinctive text on purpose of the checks: the
// listing test searches everything recorded for it and expects no match.
FtpConnectParams Local(int port, bool passive = true) {
    FtpConnectParams p;
    p.address = "127.0.0.1";
    p.port = port;
    p.user = "anonymous";
    p.password = "guest@example.invalid";
    p.passive = passive ? 1 : 0;
    return p;
}

// vsftpd for an empty argument list, else ftp_test_server.py with the arguments, over `root`.
bool StartOver(ServerProcess& server, const orv::test::ScratchDir& scratch, std::vector<std::string> args,
               const fs::path& root) {
    // The choice hangs on args being empty before --root is added. args is a by-value copy, so the
    // caller's table row stays empty and can still be tested for vsftpd afterwards.
    if (args.empty()) return test::StartVsftpd(server, scratch.Path(), root);
    args.insert(args.end(), {"--root", root.string()});
    return test::StartTestServer(server, scratch.Path(), args);
}

// Compares by name, so the order of the listing does not matter. Times are cut to whole days:
// 1589710800 / 86400 is 18399, and midnight of that day, 1589673600, gives 18399 too, so a style
// that shows no clock still passes.
void ExpectListingOf(const std::vector<test::ListedEntry>& got,
                     const std::map<std::string, std::pair<bool, uint64_t>>& want, const std::string& what) {
    std::map<std::string, std::pair<bool, uint64_t>> seen;
    for (const auto& e : got) {
        seen[e.name] = {e.folder, e.folder ? 0 : e.size};
        // Listings show the day (ls-style: no clock for old files), DOS the minute, EPLF the second.
        EXPECT_EQ(e.modified / 86400, kFileTime / 86400) << what << " " << e.name;
    }
    EXPECT_EQ(seen, want) << what;
}

TEST(FtpRealServers, ListsTheSameFolderInEveryStyleAndMode) {
    if (!test::HavePyftpdlib() || !test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd or python3-pyftpdlib missing";
    Folder folder;
    struct Server {
        const char* name;
        std::vector<std::string> args;
    };
    const Server servers[] = {
        {"vsftpd", {}},
        {"pyftpdlib unix", {"pyftpd", "--style", "unix"}},
        {"pyftpdlib dos", {"pyftpd", "--style", "dos"}},
        {"pyftpdlib eplf", {"pyftpd", "--style", "eplf"}},
    };
    // Each server gets its own scratch folder but all serve the same test folder. One server
    // process handles both the passive and the active client, one after the other.
    for (const Server& s : servers) {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartOver(server, scratch, s.args, folder.root)) << s.name;
        for (bool passive : {true, false}) {
            const std::string what = std::string(s.name) + (passive ? " passive" : " active");
            Client client;
            client.Connect(Local(server.port, passive));
            ASSERT_TRUE(client.WaitListed()) << what;
            ExpectListingOf(client.ev.listings[0], folder.want, what);
            // A second folder, by a relative CWD.
            client.session.Post([](FtpConnection& c) { c.ListFolder("sub"); });
            ASSERT_TRUE(client.WaitListed(2)) << what;
            ASSERT_EQ(client.ev.listings[1].size(), 1u) << what;
            EXPECT_EQ(client.ev.listings[1][0].name, "inner.txt") << what;
            // Only the tail is compared, because the part before it depends on what the server
            // calls its starting folder.
            EXPECT_EQ(client.ev.listedFolders[1].substr(client.ev.listedFolders[1].size() - 4), "/sub") << what;
            const int format = client.Query([](FtpConnection& c) { return c.ListFormatLearned(); });
            EXPECT_EQ(format, LIST_FORMAT_GENERAL) << what;
            EXPECT_TRUE(client.ev.HasLog("FTP: Connected: 127.0.0.1:" + std::to_string(server.port))) << what;
            // The login password must not reach the recorded text, whichever server or mode is
            // used.
            EXPECT_EQ(client.ev.AllText().find("guest@example.invalid"), std::string::npos) << what;
        }
        if (s.args.empty()) {
            // The server's own protocol log shows what the engine sent.
            const std::string log = orv::test::ReadFile(scratch / "vsftpd.log");
            // Checked after both modes have run, because PASV comes from the passive client and
            // PORT from the active one. The PORT pattern has no closing quote, as the two port
            // numbers that follow differ from run to run.
            for (const char* cmd : {"\"USER anonymous\"", "\"REST 100\"", "\"PWD\"", "\"TYPE A\"", "\"PASV\"",
                                    "\"PORT 127,0,0,1,", "\"LIST\"", "\"CWD sub/\""})
                EXPECT_NE(log.find(cmd), std::string::npos) << cmd;
        }
    }
}

// The text is written as it is, with no escaping. Callers must hand over valid JSON, including the
// backslashes for line ends inside strings.
fs::path WriteScript(const orv::test::ScratchDir& scratch, const std::string& json) {
    const fs::path p = scratch / "script.json";
    orv::test::WriteFile(p, json);
    return p;
}

// A last line without a line end still counts. A file that cannot be opened gives an empty list,
// which the firewall test catches with its size check.
std::vector<std::string> ReadLines(const fs::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Starts the scripted peer with the script; fills server and the record path.
bool StartScripted(ServerProcess& server, const orv::test::ScratchDir& scratch, const std::string& json) {
    // Both files have fixed names in scratch, so two scripted servers need two scratch folders.
    // The firewall test reads record.txt back to see the commands that arrived.
    return test::StartTestServer(
        server, scratch.Path(),
        {"script", "--script", WriteScript(scratch, json).string(), "--record", (scratch / "record.txt").string()});
}

TEST(FtpScriptedServer, NineFirewallLoginSequences) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3 missing";
    // Each row scripts the firewall's side of one login. Types 0 to 8 make nine sequences; types 2
    // and 8 have a second row each, for a firewall that asks for no password and for passwords
    // typed at a prompt.
    struct Row {
        const char* what;
        int type;
        std::vector<std::pair<std::string, std::string>> dialogue;  // command the firewall expects, its reply
        std::vector<FtpPasswordAnswer> typed;
    };
    const std::string H = "ftp.remote.test";
    // The reply code steers the login: after 331 a PASS follows, while the 230 straight after
    // "USER fwu" in the row without a firewall password skips it. Type 8 packs both logins into
    // one pair, so pw1 and fwpw go out as "PASS pw1@fwpw", the remote password first.
    const Row rows[] = {
        {"0 none", 0, {{"USER anna", "331 pw"}, {"PASS pw1", "230 in"}}, {}},
        {"1 SITE hostname",
         1,
         {{"USER fwu", "331 fw pw"},
          {"PASS fwpw", "230 fw ok"},
          {"SITE " + H, "331 connected, send USER"},
          {"USER anna", "331 pw"},
          {"PASS pw1", "230 in"}},
         {}},
        {"2 USER after logon",
         2,
         {{"USER fwu", "331 fw pw"}, {"PASS fwpw", "230 fw ok"}, {"USER anna@" + H, "331 pw"}, {"PASS pw1", "230 in"}},
         {}},
        {"2 firewall without password",
         2,
         {{"USER fwu", "230 fw ok"}, {"USER anna@" + H, "331 pw"}, {"PASS pw1", "230 in"}},
         {}},
        {"3 Proxy OPEN", 3, {{"Open " + H, "220 connected"}, {"USER anna", "331 pw"}, {"PASS pw1", "230 in"}}, {}},
        {"4 Transparent",
         4,
         {{"USER fwu", "331 fw pw"}, {"PASS fwpw", "230 fw ok"}, {"USER anna", "331 pw"}, {"PASS pw1", "230 in"}},
         {}},
        {"5 USER with no logon", 5, {{"USER anna@" + H, "331 pw"}, {"PASS pw1", "230 in"}}, {}},
        {"6 USER fireID@remoteHost",
         6,
         {{"USER fwu@" + H, "331 fw pw"}, {"PASS fwpw", "230 fw ok"}, {"USER anna", "331 pw"}, {"PASS pw1", "230 in"}},
         {}},
        {"7 USER remoteID@remoteHost fireID", 7, {{"USER anna@" + H + " fwu", "331 pw"}, {"PASS pw1", "230 in"}}, {}},
        {"8 USER remoteID@fireID@remoteHost", 8, {{"USER anna@fwu@" + H, "331 pw"}, {"PASS pw1@fwpw", "230 in"}}, {}},
        {"8 with both passwords typed",
         8,
         {{"USER anna@fwu@" + H, "331 pw"}, {"PASS t1@t2", "230 in"}},
         {{"t1", false}, {"t2", false}}},
    };
    for (const Row& r : rows) {
        orv::test::ScratchDir scratch;
        // Joins the dialogue into JSON steps, with a comma before every step but the first. The
        // pair "USER anna", "331 pw" becomes {"expect":"USER anna","reply":["331 pw"]}. Nothing is
        // escaped, so the table texts must not contain quotes or backslashes.
        std::string steps;
        for (const auto& [cmd, reply] : r.dialogue)
            steps +=
                std::string(steps.empty() ? "" : ",") + "{\"expect\":\"" + cmd + "\",\"reply\":[\"" + reply + "\"]}";
        ServerProcess server;
        ASSERT_TRUE(StartScripted(server, scratch, "{\"steps\":[" + steps + "]}")) << r.what;
        FtpConnectParams p;
        p.address = r.type == 0 ? "127.0.0.1" : H;
        p.port = r.type == 0 ? server.port : 21;
        p.user = "anna";
        // A row with typed answers stores neither pw1 nor fwpw, so its login can only succeed
        // through the prompts. The answers are used in order: t1 is the remote password and t2 the
        // firewall's, which gives "PASS t1@t2".
        p.password = r.typed.empty() ? "pw1" : "";
        p.firewallType = r.type;
        p.firewallHost = "127.0.0.1";
        p.firewallPort = server.port;
        p.firewallUser = "fwu";
        p.firewallPassword = r.typed.empty() ? "fwpw" : "";
        Client client;
        client.ev.passwordAnswers = r.typed;
        client.Connect(p);
        ASSERT_TRUE(client.WaitListed()) << r.what;
        const std::vector<std::string> record = ReadLines(scratch / "record.txt");
        ASSERT_GE(record.size(), r.dialogue.size()) << r.what;
        for (size_t i = 0; i < r.dialogue.size(); ++i) EXPECT_EQ(record[i], r.dialogue[i].first) << r.what;
        EXPECT_EQ(record[r.dialogue.size()], "TYPE I") << r.what;
        for (const char* secret : {"pw1", "fwpw", "t1@t2"})
            EXPECT_EQ(client.ev.AllText().find(secret), std::string::npos) << r.what << " shows " << secret;
    }
}

TEST(FtpScriptedServer, Reply421AtEachStepCloses) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3 missing";
    // Walks through the steps from the greeting to the listing. BANNER is no command, so it is
    // scripted through the banner key and the others through fail_at, for example
    // {"fail_at":{"verb":"USER","reply":"421 Service closing"}}.
    for (const char* verb : {"BANNER", "USER", "PASS", "REST", "PWD", "TYPE", "PASV", "LIST"}) {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        const std::string script = std::string(verb) == "BANNER" ? R"({"banner":["421 Too many users"]})"
                                                                 : std::string(R"({"fail_at":{"verb":")") + verb +
                                                                       R"(","reply":"421 Service closing"}})";
        ASSERT_TRUE(StartScripted(server, scratch, script)) << verb;
        Client client;
        client.Connect(Local(server.port));
        ASSERT_TRUE(client.WaitClosed()) << verb;
        EXPECT_TRUE(client.ev.HasLog("Disconnect: 127.0.0.1:")) << verb;
        // Also at LIST, where the data side may close before the 421: no listing without its
        // final 226.
        EXPECT_TRUE(client.ev.listings.empty()) << verb;
        // An exact count, so a close that is reported twice fails as well as one that is not
        // reported.
        EXPECT_EQ(client.ev.disconnected, 1) << verb;
    }
}

TEST(FtpScriptedServer, DataConnectionQuirks) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3 missing";
    // The doubled backslash leaves \n as an escape for the JSON parser, so the server sends a bare
    // LF between the two lines.
    const std::string listing = "-rw-r--r-- 1 u g 3 Jan  1  2020 one\\n-rw-r--r-- 1 u g 4 Jan  1  2020 two";
    struct Row {
        const char* what;
        std::string script;
        bool passive;
        std::vector<std::string> names;
        int rejected;
    };
    // In the last row the names "../up", "a/b" and ".." could lead out of the listed folder and
    // must be dropped. "big" stays although its size, 99999999999999999999999, does not fit in 64
    // bits; a bad size must not cost the entry, and only its name is compared.
    const Row rows[] = {
        // LF-only lines and a last line without any end.
        {"close before 226", R"({"listing":")" + listing + R"("})", true, {"one", "two"}, 0},
        {"226 before close", R"({"list_order":"226_first","listing":")" + listing + R"("})", true, {"one", "two"}, 0},
        // The reply names another host: the engine still connects to the server it talks to.
        {"PASV naming another host",
         R"({"pasv_host":"10,0,0,7","listing":")" + listing + R"("})",
         true,
         {"one", "two"},
         0},
        {"active", R"({"listing":")" + listing + R"("})", false, {"one", "two"}, 0},
        // A connection from another address is refused before the server's own.
        {"active, foreign knock first",
         R"({"active_from_foreign":"127.0.0.2","listing":")" + listing + R"("})",
         false,
         {"one", "two"},
         1},
        {"hostile names",
         R"({"listing":"-rw-r--r-- 1 u g 1 Jan  1  2020 ../up\r\n-rw-r--r-- 1 u g 1 Jan  1  2020 a/b\r\n)"
         R"(-rw-r--r-- 1 u g 1 Jan  1  2020 ..\r\n-rw-r--r-- 1 u g 99999999999999999999999 Jan  1  2020 big\r\n"})",
         true,
         {"big"},
         0},
    };
    for (const Row& r : rows) {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartScripted(server, scratch, r.script)) << r.what;
        Client client;
        client.Connect(Local(server.port, r.passive));
        ASSERT_TRUE(client.WaitListed()) << r.what;
        // Names go into a vector, so this test also checks that entries arrive in the server's
        // order, unlike ExpectListingOf.
        std::vector<std::string> names;
        for (const auto& e : client.ev.listings[0]) names.push_back(e.name);
        EXPECT_EQ(names, r.names) << r.what;
        EXPECT_EQ(client.session.RejectedDataConnections(), r.rejected) << r.what;
    }
}

TEST(FtpScriptedServer, DataConnectionThatNeverClosesEndsTheListing) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3 missing";
    orv::test::ScratchDir scratch;
    ServerProcess server;
    ASSERT_TRUE(StartScripted(server, scratch, R"({"list_order":"never_close","listing":"x"})"));
    Client client(TestSettings(1));
    client.Connect(Local(server.port));
    // A disconnect also ends the wait, so a wrong close fails on the expectations below without
    // running into the time limit. Conditions inside WaitFor use HasLogUnlocked and code outside
    // uses HasLog; keep to that split when adding more.
    ASSERT_TRUE(client.ev.WaitFor(
        [&] { return client.ev.HasLogUnlocked("Fail FTP Command: LIST") || client.ev.disconnected; }));
    EXPECT_TRUE(client.ev.HasLog("Fail FTP Command: LIST"));
    EXPECT_EQ(client.ev.disconnected, 0);  // the listing ends; the connection stays
}

TEST(FtpScriptedServer, RepliesByteByByteAndOddBanners) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3 missing";
    {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartScripted(
            server, scratch,
            R"({"byte_by_byte":true,"banner":["220-first","123 inner code","220 last"],"listing":"+/,\tdir\r\n"})"));
        Client client;
        client.Connect(Local(server.port));
        ASSERT_TRUE(client.WaitListed());
        EXPECT_EQ(client.ev.listings[0].size(), 1u);
        // The reply is recorded with its code once at the front, and the code is taken off the
        // closing line. "123 inner code" stays whole: its number differs from 220, so it neither
        // ends the reply nor loses its digits.
        EXPECT_EQ(client.ev.replies.front(), "220 first\n123 inner code\nlast");
    }
    {
        // A bare "220" with no text still starts the login.
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartScripted(server, scratch, R"({"banner":["220"],"listing":""})"));
        Client client;
        client.Connect(Local(server.port));
        ASSERT_TRUE(client.WaitListed());
        EXPECT_TRUE(client.ev.listings[0].empty());
    }
    {
        orv::test::ScratchDir scratch;
        Folder folder;
        ServerProcess server;
        ASSERT_TRUE(
            test::StartTestServer(server, scratch.Path(), {"pyftpd", "--odd-banner", "--root", folder.root.string()}));
        Client client;
        client.Connect(Local(server.port));
        ASSERT_TRUE(client.WaitListed());
        // The newline on both sides of the searched text proves that the line sits inside the
        // first reply. Had its 230 been taken for the end, the rest of the banner would have
        // become a reply of its own.
        EXPECT_NE(client.ev.replies.front().find("\n230 this inner line starts with a code\n"), std::string::npos)
            << client.ev.replies.front();
    }
}

// A listing of `count` UNIX lines for the scripted server's JSON ("\r\n" escaped).
std::string ScriptListing(int count) {
    // The line number serves as the size and as part of the name, so every entry is different.
    // ScriptListing(3) gives entry-0 to entry-2 with sizes 0 to 2.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "-rw-r--r-- 1 u g " + std::to_string(i) + " Jan  1  2020 entry-" + std::to_string(i) + "\\r\\n";
    return text;
}

TEST(FtpScriptedServer, ListingsThatDoNotCompleteFail) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3 missing";
    const std::string listing = ScriptListing(2000);
    // keys is a piece of JSON put in front of the listing key, so a piece that is present must end
    // with a comma. A null logLine marks the row that has to succeed.
    struct Row {
        const char* what;
        std::string keys;
        const char* logLine;
    };
    const Row rows[] = {
        {"226 after the data", "", nullptr},
        {"426 after the data", R"("final_reply":"426 Connection closed; transfer aborted.",)",
         "Fail FTP Command: Connection closed; transfer aborted."},
        {"550 after the data", R"("final_reply":"550 Cannot read folder.",)", "Fail FTP Command: Cannot read folder."},
        {"data reset, then 226", R"("list_order":"reset",)", "Fail FTP Command: LIST (data connection reset)"},
        {"control closed before the final reply", R"("list_order":"close_control",)",
         "Fail FTP Command: LIST (connection closed)"},
    };
    for (const Row& r : rows) {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        // Two sessions, because the same server is used twice: first by the engine in this
        // process, then by the command-line tool.
        ASSERT_TRUE(StartScripted(server, scratch, "{\"sessions\":2," + r.keys + "\"listing\":\"" + listing + "\"}"))
            << r.what;
        {
            Client client;
            client.Connect(Local(server.port));
            // Waits for whichever outcome comes first, so a failing row that delivers a listing
            // after all is noticed at once. The good row still needs WaitListed below, because a
            // listing can be recorded before the connection is idle again.
            ASSERT_TRUE(client.ev.WaitFor([&] {
                return client.ev.HasLogUnlocked("Fail FTP Command") || client.ev.disconnected ||
                       !client.ev.listings.empty();
            })) << r.what;
            if (!r.logLine) {
                ASSERT_TRUE(client.WaitListed()) << r.what;
                EXPECT_EQ(client.ev.listings[0].size(), 2000u) << r.what;
            } else {
                EXPECT_TRUE(client.ev.HasLog(r.logLine)) << r.what;
                EXPECT_TRUE(client.ev.listings.empty()) << r.what;
            }
        }  // the scripted server serves one session at a time
        // The command-line tool: the whole folder and 0, or nothing and 1.
        int code = -1;
        const auto out = RunProcessCapture(
            {ORV_FTPCLI, "--port", std::to_string(server.port), "--timeout", "10", "127.0.0.1"}, &code);
        ASSERT_TRUE(out) << r.what;
        EXPECT_EQ(code, r.logLine ? 1 : 0) << r.what;
        // 2001 line ends are the heading line plus 2000 entries. A failed listing must print
        // nothing at all, so a script reading the output never takes part of a folder for the
        // whole.
        EXPECT_EQ(std::count(out->begin(), out->end(), '\n'), r.logLine ? 0 : 2001) << r.what;
    }
}

TEST(FtpScriptedServer, SilentAndSlowServersTimeOut) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3 missing";
    // The slow ones would go on for half a minute or more if every byte held the time-out off.
    // A failed listing leaves the session open; a login or a reply that never comes closes it.
    struct Row {
        const char* what;
        std::string script;
        const char* logLine;
        bool closes;
    };
    // In the PWD row the USER is answered with 230, so no PASS is sent. The third step has no
    // expect and answers the next command with 502; the fourth hangs, and the log names PWD as the
    // command left waiting. The trickled listing is 3 lines of 41 bytes, 123 bytes in all, or
    // about 37 s at 0.3 s each.
    const Row rows[] = {
        {"no banner", R"({"banner":"hang"})", "Fail Connect: 127.0.0.1:", true},
        {"no answer to USER", R"({"steps":[{"expect":"USER anonymous","then":"hang"}]})",
         "Fail Connect: 127.0.0.1:", true},
        {"no answer to PWD",
         R"({"steps":[{"expect":"USER anonymous","reply":["230 in"]},{"expect":"TYPE I","reply":["200 ok"]},)"
         R"({"reply":["502 no"]},{"then":"hang"}]})",
         "Fail FTP Command: PWD", true},
        {"control replies a byte every 0.5 s", R"({"byte_delay":0.5})", "Fail Connect: 127.0.0.1:", true},
        {"listing a byte every 0.3 s",
         R"({"list_order":"trickle","data_byte_delay":0.3,"listing":")" + ScriptListing(3) + "\"}",
         "Fail FTP Command: LIST (data connection timed out)", false},
    };
    for (const Row& r : rows) {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartScripted(server, scratch, r.script)) << r.what;
        Client client(TestSettings(2));
        client.Connect(Local(server.port));
        // Ended by the time-out, not by the trickle's end (a minute away): no listing came.
        ASSERT_TRUE(client.ev.WaitFor([&] { return client.ev.HasLogUnlocked(r.logLine); }, 45s)) << r.what;
        EXPECT_TRUE(client.ev.listings.empty()) << r.what;
        if (r.closes) {
            ASSERT_TRUE(client.WaitClosed()) << r.what;
            EXPECT_TRUE(client.ev.HasLog("Disconnect: 127.0.0.1:")) << r.what;
        } else {
            EXPECT_EQ(client.ev.disconnected, 0) << r.what;
        }
    }
}

TEST(FtpScriptedServer, PasvReplyWithoutParentheses) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3 missing";
    const std::string listing = "-rw-r--r-- 1 u g 3 Jan  1  2020 one";
    // The numbers are found by scanning; the address in them is still not used.
    for (const char* form : {"227 Entering Passive Mode %s,%d,%d", "227 =%s,%d,%d", "227 Passive %s,%d,%d. Go ahead"}) {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        // The format takes the address text and then the two port bytes. With port 5001 the second
        // form reads "227 =10,0,0,7,19,137", since 19 * 256 + 137 = 5001, and the engine must
        // connect to that port on 127.0.0.1.
        ASSERT_TRUE(StartScripted(
            server, scratch,
            std::string(R"({"pasv_host":"10,0,0,7","pasv_format":")") + form + R"(","listing":")" + listing + "\"}"))
            << form;
        Client client;
        client.Connect(Local(server.port));
        ASSERT_TRUE(client.WaitListed()) << form;
        ASSERT_EQ(client.ev.listings[0].size(), 1u) << form;
        EXPECT_EQ(client.ev.listings[0][0].name, "one") << form;
    }
}

TEST(FtpRealServers, LeadingSpacesAndSymbolicLinks) {
    if (!test::HavePyftpdlib() || !test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd or python3-pyftpdlib missing";
    Folder folder;
    // In ls-style lines a single space parts the date from the name. A parser that skips all
    // blanks there would lose these leading spaces, and the lookups by exact name below would
    // fail.
    orv::test::WriteFile(folder.root / " one leading space.txt", "abc");
    orv::test::WriteFile(folder.root / "  two.txt", "abcd");
    // The targets are relative to the folder that holds the link, and the listing has to report
    // them in exactly this form. folder.want is not extended, so this test looks up entries one by
    // one.
    fs::create_directory_symlink("sub", folder.root / "to-sub");
    fs::create_symlink("alpha.txt", folder.root / "to-file");
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"pyftpd"}}) {
        const std::string what = args.empty() ? "vsftpd" : "pyftpdlib";
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartOver(server, scratch, args, folder.root)) << what;
        Client client;
        client.Connect(Local(server.port));
        ASSERT_TRUE(client.WaitListed()) << what;
        std::map<std::string, test::ListedEntry> byName;
        for (const auto& e : client.ev.listings[0]) byName[e.name] = e;
        ASSERT_EQ(byName.count(" one leading space.txt"), 1u) << what;
        EXPECT_EQ(byName[" one leading space.txt"].size, 3u) << what;
        ASSERT_EQ(byName.count("  two.txt"), 1u) << what;
        for (const auto& [name, target] :
             {std::pair<std::string, std::string>{"to-sub", "sub"}, {"to-file", "alpha.txt"}}) {
            ASSERT_EQ(byName.count(name), 1u) << what << " " << name;
            EXPECT_TRUE(byName[name].link) << what << " " << name;
            // Even the link to a folder is listed with folder false, because the listing line only
            // says that it is a link. What it leads to is found out when OpenLink is called.
            EXPECT_FALSE(byName[name].folder) << what << " " << name;
            EXPECT_EQ(byName[name].linkTarget, target) << what << " " << name;
        }
        // Opened: the link to the folder lists the folder; the other is handed back as a file.
        client.session.Post([](FtpConnection& c) { c.OpenLink("to-sub"); });
        ASSERT_TRUE(client.WaitListed(2)) << what;
        ASSERT_EQ(client.ev.listings[1].size(), 1u) << what;
        EXPECT_EQ(client.ev.listings[1][0].name, "inner.txt") << what;
        // Goes back up first, since "to-file" is a relative name and the session is now inside the
        // linked folder. The return is a listing of its own, the third.
        client.session.Post([](FtpConnection& c) { c.ListFolder(".."); });
        ASSERT_TRUE(client.WaitListed(3)) << what;
        client.session.Post([](FtpConnection& c) { c.OpenLink("to-file"); });
        // A link to a file produces no new listing, so WaitListed cannot be used here; the
        // recorder notes the name in linksAsFiles.
        ASSERT_TRUE(client.ev.WaitFor([&] { return !client.ev.linksAsFiles.empty(); })) << what;
        EXPECT_EQ(client.ev.linksAsFiles[0], "to-file") << what;
        // Finding out that to-file is not a folder is a normal result and must not leave a failure
        // line in the log.
        EXPECT_FALSE(client.ev.HasLog("Fail")) << what;
    }
}

TEST(FtpRealServers, RestProbeByServer) {
    if (!test::HavePyftpdlib() || !test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd or python3-pyftpdlib missing";
    Folder folder;
    struct Row {
        const char* what;
        std::vector<std::string> args;
        // Expected result of RestSupported(): 1 where the server answers 350, 0 where it refuses
        // with 502 or 500. It is read through Query, after the login has finished its probe.
        int restSupported;
    };
    const Row rows[] = {
        {"vsftpd: 350 twice", {}, 1},
        {"pyftpdlib, asked after TYPE I: 350 twice", {"pyftpd"}, 1},
        {"pyftpdlib refusing: 502", {"pyftpd", "--rest-reply", "502 Not implemented."}, 0},
        {"pyftpdlib refusing: 500", {"pyftpd", "--rest-reply", "500 Unknown command."}, 0},
    };
    for (const Row& r : rows) {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartOver(server, scratch, r.args, folder.root)) << r.what;
        Client client;
        client.Connect(Local(server.port));
        ASSERT_TRUE(client.WaitListed()) << r.what;  // listed either way
        EXPECT_EQ(client.Query([](FtpConnection& c) { return c.RestSupported(); }), r.restSupported) << r.what;
    }
}

// pyftpdlib over the test folder with one user, "anna", whose password is "Right-Pass1".
struct UserServer {
    // Members are destroyed in reverse order, so server goes first and the folders it works in go
    // after it.
    Folder folder;
    orv::test::ScratchDir scratch;
    ServerProcess server;
    // Returns the result instead of asserting, because gtest's ASSERT macros only work in
    // functions that return void. The caller must wrap the call in ASSERT_TRUE.
    bool Start() {
        return StartOver(server, scratch, {"pyftpd", "--user", "anna", "--password", "Right-Pass1"}, folder.root);
    }
};

TEST(FtpRealServers, UserLoginWithPasswordPrompt) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    UserServer user;
    ASSERT_TRUE(user.Start());
    const Folder& folder = user.folder;
    const ServerProcess& server = user.server;
    struct Row {
        const char* what;
        const char* stored;
        std::vector<FtpPasswordAnswer> typed;
        bool listed;
        int prompts;
        size_t saved;
    };
    // A row that is prompted but has no typed answers stands for Cancel, and the connect then
    // fails. The one answer given with the save flag set is expected to leave two entries in
    // savedSitePasswords, not one.
    const Row rows[] = {
        {"stored password", "Right-Pass1", {}, true, 0, 0},
        {"none stored, typed, not saved", "", {{"Right-Pass1", false}}, true, 1, 0},
        {"wrong stored, 530, typed and saved", "Wrong-Pass9", {{"Right-Pass1", true}}, true, 1, 2},
        {"wrong stored, 530, cancel", "Wrong-Pass9", {}, false, 1, 0},
    };
    for (const Row& r : rows) {
        Client client;
        client.ev.passwordAnswers = r.typed;
        FtpConnectParams p = Local(server.port);
        p.user = "anna";
        p.password = r.stored;
        client.Connect(p);
        if (r.listed) {
            ASSERT_TRUE(client.WaitListed()) << r.what;
            ExpectListingOf(client.ev.listings[0], folder.want, r.what);
        } else {
            ASSERT_TRUE(client.WaitClosed()) << r.what;
            EXPECT_TRUE(client.ev.HasLog("Fail Connect: 127.0.0.1:")) << r.what;
        }
        EXPECT_EQ(client.ev.passwordPrompts, r.prompts) << r.what;
        EXPECT_EQ(client.ev.savedSitePasswords.size(), r.saved) << r.what;
        // Both passwords are searched for in every row, so a rejected one must stay out of the
        // recorded text just like the accepted one.
        const std::string all = client.ev.AllText();
        EXPECT_EQ(all.find("Right-Pass1"), std::string::npos) << r.what;
        EXPECT_EQ(all.find("Wrong-Pass9"), std::string::npos) << r.what;
    }
}

// A notifier that answers password questions from a thread of its own, a little later, as a
// dialog on the UI thread would.
class LateNotifier : public Notifier {
public:
    // Read by the answering thread without the mutex, so it has to be set before the notifier is
    // installed and left alone after that.
    std::optional<std::string> secret;  // nullopt: Cancel
    std::mutex mutex;
    std::vector<Question> asked;
    // Joins before any member is destroyed, because the threads still read secret and call reply.
    // Destroying a std::thread that was not joined would also end the program.
    ~LateNotifier() override {
        for (auto& t : threads_) t.join();
    }
    void Show(NoticeKind, const std::string&, const std::string&) override {}
    // Returns before the answer exists, so the engine has to cope with a reply that arrives later
    // and on a foreign thread. The question is recorded under the mutex because the test and the
    // caller may be on different threads.
    void AskAsync(Question question, AnswerCallback reply) override {
        {
            std::lock_guard lock(mutex);
            asked.push_back(question);
        }
        threads_.emplace_back([this, reply = std::move(reply)] {
            std::this_thread::sleep_for(50ms);
            reply(secret ? Answer{NoticeAnswer::Ok, secret} : Answer{NoticeAnswer::Cancel, {}});
        });
    }

private:
    std::vector<std::thread> threads_;
};

TEST(FtpRealServers, PasswordAskedThroughTheNotifier) {
    if (!test::HavePyftpdlib()) ORV_SKIP_MISSING() << "python3-pyftpdlib missing";
    UserServer user;
    ASSERT_TRUE(user.Start());
    const Folder& folder = user.folder;
    const ServerProcess& server = user.server;
    for (const bool typed : {true, false}) {
        LateNotifier notifier;
        notifier.secret = typed ? std::optional<std::string>("Right-Pass1") : std::nullopt;
        SetNotifier(&notifier);
        {
            // The inner block destroys the client and its session while the notifier is still
            // installed and alive. Only then is it removed and, at the end of the loop body,
            // destroyed.
            Client client;
            client.ev.declineQuestions = true;  // no FTP prompt of its own: the notifier asks
            FtpConnectParams p = Local(server.port);
            p.user = "anna";
            p.password = "";
            client.Connect(p);
            if (typed) {
                ASSERT_TRUE(client.WaitListed());
                ExpectListingOf(client.ev.listings[0], folder.want, "typed at the notifier");
            } else {
                ASSERT_TRUE(client.WaitClosed());
                EXPECT_TRUE(client.ev.HasLog("Fail Connect: 127.0.0.1:"));
            }
            EXPECT_EQ(client.ev.AllText().find("Right-Pass1"), std::string::npos);
        }
        SetNotifier(nullptr);
        // Exactly one question in both cases: a cancelled prompt must not be followed by another.
        ASSERT_EQ(notifier.asked.size(), 1u);
        EXPECT_EQ(notifier.asked[0].kind, QuestionKind::Password);
        EXPECT_NE(notifier.asked[0].text.find("anna"), std::string::npos) << notifier.asked[0].text;
    }
}

TEST(FtpRealServers, RefusedPortAndUnknownHost) {
    Client refused;
    // No server is started on this port, so the connect is refused and the failure comes quickly,
    // not by time-out.
    const int port = test::FreeLoopbackPort();
    refused.Connect(Local(port));
    ASSERT_TRUE(refused.WaitClosed());
    ASSERT_EQ(refused.ev.connectFailures.size(), 1u);
    EXPECT_NE(refused.ev.connectFailures[0].find("Cannot connect"), std::string::npos);

    Client unknown;
    FtpConnectParams p = Local(21);
    // The .invalid ending is reserved and never resolves, so the failure comes from the name
    // lookup and port 21 is never tried.
    p.address = "no-such-host.invalid";
    unknown.Connect(p);
    ASSERT_TRUE(unknown.WaitClosed());
    EXPECT_NE(unknown.ev.connectFailures[0].find("resolve"), std::string::npos);

    // PORT and PASV speak IPv4 only: an IPv6-only host is refused with a clear reason.
    Client six;
    // Reuses p with only the address changed; the earlier session works on its own copy.
    p.address = "::1";
    six.Connect(p);
    ASSERT_TRUE(six.WaitClosed());
    EXPECT_NE(six.ev.connectFailures[0].find("IPv6 is not supported"), std::string::npos);
}

TEST(FtpCommandLine, ListsVsftpdAndPyftpdlibInBothModes) {
    if (!test::HavePyftpdlib() || !test::HaveVsftpd()) ORV_SKIP_MISSING() << "vsftpd or python3-pyftpdlib missing";
    Folder folder;
    for (const std::vector<std::string>& serverArgs :
         {std::vector<std::string>{}, std::vector<std::string>{"pyftpd"}}) {
        orv::test::ScratchDir scratch;
        ServerProcess server;
        ASSERT_TRUE(StartOver(server, scratch, serverArgs, folder.root));
        for (bool passive : {true, false}) {
            std::vector<std::string> argv = {ORV_FTPCLI, "--port", std::to_string(server.port), "--timeout", "10"};
            // Passive is the tool's default, so only active mode needs an option. The host goes
            // last, after all options.
            if (!passive) argv.push_back("--active");
            argv.push_back("127.0.0.1");
            // Starts at -1 so that a code that was never filled in cannot pass for success.
            int code = -1;
            const auto out = RunProcessCapture(argv, &code);
            ASSERT_TRUE(out);
            ASSERT_EQ(code, 0) << *out;
            // "# folder", then kind, size, time and name separated by tabs.
            std::map<std::string, std::pair<bool, uint64_t>> seen;
            std::istringstream lines(*out);
            std::string line;
            std::getline(lines, line);
            // rfind with position 0 can only match at the very start, so this tests for the prefix
            // "# /": the heading must show an absolute folder.
            EXPECT_EQ(line.rfind("# /", 0), 0u) << line;
            while (std::getline(lines, line)) {
                std::istringstream fields(line);
                std::string kind, size, time, name;
                std::getline(fields, kind, '\t');
                std::getline(fields, size, '\t');
                std::getline(fields, time, '\t');
                // The name is read up to the line end, not to a tab, so it may hold blanks, as
                // "with space.bin" does. The time is read only to get past it.
                std::getline(fields, name);
                // Only files have their size converted; for a "d" line the size text is never
                // parsed and 0 is stored, to match folder.want.
                seen[name] = {kind == "d", kind == "d" ? 0 : std::stoull(size)};
            }
            EXPECT_EQ(seen, folder.want) << (serverArgs.empty() ? "vsftpd" : "pyftpdlib")
                                         << (passive ? " passive" : " active");
        }
    }
}

}  // namespace
}  // namespace orv::ftp
