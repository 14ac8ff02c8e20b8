// The connection's state machine over a scripted transport: the test plays the server.
#include <gtest/gtest.h>

#include "common/GeneralOptions.h"
#include "platform/profile/Profile.h"
#include "tests/ftp/FtpTestSupport.h"

namespace orv::ftp {
namespace {

using test::RecordingEvents;
using test::ScriptedTransport;
using test::TestSettings;

RemoteItem* NewItem(const char* name) {
    auto* item = new RemoteItem;
    item->name = name;
    return item;
}

struct Machine {
    ScriptedTransport t;
    RecordingEvents ev;
    FtpLoginMemory memory;
    FtpConnection c;
    explicit Machine(FtpSettings s = TestSettings()) : c(t, ev, s, &memory) { c.SetSiteItem(7); }

    void Reply(const std::string& lines) { c.OnControlBytes(lines.data(), lines.size()); }
    // Connects with the params and plays the TCP connect.
    void Open(FtpConnectParams p) {
        ASSERT_TRUE(c.Connect(p));
        c.OnControlConnected();
    }
    // Logs in directly and runs the probe up to the listing's PWD.
    void LoginToListing(bool passive = true) {
        FtpConnectParams p;
        p.address = "ftp.example.org";
        p.user = "anna";
        p.password = "s3cret";
        p.passive = passive;
        Open(p);
        Reply("220 hi\r\n331 pw\r\n");  // two replies in one block: one per dispatch
        c.DispatchReply();
        Reply("230 in\r\n350 ok\r\n");
        c.DispatchReply();
        Reply("350 ok\r\n");
    }
    std::string Last() const { return t.sent.empty() ? "" : t.sent.back(); }
};

TEST(FtpMachine, ConnectSplitsAddressAndChoosesWhereToGo) {
    struct Row { const char* address; int port; int fwType; const char* host; int connectPort; const char* hostText; const char* folder; };
    const Row rows[] = {
        {"ftp.example.org", 21, 0, "ftp.example.org", 21, "ftp.example.org", ""},
        {"ftp.example.org", 2121, 0, "ftp.example.org", 2121, "ftp.example.org:2121", ""},
        {"ftp.example.org/pub/incoming", 21, 0, "ftp.example.org", 21, "ftp.example.org", "/pub/incoming"},
        {"ftp.example.org/pub", 21, 4, "fw.local", 1021, "ftp.example.org", "/pub"},  // through the firewall
    };
    for (const Row& r : rows) {
        Machine m;
        FtpConnectParams p;
        p.address = r.address;
        p.port = r.port;
        p.firewallType = r.fwType;
        p.firewallHost = "fw.local";
        p.firewallPort = 1021;
        ASSERT_TRUE(m.c.Connect(p)) << r.address;
        EXPECT_EQ(m.c.ConnectHost(), r.host);
        EXPECT_EQ(m.c.ConnectPort(), r.connectPort);
        EXPECT_EQ(m.c.HostText(), r.hostText);
        EXPECT_EQ(m.c.CurrentFolder(), r.folder);
    }
    Machine twice;
    FtpConnectParams again;
    again.address = "h";
    ASSERT_TRUE(twice.c.Connect(again));
    EXPECT_FALSE(twice.c.Connect(again));  // one session per connection
    EXPECT_EQ(twice.t.controlConnects, 1);

    Machine bad;
    FtpConnectParams p;
    p.address = "ftp.example.org";
    p.firewallType = 9;
    EXPECT_FALSE(bad.c.Connect(p));
    EXPECT_EQ(bad.t.controlConnects, 0);
}

TEST(FtpMachine, PassiveListingTrustsOnlyThePortOfThePasvReply) {
    Machine m;
    m.LoginToListing();
    EXPECT_EQ(m.t.sent, (std::vector<std::string>{"USER anna", "PASS s3cret", "REST 100", "REST 0", "PWD"}));
    EXPECT_EQ(m.c.RestSupported(), 1);
    EXPECT_TRUE(m.ev.HasLog("FTP: Connected: ftp.example.org"));
    m.Reply("257 \"/home/anna\" is current\r\n");
    EXPECT_EQ(m.c.CurrentFolder(), "/home/anna");
    EXPECT_EQ(m.Last(), "TYPE A");
    m.Reply("200 ok\r\n");
    EXPECT_EQ(m.Last(), "PASV");
    m.Reply("227 Entering Passive Mode (10,0,0,7,195,80).\r\n");
    EXPECT_EQ(m.Last(), "LIST");
    EXPECT_EQ(m.t.dataConnects, 1);
    EXPECT_EQ(m.t.lastDataPort, 50000);  // the transport connects to the control peer
    // The 226 comes before the data connection has closed: it waits.
    m.Reply("150 here\r\n");
    const std::string data = "drwxr-xr-x 2 u g 512 Jan  1  2020 sub\r\n-rw-r--r-- 1 u g 10 Jan  1  2020 f.txt\r\n";
    m.c.OnDataBytes(data.data(), data.size());
    m.Reply("226 done\r\n");
    EXPECT_EQ(m.c.Status(), FTP_LISTING);
    EXPECT_TRUE(m.ev.listings.empty());
    m.c.Tick();  // the pushed-back reply circulates without a second notification
    EXPECT_EQ(m.c.Status(), FTP_LISTING);
    m.c.OnDataClosed();
    EXPECT_EQ(m.c.Status(), FTP_READY);
    ASSERT_EQ(m.ev.listings.size(), 1u);
    ASSERT_EQ(m.ev.listings[0].size(), 2u);
    EXPECT_EQ(m.ev.listings[0][0].name, "sub");
    EXPECT_TRUE(m.ev.listings[0][0].folder);
    EXPECT_EQ(m.ev.listedFolders[0], "/home/anna");
    EXPECT_EQ(std::count(m.ev.replies.begin(), m.ev.replies.end(), "226 done"), 1);
    EXPECT_EQ(m.c.ListFormatLearned(), LIST_FORMAT_GENERAL);
}

TEST(FtpMachine, ActiveListingAndCloseBefore226) {
    Machine m;
    m.LoginToListing(false);
    m.Reply("257 \"/\"\r\n");
    m.Reply("200 ok\r\n");
    EXPECT_EQ(m.Last(), "PORT 192,168,1,5,18,52");
    m.Reply("200 PORT ok\r\n");
    EXPECT_EQ(m.Last(), "LIST");
    m.Reply("150 here\r\n");
    const std::string data = "-rw-r--r-- 1 u g 10 Jan  1  2020 only";  // no line end at all
    m.c.OnDataBytes(data.data(), data.size());
    m.c.OnDataClosed();  // the close is seen first: the listing is finished at once
    ASSERT_EQ(m.ev.listings.size(), 1u);
    EXPECT_EQ(m.ev.listings[0][0].name, "only");
    EXPECT_EQ(m.c.Status(), FTP_LISTING);
    m.Reply("226 done\r\n");
    EXPECT_EQ(m.c.Status(), FTP_READY);
    EXPECT_EQ(m.ev.listings.size(), 1u);
}

TEST(FtpMachine, RefusedOrBrokenListingSteps) {
    struct Row { std::vector<std::string> replies; const char* logLine; };
    const Row rows[] = {
        {{"550 No such folder"}, "Fail FTP Command: No such folder"},                        // CWD
        {{"250 ok", "550 no PWD"}, "Fail FTP Command: no PWD"},                              // PWD
        {{"250 ok", "257 \"/x\"", "500 no TYPE"}, "Fail FTP Command: no TYPE"},              // TYPE
        {{"250 ok", "257 \"/x\"", "200 ok", "502 no PASV"}, "Fail FTP Command: no PASV"},   // PASV refused
        {{"250 ok", "257 \"/x\"", "200 ok", "227 Passive 10,0,0,7,195,80"}, "Fail FTP Command: PASV"},  // unusable
        {{"250 ok", "257 \"/x\"", "200 ok", "227 (1,2,3,4,999,1)"}, "Fail FTP Command: PASV"},
        {{"250 ok", "257 \"/x\"", "200 ok", "227 (1,2,3,4,5,6)", "550 no LIST"}, "Fail FTP Command: no LIST"},
    };
    for (const Row& r : rows) {
        Machine m;
        m.LoginToListing();
        m.Reply("257 \"/\"\r\n200 ok\r\n");  // finish the start listing's PWD + TYPE ...
        m.c.DispatchReply();
        m.Reply("227 (1,2,3,4,5,6)\r\n150 x\r\n");
        m.c.OnDataClosed();
        m.Reply("226 ok\r\n");
        m.c.DispatchReply();
        ASSERT_EQ(m.c.Status(), FTP_READY);
        ASSERT_TRUE(m.c.ListFolder("/x"));
        EXPECT_EQ(m.Last(), "CWD /x/");
        for (const std::string& reply : r.replies) m.Reply(reply + "\r\n");
        EXPECT_EQ(m.c.Status(), FTP_READY) << r.logLine;
        EXPECT_TRUE(m.ev.HasLog(r.logLine)) << r.logLine;
        EXPECT_EQ(m.ev.listings.size(), 1u) << r.logLine;  // only the start folder's listing
    }
}

TEST(FtpMachine, OversizedListingIsRefused) {
    FtpSettings small = TestSettings();
    small.maxListingBytes = 100;
    Machine m(small);
    m.LoginToListing();
    m.Reply("257 \"/\"\r\n200 ok\r\n");
    m.c.DispatchReply();
    m.Reply("227 (1,2,3,4,5,6)\r\n150 x\r\n");
    const std::string chunk(60, 'x');
    m.c.OnDataBytes(chunk.data(), chunk.size());
    EXPECT_EQ(m.c.Status(), FTP_LISTING);
    m.c.OnDataBytes(chunk.data(), chunk.size());
    EXPECT_EQ(m.c.Status(), FTP_READY);
    EXPECT_TRUE(m.ev.HasLog("Fail FTP Command: LIST (listing too large)"));
    EXPECT_TRUE(m.ev.listings.empty());
}

TEST(FtpMachine, CommandArgumentsWithLineBreaksAreRefused) {
    Machine m;
    m.LoginToListing();
    m.Reply("257 \"/\"\r\n200 ok\r\n");
    m.c.DispatchReply();
    m.Reply("227 (1,2,3,4,5,6)\r\n");
    m.c.OnDataClosed();
    m.Reply("226 ok\r\n");
    ASSERT_EQ(m.c.Status(), FTP_READY);
    const size_t before = m.t.sent.size();
    EXPECT_FALSE(m.c.ListFolder("evil\r\nDELE important"));
    EXPECT_EQ(m.t.sent.size(), before);
    EXPECT_EQ(m.c.Status(), FTP_READY);
    EXPECT_TRUE(m.ev.HasLog("Fail FTP Command: CWD"));
    m.c.SendSiteChmod("644", std::string("a\0b", 3));
    EXPECT_EQ(m.t.sent.size(), before);
    EXPECT_EQ(m.c.Status(), FTP_READY);
}

TEST(FtpMachine, PasswordsNeverShow) {
    Machine m;
    m.LoginToListing();
    m.c.SendQuote("PASS another");
    const std::string all = m.ev.AllText();
    EXPECT_EQ(all.find("s3cret"), std::string::npos) << all;
    EXPECT_EQ(all.find("another"), std::string::npos) << all;
    EXPECT_NE(std::find(m.ev.commands.begin(), m.ev.commands.end(), "PASS ********"), m.ev.commands.end());
}

TEST(FtpMachine, PasswordPrompt) {
    struct Row {
        const char* what;
        std::vector<FtpPasswordAnswer> answers;
        std::vector<std::string> replies;
        bool loggedIn;
        int prompts;
        std::vector<std::string> saved;
    };
    const Row rows[] = {
        {"cancel", {}, {"220 hi", "331 pw"}, false, 1, {}},
        {"typed, not saved", {{"typed", false}}, {"220 hi", "331 pw", "230 ok"}, true, 1, {}},
        {"typed and saved", {{"typed", true}}, {"220 hi", "331 pw", "230 ok"}, true, 1, {"typed", "typed"}},
        {"530 asks again", {{"wrong", false}, {"right", false}}, {"220 hi", "331 pw", "530 no", "331 pw", "230 ok"}, true, 2, {}},
    };
    for (const Row& r : rows) {
        Machine m;
        m.ev.passwordAnswers = r.answers;
        FtpConnectParams p;
        p.address = "h";
        p.user = "anna";
        m.Open(p);
        for (const std::string& reply : r.replies) m.Reply(reply + "\r\n");
        EXPECT_EQ(m.ev.passwordPrompts, r.prompts) << r.what;
        EXPECT_EQ(m.c.Status() == FTP_REST_PROBE, r.loggedIn) << r.what;
        EXPECT_EQ(m.ev.HasLog("Fail Connect: h"), !r.loggedIn) << r.what;
        EXPECT_EQ(m.ev.savedSitePasswords, r.saved) << r.what;
        EXPECT_EQ(m.memory.sitePasswordTyped, 0) << r.what;  // cleared by the login (or unused)
        if (r.prompts == 2) {
            EXPECT_EQ(m.t.sent, (std::vector<std::string>{"USER anna", "PASS wrong", "USER anna", "PASS right", "REST 100"}));
        }
    }
}

TEST(FtpMachine, AccountAfterPassword) {
    Machine m;
    FtpConnectParams p;
    p.address = "h";
    p.user = "u";
    p.password = "p";
    p.account = "acct1";
    m.Open(p);
    for (const char* r : {"220 hi\r\n", "331 pw\r\n", "332 account\r\n", "230 in\r\n"}) m.Reply(r);
    EXPECT_EQ(m.t.sent, (std::vector<std::string>{"USER u", "PASS p", "ACCT acct1", "REST 100"}));
}

TEST(FtpMachine, RestProbeAnswers) {
    struct Row { std::vector<std::string> replies; int restSupported; bool listed; };
    const Row rows[] = {
        {{"350 ok", "350 ok"}, 1, true},
        {{"500 what"}, 0, true},
        {{"502 no"}, 0, true},
        {{"350 ok", "504 no"}, 0, true},  // refused at the second step: not left hanging
        {{"200 odd"}, 1, false},          // "Fail FTP Command: REST", ready without a listing
    };
    for (const Row& r : rows) {
        Machine m;
        FtpConnectParams p;
        p.address = "h";
        p.user = "u";
        p.password = "p";
        m.Open(p);
        m.Reply("220 hi\r\n");
        m.Reply("331 pw\r\n");
        m.Reply("230 in\r\n");
        for (const std::string& reply : r.replies) m.Reply(reply + "\r\n");
        EXPECT_EQ(m.c.RestSupported(), r.restSupported);
        EXPECT_EQ(m.Last() == "PWD", r.listed);
        EXPECT_EQ(m.c.Status(), r.listed ? FTP_LISTING : FTP_READY);
        EXPECT_EQ(m.ev.HasLog("Fail FTP Command: REST"), !r.listed);
    }
}

TEST(FtpMachine, DispatchTableAnd421) {
    // Handlers of other operations are called by status; 421 closes whatever runs.
    Machine m;
    m.LoginToListing();
    std::vector<std::string> calls;
    for (int32_t s : {FTP_DELETE_ITEMS, FTP_DOWNLOAD_FILE, FTP_QUOTE})
        m.c.SetReplyHandler(s, [&calls, s](FtpConnection&, int code, const std::string& text) {
            calls.push_back(std::to_string(s) + ":" + std::to_string(code) + ":" + text);
        });
    m.c.SetStatus(FTP_DELETE_ITEMS);
    m.Reply("250 deleted\r\n");
    m.c.DispatchReply();  // nothing waiting: not called with 0 for this status
    m.c.SetStatus(FTP_DOWNLOAD_FILE);
    m.c.DispatchReply();  // called with 0 for a download
    m.c.SetStatus(FTP_READY);
    m.Reply("200 dropped\r\n");
    EXPECT_EQ(calls, (std::vector<std::string>{"7:250:deleted", "15:0:"}));

    // Idle with keep-alive: close, log and reconnect to the same folder.
    FtpSettings keep = TestSettings();
    keep.keepAlive = 1;
    Machine idle(keep);
    idle.LoginToListing();
    idle.Reply("421 bye\r\n");
    EXPECT_EQ(idle.c.Status(), FTP_DISCONNECTED);
    EXPECT_TRUE(idle.ev.HasLog("Disconnect: ftp.example.org"));
    EXPECT_TRUE(idle.ev.HasLog("Keep alive: ftp.example.org"));
    EXPECT_EQ(idle.ev.treePaths.size(), 1u);
    EXPECT_EQ(idle.ev.transferDone, 0);

    // During a transfer: close and report the transfer, no reconnect.
    Machine busy(keep);
    busy.LoginToListing();
    auto* record = new RemoteFolder;
    record->firstItem = NewItem("f.bin");
    record->currentItem = record->firstItem;
    busy.c.SetTransferList(record, record);
    busy.c.SetStatus(FTP_DOWNLOAD_FILE);
    busy.Reply("421 bye\r\n");
    EXPECT_EQ(busy.c.Status(), FTP_DISCONNECTED);
    EXPECT_FALSE(busy.ev.HasLog("Keep alive: "));
    EXPECT_EQ(busy.ev.transferDone, 1);
    EXPECT_EQ(busy.ev.disconnected, 1);
}

TEST(FtpMachine, TimeOutsAndBrokenSends) {
    // No banner: the login fails with its log line after the time-out.
    Machine silent(TestSettings(5));
    FtpConnectParams p;
    p.address = "h";
    silent.Open(p);
    silent.t.now += 4999;
    silent.c.Tick();
    EXPECT_EQ(silent.c.Status(), FTP_CONNECTED);
    silent.t.now += 2;
    silent.c.Tick();
    EXPECT_EQ(silent.c.Status(), FTP_DISCONNECTED);
    EXPECT_TRUE(silent.ev.HasLog("Fail Connect: h"));

    // A connect that never completes is retried up to the limit, then reported.
    FtpSettings retry = TestSettings(2);
    retry.connectRetryLimit = 2;
    Machine connecting(retry);
    ASSERT_TRUE(connecting.c.Connect(p));
    for (int i = 0; i < 100 && connecting.ev.connectFailures.empty(); ++i) {
        connecting.t.now += 500;
        connecting.c.Tick();
    }
    EXPECT_EQ(connecting.t.controlConnects, 3);
    EXPECT_EQ(connecting.ev.connectFailures.size(), 1u);

    // A reply that stops in the middle of the listing ends the session.
    Machine stalled(TestSettings(3));
    stalled.LoginToListing();
    stalled.t.now += 3001;
    stalled.c.Tick();
    EXPECT_EQ(stalled.c.Status(), FTP_DISCONNECTED);
    EXPECT_TRUE(stalled.ev.HasLog("Fail FTP Command: PWD"));

    // A 226 whose data connection never closes ends the listing, not the session.
    Machine open(TestSettings(3));
    open.LoginToListing();
    open.Reply("257 \"/\"\r\n200 ok\r\n");
    open.c.DispatchReply();
    open.Reply("227 (1,2,3,4,5,6)\r\n150 x\r\n226 done\r\n");
    for (int i = 0; i < 3; ++i) open.c.DispatchReply();
    ASSERT_EQ(open.c.Status(), FTP_LISTING);
    open.t.now += 3001;
    open.c.Tick();
    EXPECT_EQ(open.c.Status(), FTP_READY);
    EXPECT_TRUE(open.ev.HasLog("Fail FTP Command: LIST"));

    // A send that fails closes the session instead of waiting for a reply that cannot come.
    Machine broken;
    broken.LoginToListing();
    broken.t.failSend = true;
    broken.Reply("257 \"/\"\r\n");
    EXPECT_EQ(broken.c.Status(), FTP_DISCONNECTED);
    EXPECT_EQ(broken.ev.disconnected, 1);
}

TEST(FtpMachine, StopDuringLoginSendsQuit) {
    Machine m;
    FtpConnectParams p;
    p.address = "h";
    m.Open(p);
    m.Reply("220 hi\r\n");
    EXPECT_EQ(m.c.Stop(), 1);
    EXPECT_EQ(m.Last(), "QUIT");
    EXPECT_EQ(m.c.Status(), FTP_DISCONNECTED);
    EXPECT_EQ(m.c.Stop(), 1);  // nothing left to stop
}

TEST(FtpMachine, ListingFilterPasses) {
    Machine m;
    const auto make = [] {
        RemoteItem* head = nullptr;
        RemoteItem** tail = &head;
        struct E { const char* n; int folder; int64_t t; };
        for (const E& e : {E{"Index.HTM", 0, 100}, E{"pic.gif", 0, 100}, E{"images", 1, 100}, E{"old.htm", 0, 5},
                           E{"notime.htm", 0, 0}}) {
            *tail = NewItem(e.n);
            (*tail)->isFolder = e.folder;
            (*tail)->modified = e.t;
            tail = &(*tail)->next;
        }
        return RemoteItemList(head);
    };
    const auto names = [](const RemoteItemList& l) {
        std::vector<std::string> v;
        for (const RemoteItem* p = l.get(); p; p = p->next) v.push_back(p->name);
        return v;
    };
    struct Row { const char* pattern; const char* include; const char* exclude; int64_t from, to; std::vector<std::string> want; };
    const Row rows[] = {
        {"", "*.htm;*.gif", "", 0, 0, {"Index.HTM", "pic.gif", "images", "old.htm", "notime.htm"}},
        {"", "*.htm", "", 0, 0, {"Index.HTM", "images", "old.htm", "notime.htm"}},  // folders stay
        {"", "", "*.gif, old*", 0, 0, {"Index.HTM", "images", "notime.htm"}},
        {"*.htm", "", "", 0, 0, {"Index.HTM", "old.htm", "notime.htm"}},  // the name pattern drops folders too
        {"", "", "", 50, 200, {"Index.HTM", "pic.gif", "images", "notime.htm"}},
        {"", "", "", 0, 200, {"Index.HTM", "pic.gif", "images", "old.htm", "notime.htm"}},  // one date 0: no date pass
    };
    for (const Row& r : rows) {
        m.c.SetFilter(r.pattern, r.include, r.exclude, r.from, r.to);
        RemoteItemList list = make();
        m.c.FilterItems(list);
        EXPECT_EQ(names(list), r.want) << r.pattern << "|" << r.include << "|" << r.exclude;
    }
}

TEST(FtpMachine, ProgressAndCancel) {
    Machine m;
    m.ev.offerProgress = true;
    m.LoginToListing();
    m.Reply("257 \"/\"\r\n");  // the folder is known: Stop now cancels instead of quitting
    m.c.CreateProgressWindow(9, false, false);
    ASSERT_NE(m.ev.progress, nullptr);
    m.c.SetCurrentFile(1, 200);
    EXPECT_TRUE(m.c.ReportReceiveProgress(50, 0));
    EXPECT_EQ(m.ev.progress->Pos(), 25);
    EXPECT_FALSE(m.c.CheckCancel());
    m.ev.progress->Cancel();
    EXPECT_FALSE(m.c.ReportReceiveProgress(60, 0));
    EXPECT_TRUE(m.c.IsCancelled());
    EXPECT_TRUE(m.c.CheckCancel());
    EXPECT_NE(m.c.Status(), FTP_DISCONNECTED);
    m.c.EndOperation(true);
    EXPECT_EQ(m.ev.progressClosed, 1);
    EXPECT_FALSE(m.c.IsCancelled());
    // Without a window progress goes on and nothing is cancelled.
    EXPECT_TRUE(m.c.ReportSendProgress(1, 2));
    EXPECT_FALSE(m.c.CheckCancel());
}

TEST(FtpMachine, TransferModeTwoNeedsAnExtensionList) {
    plat::Profile& profile = plat::AppProfile();
    profile.WriteInt("FTP", "Trans Mode", 2);
    profile.DeleteValue("FTP", "Extension");
    ScriptedTransport t;
    RecordingEvents ev;
    FtpConnection withProfile(t, ev, FtpSettings::FromOptions(orv::GeneralOptions{}));
    EXPECT_EQ(profile.GetInt("FTP", "Trans Mode", -1), 0);
    profile.WriteInt("FTP", "Trans Mode", 2);
    profile.WriteString("FTP", "Extension", "txt;htm");
    FtpConnection again(t, ev, FtpSettings::FromOptions(orv::GeneralOptions{}));
    EXPECT_EQ(profile.GetInt("FTP", "Trans Mode", -1), 2);
}

TEST(FtpMachine, ProgressPercent) {
    EXPECT_EQ(FtpConnection::ProgressPercent(50, 200, 0), 25);
    EXPECT_EQ(FtpConnection::ProgressPercent(50, 0, 100), 50);
    EXPECT_EQ(FtpConnection::ProgressPercent(50, 0, 0), 100);
    EXPECT_EQ(FtpConnection::ProgressPercent(~0ULL, 10, 0), 100);  // no overflow, capped
}

}  // namespace
}  // namespace orv::ftp
