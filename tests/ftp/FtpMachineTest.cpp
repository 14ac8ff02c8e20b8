// The connection's state machine over a scripted transport: the test plays the server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "common/GeneralOptions.h"
#include "common/Notifier.h"
#include "platform/profile/Profile.h"
#include "ftp/FtpTransferQueue.h"
#include "tests/ftp/FtpTestSupport.h"

namespace orv::ftp {
namespace {

using test::RecordingEvents;
using test::ScriptedTransport;
using test::TestSettings;
namespace fs = std::filesystem;

RemoteItem NewItem(const char* name) {
    RemoteItem item;
    item.name = name;
    return item;
}

struct Machine {
    ScriptedTransport t;
    RecordingEvents ev;
    FtpLoginMemory memory;
    FtpConnection c;
    // Password answers wait here until the engine has returned from asking.
    std::vector<std::pair<uint64_t, std::optional<FtpPasswordAnswer>>> answers;
    explicit Machine(FtpSettings s = TestSettings()) : c(t, ev, s, &memory) {
        c.SetSiteItem(7);
        ev.answerer = [this](uint64_t id, std::optional<FtpPasswordAnswer> a) {
            answers.emplace_back(id, std::move(a));
        };
    }

    void Reply(const std::string& lines) {
        c.OnControlBytes(lines.data(), lines.size());
        DeliverAnswers();
    }
    void DeliverAnswers() {
        while (!answers.empty()) {
            auto [id, a] = answers.front();
            answers.erase(answers.begin());
            c.AnswerPassword(id, std::move(a));
        }
    }
    void Data(const std::string& bytes) { c.OnDataBytes(bytes.data(), bytes.size()); }
    // From READY: lists "/x" up to LIST sent (passive).
    void StartListing() {
        ASSERT_TRUE(c.ListFolder("/x"));
        for (const char* r : {"250 ok\r\n", "257 \"/x\"\r\n", "200 ok\r\n", "227 (1,2,3,4,5,6)\r\n"}) Reply(r);
        ASSERT_EQ(Last(), "LIST");
    }
    // Logs in and finishes the start listing (an empty one): the connection is READY.
    void ToReady() {
        LoginToListing();
        Reply("257 \"/\"\r\n");
        Reply("200 ok\r\n");
        Reply("227 (1,2,3,4,5,6)\r\n");
        c.OnDataClosed();
        Reply("226 ok\r\n");
        ASSERT_EQ(c.Status(), FTP_READY);
    }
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
        Reply("230 in\r\n200 binary\r\n");
        c.DispatchReply();
        Reply("350 ok\r\n350 ok\r\n");
        c.DispatchReply();
    }
    std::string Last() const { return t.sent.empty() ? "" : t.sent.back(); }
};

TEST(FtpMachine, ConnectSplitsAddressAndChoosesWhereToGo) {
    struct Row {
        const char* address;
        int port;
        int fwType;
        const char* host;
        int connectPort;
        const char* hostText;
        const char* folder;
    };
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
    EXPECT_EQ(m.t.sent, (std::vector<std::string>{"USER anna", "PASS s3cret", "TYPE I", "REST 100", "REST 0", "PWD"}));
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
    m.c.OnDataClosed();  // the close is seen first: the listing waits for the final reply
    EXPECT_TRUE(m.ev.listings.empty());
    EXPECT_EQ(m.c.Status(), FTP_LISTING);
    m.Reply("226 done\r\n");
    EXPECT_EQ(m.c.Status(), FTP_READY);
    ASSERT_EQ(m.ev.listings.size(), 1u);
    EXPECT_EQ(m.ev.listings[0][0].name, "only");
}

TEST(FtpMachine, RefusedOrBrokenListingSteps) {
    struct Row {
        std::vector<std::string> replies;
        const char* logLine;
    };
    const Row rows[] = {
        {{"550 No such folder"}, "Fail FTP Command: No such folder"},                        // CWD
        {{"250 ok", "550 no PWD"}, "Fail FTP Command: no PWD"},                              // PWD
        {{"250 ok", "257 \"/x\"", "500 no TYPE"}, "Fail FTP Command: no TYPE"},              // TYPE
        {{"250 ok", "257 \"/x\"", "200 ok", "502 no PASV"}, "Fail FTP Command: no PASV"},    // PASV refused
        {{"250 ok", "257 \"/x\"", "200 ok", "227 Passive mode"}, "Fail FTP Command: PASV"},  // no numbers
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
    m.c.DispatchReply();  // the 150
    // Refused: nothing more is read, and the server's reply to the broken transfer ends it,
    // even a 226.
    EXPECT_EQ(m.c.Status(), FTP_LISTING);
    m.Reply("226 done anyway\r\n");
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
        {"530 asks again",
         {{"wrong", false}, {"right", false}},
         {"220 hi", "331 pw", "530 no", "331 pw", "230 ok"},
         true,
         2,
         {}},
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
            EXPECT_EQ(m.t.sent,
                      (std::vector<std::string>{"USER anna", "PASS wrong", "USER anna", "PASS right", "TYPE I"}));
        }
    }
}

TEST(FtpMachine, PasswordQuestionWaitsInItsStateForTheAnswer) {
    // The question returns at once; the login stands still (no PASS, no time-out however long
    // the user takes) until the answer comes through the engine's own command.
    Machine m(TestSettings(2));
    m.ev.answerer = nullptr;  // answered by hand below
    FtpConnectParams p;
    p.address = "h";
    p.user = "anna";
    p.firewallType = FW_USER_REMOTEID_AT_FIREID_AT_HOST;
    p.firewallUser = "fwu";
    m.Open(p);
    m.Reply("220 hi\r\n");
    m.Reply("331 pw\r\n");
    ASSERT_EQ(m.ev.questions.size(), 1u);
    EXPECT_EQ(m.ev.questions[0].mode, FtpPasswordMode::Site);
    EXPECT_EQ(m.ev.questions[0].user, "anna");
    EXPECT_EQ(m.Last(), "USER anna@fwu@h");
    m.t.now += 60000;
    m.c.Tick();
    EXPECT_EQ(m.c.Status(), FTP_CONNECTED);
    // A stale or unknown id changes nothing.
    m.c.AnswerPassword(m.ev.questions[0].id + 1, FtpPasswordAnswer{"x", false});
    EXPECT_EQ(m.ev.questions.size(), 1u);
    m.c.AnswerPassword(m.ev.questions[0].id, FtpPasswordAnswer{"site-pw", false});
    // Both passwords are needed here: the firewall's is asked next, still nothing sent.
    ASSERT_EQ(m.ev.questions.size(), 2u);
    EXPECT_EQ(m.ev.questions[1].mode, FtpPasswordMode::Firewall);
    EXPECT_EQ(m.ev.questions[1].user, "fwu");
    EXPECT_EQ(m.Last(), "USER anna@fwu@h");
    m.c.AnswerPassword(m.ev.questions[1].id, FtpPasswordAnswer{"fw-pw", true});
    EXPECT_EQ(m.Last(), "PASS site-pw@fw-pw");
    EXPECT_EQ(m.ev.savedFirewallPasswords, std::vector<std::string>{"fw-pw"});
    m.c.AnswerPassword(m.ev.questions[1].id, FtpPasswordAnswer{"again", false});  // answered already
    EXPECT_EQ(m.t.sent.size(), 2u);
    // Nobody to ask: the login fails as on Cancel.
    struct Silent : FtpEvents {
    } silent;
    ScriptedTransport t;
    FtpConnection c(t, silent, TestSettings());
    FtpConnectParams q;
    q.address = "h";
    q.user = "u";
    ASSERT_TRUE(c.Connect(q));
    c.OnControlConnected();
    for (const std::string r : {"220 hi\r\n", "331 pw\r\n"}) c.OnControlBytes(r.data(), r.size());
    EXPECT_EQ(c.Status(), FTP_DISCONNECTED);
}

TEST(FtpMachine, ListingIsCompleteOnlyWithCleanEndAndFinalReply) {
    // Events after LIST: "D" data (one entry), "C" clean close, "R" reset, "X" the control
    // connection closes, anything else a reply.
    struct Row {
        const char* what;
        std::vector<std::string> events;
        bool listed;
        const char* logLine;
    };
    const Row rows[] = {
        {"close, 226", {"150 x", "D", "C", "226 ok"}, true, nullptr},
        {"226, close", {"150 x", "D", "226 ok", "C"}, true, nullptr},
        {"close, 250", {"D", "C", "250 ok"}, true, nullptr},
        {"close, 426", {"150 x", "D", "C", "426 Transfer aborted"}, false, "Fail FTP Command: Transfer aborted"},
        {"close, 451", {"D", "C", "451 Local error"}, false, "Fail FTP Command: Local error"},
        {"550 before the close", {"D", "550 Gone"}, false, "Fail FTP Command: Gone"},
        {"reset, 226", {"D", "R", "226 ok"}, false, "Fail FTP Command: LIST (data connection reset)"},
        {"226, reset", {"D", "226 ok", "R"}, false, "Fail FTP Command: LIST (data connection reset)"},
        {"close, control gone", {"D", "C", "X"}, false, "Fail FTP Command: LIST (connection closed)"},
    };
    for (const Row& r : rows) {
        Machine m;
        m.ToReady();
        m.StartListing();
        for (const std::string& e : r.events) {
            if (e == "D")
                m.Data("-rw-r--r-- 1 u g 1 Jan  1  2020 half\r\n");
            else if (e == "C")
                m.c.OnDataClosed();
            else if (e == "R")
                m.c.OnDataFailed("reset");
            else if (e == "X")
                m.c.OnControlClosed();
            else
                m.Reply(e + "\r\n");
        }
        EXPECT_EQ(m.ev.listings.size(), r.listed ? 2u : 1u) << r.what;  // the start folder's, then this one
        if (r.listed) {
            EXPECT_EQ(m.ev.listings.back().size(), 1u) << r.what;
            EXPECT_EQ(m.c.Status(), FTP_READY) << r.what;
            EXPECT_FALSE(m.ev.HasLog("Fail")) << r.what;
        } else {
            EXPECT_TRUE(m.ev.HasLog(r.logLine)) << r.what;
            EXPECT_NE(m.c.Status(), FTP_LISTING) << r.what;
        }
    }
}

TEST(FtpMachine, TimeOutsMeasureWholeRepliesAndListings) {
    // A banner sent a byte at a time, 0.4 s apart, ends 2 s after it began.
    Machine slow(TestSettings(2));
    FtpConnectParams p;
    p.address = "h";
    slow.Open(p);
    const std::string banner = "220 a banner that trickles\r\n";
    size_t sent = 0;
    for (; sent < banner.size() && slow.c.Status() != FTP_DISCONNECTED; ++sent) {
        slow.Reply(banner.substr(sent, 1));
        slow.t.now += 400;
        slow.c.Tick();
    }
    EXPECT_EQ(slow.c.Status(), FTP_DISCONNECTED);
    EXPECT_EQ(sent, 5u);
    EXPECT_TRUE(slow.ev.HasLog("Fail Connect: h"));

    // A listing trickling a few bytes at a time ends at the time-out: the data connection is
    // dropped and the server's reply to that ends the operation.
    Machine trickle(TestSettings(2));
    trickle.ToReady();
    trickle.StartListing();
    trickle.Reply("150 x\r\n");
    for (int i = 0; i < 5; ++i) {
        trickle.Data("-rw-r--r-- 1 u g 1 Jan  1  2020 f\r\n");
        trickle.t.now += 600;
        trickle.c.Tick();
    }
    EXPECT_EQ(trickle.c.Status(), FTP_LISTING);  // the data side is dropped; the reply is awaited
    EXPECT_FALSE(trickle.ev.HasLog("Fail"));
    trickle.Reply("426 Connection closed; transfer aborted\r\n");
    EXPECT_EQ(trickle.c.Status(), FTP_READY);
    EXPECT_TRUE(trickle.ev.HasLog("Fail FTP Command: LIST (data connection timed out)"));
    EXPECT_EQ(trickle.ev.listings.size(), 1u);

    // Data that keeps coming in whole blocks is progress: the listing outlives the time-out.
    Machine busy(TestSettings(2));
    busy.ToReady();
    busy.StartListing();
    const std::string line = "-rw-r--r-- 1 u g 1 Jan  1  2020 f\r\n";
    std::string block;
    while (block.size() < 9000) block += line;
    for (int i = 0; i < 10; ++i) {
        busy.Data(block);
        busy.t.now += 1500;
        busy.c.Tick();
    }
    EXPECT_EQ(busy.c.Status(), FTP_LISTING);
    busy.c.OnDataClosed();
    busy.Reply("226 ok\r\n");
    ASSERT_EQ(busy.ev.listings.size(), 2u);
    EXPECT_EQ(busy.ev.listings[1].size(), 10 * (block.size() / line.size()));
}

TEST(FtpMachine, OpeningALinkTriesItAsAFolderFirst) {
    Machine folder;
    folder.ToReady();
    ASSERT_TRUE(folder.c.OpenLink("/pub/latest"));
    EXPECT_EQ(folder.Last(), "CWD /pub/latest/");
    folder.Reply("250 ok\r\n");
    EXPECT_EQ(folder.Last(), "PWD");  // a folder: listed like any other
    EXPECT_TRUE(folder.ev.linksAsFiles.empty());

    Machine file;
    file.ToReady();
    ASSERT_TRUE(file.c.OpenLink("/pub/readme.lnk"));
    file.Reply("550 Not a directory\r\n");
    EXPECT_EQ(file.c.Status(), FTP_READY);
    EXPECT_EQ(file.ev.linksAsFiles, std::vector<std::string>{"/pub/readme.lnk"});
    EXPECT_FALSE(file.ev.HasLog("Fail"));
    // An ordinary folder that cannot be entered is still a failure.
    ASSERT_TRUE(file.c.ListFolder("/pub/locked"));
    file.Reply("550 Permission denied\r\n");
    EXPECT_TRUE(file.ev.HasLog("Fail FTP Command: Permission denied"));
    EXPECT_EQ(file.ev.linksAsFiles.size(), 1u);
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
    EXPECT_EQ(m.t.sent, (std::vector<std::string>{"USER u", "PASS p", "ACCT acct1", "TYPE I"}));
}

TEST(FtpMachine, RestProbeAnswers) {
    struct Row {
        std::vector<std::string> replies;
        int restSupported;
        bool listed;
    };
    const Row rows[] = {
        {{"350 ok", "350 ok"}, 1, true}, {{"500 what"}, 0, true}, {{"502 no"}, 0, true},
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
        m.Reply("200 binary\r\n");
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
    RemoteFolderList records(1);
    records[0].items.push_back(NewItem("f.bin"));
    busy.c.SetTransferList(std::move(records), 0);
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
        RemoteItemList list;
        struct E {
            const char* n;
            int folder;
            int64_t t;
        };
        for (const E& e : {E{"Index.HTM", 0, 100}, E{"pic.gif", 0, 100}, E{"images", 1, 100}, E{"old.htm", 0, 5},
                           E{"notime.htm", 0, 0}}) {
            list.push_back(NewItem(e.n));
            list.back().isFolder = e.folder;
            list.back().modified = e.t;
        }
        return list;
    };
    const auto names = [](const RemoteItemList& l) {
        std::vector<std::string> v;
        for (const RemoteItem& item : l) v.push_back(item.name);
        return v;
    };
    struct Row {
        const char* pattern;
        const char* include;
        const char* exclude;
        int64_t from, to;
        std::vector<std::string> want;
    };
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
    // A connection takes its settings as values: making one leaves the store alone.
    ScriptedTransport t;
    RecordingEvents ev;
    FtpConnection connection(t, ev, FtpSettings::FromOptions(orv::GeneralOptions{}));
    EXPECT_EQ(profile.GetInt("FTP", "Trans Mode", -1), 2);
    // The start-up mend: mode 2 without an extension list becomes 0; with one it stays.
    NormaliseFtpTransferMode(profile);
    EXPECT_EQ(profile.GetInt("FTP", "Trans Mode", -1), 0);
    profile.WriteInt("FTP", "Trans Mode", 2);
    profile.WriteString("FTP", "Extension", "txt;htm");
    NormaliseFtpTransferMode(profile);
    EXPECT_EQ(profile.GetInt("FTP", "Trans Mode", -1), 2);
}

TEST(FtpMachine, ProgressPercent) {
    EXPECT_EQ(FtpConnection::ProgressPercent(50, 200, 0), 25);
    EXPECT_EQ(FtpConnection::ProgressPercent(50, 0, 100), 50);
    EXPECT_EQ(FtpConnection::ProgressPercent(50, 0, 0), 100);
    EXPECT_EQ(FtpConnection::ProgressPercent(~0ULL, 10, 0), 100);  // no overflow, capped
}

// --- uploads over the scripted transport ------------------------------------------------------

// A machine at READY in "/" with a transfer queue, uploading local files of a scratch folder.
struct UploadMachine {
    orv::test::ScratchDir dir;
    Machine m;
    FtpSettings settings;
    FtpTransferQueue q;
    explicit UploadMachine(FtpSettings s) : m(s), settings(s), q(m.c, m.ev, s) { m.ToReady(); }
    RemoteFolderList Send(const std::string& name, const std::string& altPath = {}) {
        RemoteFolder r;
        r.sourceFolder = dir.Path().string();
        r.targetFolder = "/";
        RemoteItem item;
        item.name = name;
        item.altPath = altPath;
        r.items.push_back(item);
        RemoteFolderList l;
        l.push_back(std::move(r));
        return l;
    }
    // Plays the existence listing of "/" holding `listing`, from the opening command on.
    void Listing(const std::string& listing) {
        ASSERT_EQ(m.Last(), "Type A");
        m.Reply("200 ok\r\n");
        m.Reply("227 (127,0,0,1,7,208)\r\n");
        ASSERT_EQ(m.Last(), "LIST -a");
        if (!listing.empty()) m.Data(listing);
        m.c.OnDataClosed();
        m.Reply("226 ok\r\n");
    }
};

std::string ListingLine(uint64_t size, const std::string& name) {
    return "-rw-r--r--   1 u  g  " + std::to_string(size) + " Jan  1  2020 " + name + "\r\n";
}

// A repeated attempt compares the whole 64-bit sizes of the local file and the server's
// temporary file: whole (rename only), shorter (resume at its size), or start again.
TEST(FtpMachineUpload, RepeatedAttemptComparesFullSizesAndKeepsThePasvPortForRest) {
    const uint64_t fourGiB = uint64_t(4) << 30;
    const struct {
        const char* what;
        uint64_t local, remote;
        const char* next;  // the command after TYPE I / PASV, or after the listing
    } rows[] = {
        {"shorter above 4 GiB", fourGiB + 10, fourGiB, "REST 4294967296"},
        {"4 GiB against a short file", fourGiB, 100, "REST 100"},
        {"4 GiB against an empty file", fourGiB, 0, "STOR big.bin.orvidex"},
        {"whole", fourGiB, fourGiB, "RNFR big.bin.orvidex"},
        {"larger on the server", 10, 20, "STOR big.bin.orvidex"},
    };
    for (const auto& row : rows) {
        FtpSettings s = TestSettings();
        s.uploadToTemp = 1;
        UploadMachine u(s);
        orv::test::WriteFile(u.dir / "big.bin", "");
        fs::resize_file(u.dir / "big.bin", row.local);  // sparse
        ASSERT_TRUE(u.q.Upload(u.Send("big.bin", "big.bin.orvidex"))) << row.what;
        u.Listing(ListingLine(row.remote, "big.bin.orvidex") + ListingLine(1, "big.bin"));
        if (std::string(row.next).rfind("RNFR", 0) != 0) {
            ASSERT_EQ(u.m.Last(), "TYPE I") << row.what;
            u.m.Reply("200 ok\r\n");
            u.m.Reply("227 (127,0,0,1,8,0)\r\n");
        }
        EXPECT_EQ(u.m.Last(), row.next) << row.what;
        if (std::string(row.next).rfind("REST", 0) == 0) {
            u.m.Reply("350 ok\r\n");
            EXPECT_EQ(u.m.Last(), "STOR big.bin.orvidex") << row.what;
            EXPECT_EQ(u.m.t.lastDataPort, 2048) << row.what;  // the 227's port, kept over REST
        }
    }
}

// ASCII goes out converted as the socket takes it, in pieces of any size.
TEST(FtpMachineUpload, AsciiStreamsThroughASmallSocketAndEndsWithTheDataClose) {
    FtpSettings s = TestSettings();
    s.transferMode = 1;
    UploadMachine u(s);
    std::string text, want;
    for (int i = 0; i < 200000; ++i) {
        text += i % 7 ? "line\n" : "crlf\r\n";
        want += i % 7 ? "line\r\n" : "crlf\r\n";
    }
    orv::test::WriteFile(u.dir / "t.txt", text);
    ASSERT_TRUE(u.q.Upload(u.Send("t.txt")));
    u.Listing("");
    EXPECT_EQ(u.m.Last(), "TYPE A");
    u.m.Reply("200 ok\r\n");
    u.m.Reply("227 (127,0,0,1,8,0)\r\n");
    EXPECT_EQ(u.m.Last(), "STOR t.txt");
    const int closesBefore = u.m.t.dataCloses;
    u.m.t.dataRoom = 1000;
    u.m.c.OnDataConnected();
    for (int i = 0; i < 100000 && u.m.t.dataCloses == closesBefore; ++i) {
        ASSERT_TRUE(u.m.t.wantWritable);
        u.m.t.dataRoom = 777 + size_t(i % 5) * 4099;
        u.m.c.OnDataWritable();
    }
    EXPECT_TRUE(u.m.t.dataSent == want);
    EXPECT_FALSE(u.m.ev.HasLog("Successful upload"));  // the server has not said so yet
    u.m.Reply("226 ok\r\n");
    EXPECT_TRUE(u.m.ev.HasLog("Successful upload: " + (u.dir / "t.txt").string()));
}

// Local files that are not there, are no regular file, or vanish before STOR: the item fails
// (902 when it could not be opened), the data connection is broken off, the queue goes on.
TEST(FtpMachineUpload, LocalFilesThatCannotBeSentFailTheirItem) {
    const struct {
        const char* what;
        int kind;  // 0 missing, 1 FIFO, 2 vanishes before STOR
        const char* logLine;
        int32_t reportCode;
    } rows[] = {
        {"missing", 0, "This file or folder ", 0},
        {"FIFO", 1, "This file or folder ", 0},
        {"vanishes", 2, "Fail upload: ", REPORT_OPEN_FILE_FAILED},
    };
    for (const auto& row : rows) {
        UploadMachine u(TestSettings());
        const fs::path p = u.dir / "f.bin";
        if (row.kind == 1) {
            ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        }
        if (row.kind == 2) orv::test::WriteFile(p, "data");
        ASSERT_TRUE(u.q.Upload(u.Send("f.bin")));
        if (row.kind == 2) {
            u.Listing("");
            fs::remove(p);
            u.m.Reply("200 ok\r\n");
            u.m.Reply("227 (127,0,0,1,8,0)\r\n");
            EXPECT_NE(u.m.Last().rfind("STOR", 0), 0u) << row.what;
        }
        EXPECT_TRUE(u.m.ev.HasLog(row.logLine)) << row.what;
        EXPECT_EQ(u.m.c.Status() == FTP_READY || u.m.c.Status() == FTP_LISTING, true) << row.what;
        EXPECT_EQ(u.m.ev.transferDone, 1) << row.what;
        EXPECT_EQ(u.m.ev.doneReportCodes, std::vector<std::string>{std::to_string(row.reportCode)}) << row.what;
        if (row.kind == 2) {
            EXPECT_GT(u.m.t.dataCloses, 0) << row.what;
        }
    }
}

// --- downloads over the scripted transport ------------------------------------------------------

class RecordingOpener : public DownloadOpener {
public:
    std::vector<std::string> calls;
    bool OpenWithDefaultProgram(const std::string& path, const std::string& folder) override {
        calls.push_back("default " + fs::path(path).filename().string() + " from " + folder);
        return true;
    }
    bool OpenInEditor(const std::string& path, const std::string& folder) override {
        calls.push_back("editor " + fs::path(path).filename().string() + " from " + folder);
        return true;
    }
};

class OpenRequests : public RecordingEvents {
public:
    std::vector<OpenFileRequest> requests;
    std::vector<RemoteFolderList> reports;  // the records of each transfer report
    void OnOpenFile(std::unique_ptr<OpenFileRequest> request) override { requests.push_back(*request); }
    void OnTransferDone(std::unique_ptr<TransferDoneRecord> record) override {
        if (record) reports.push_back(CopyRemoteFolderList(record->folders, 0, true));
        RecordingEvents::OnTransferDone(std::move(record));
    }
};

// A download that has sent RETR of /pub/<name> into a scratch folder (passive).
struct DownloadMachine {
    orv::test::ScratchDir dir;
    ScriptedTransport t;
    OpenRequests ev;
    FtpSettings s;
    FtpConnection c;
    FtpTransferQueue q;
    explicit DownloadMachine(FtpSettings settings) : s(settings), c(t, ev, s), q(c, ev, s) {
        c.SetSiteItem(7);
        FtpConnectParams p;
        p.address = "h";
        EXPECT_TRUE(c.Connect(p));
        c.OnControlConnected();
        for (const char* r : {"220 hi\r\n", "230 in\r\n", "200 ok\r\n", "350 ok\r\n", "350 ok\r\n", "257 \"/\"\r\n",
                              "200 ok\r\n", "227 (1,2,3,4,5,6)\r\n"})
            Reply(r);
        c.OnDataClosed();
        Reply("226 ok\r\n");
        EXPECT_EQ(c.Status(), FTP_READY);
    }
    void Reply(const char* r) { c.OnControlBytes(r, std::strlen(r)); }
    void Start(const std::string& name, int16_t openKind = 0, bool openAfter = false, uint64_t size = 0) {
        RemoteFolder r;
        r.sourceFolder = "/pub";
        r.targetFolder = dir.Path().string();
        r.openAfterDownload = openAfter ? 1 : 0;
        r.openKind = openKind;
        RemoteItem item;
        item.name = name;
        item.size = size;
        r.items.push_back(item);
        RemoteFolderList l;
        l.push_back(std::move(r));
        ASSERT_TRUE(q.Download(std::move(l)));
    }
    void ToRetr() {
        Reply("200 ok\r\n");
        Reply("227 (127,0,0,1,8,0)\r\n");
    }
};

// The file takes its name only when both the final reply and the data connection's clean end
// are in, whichever comes first; a broken end or a 426 keeps the good local file.
TEST(FtpMachineDownload, CompleteOnlyWithTheFinalReplyAndTheCleanDataEnd) {
    const struct {
        const char* what;
        std::vector<std::string> events;  // "data", "close", "reset", or a reply
        bool whole;
    } rows[] = {
        {"226 after the close", {"data", "close", "226 ok"}, true},
        {"226 before the close", {"data", "226 ok", "close"}, true},
        {"226, never closed", {"data", "226 ok"}, false},
        {"reset, then 226", {"data", "reset", "226 ok"}, false},
        {"426 after the close", {"data", "close", "426 broken"}, false},
    };
    for (const auto& row : rows) {
        FtpSettings s = TestSettings();
        s.downloadRetryLimit = 0;
        DownloadMachine m(s);
        orv::test::WriteFile(m.dir / "f.bin", "good old file");
        m.Start("f.bin");
        m.ToRetr();
        ASSERT_EQ(m.t.sent.back(), "RETR /pub/f.bin") << row.what;
        for (const std::string& e : row.events) {
            if (e == "data")
                m.c.OnDataBytes("new contents", 12);
            else if (e == "close")
                m.c.OnDataClosed();
            else if (e == "reset")
                m.c.OnDataFailed("reset");
            else
                m.Reply((e + "\r\n").c_str());
        }
        EXPECT_EQ(orv::test::ReadFile(m.dir / "f.bin"), row.whole ? "new contents" : "good old file") << row.what;
        EXPECT_EQ(m.ev.HasLog("Successful download: f.bin"), row.whole) << row.what;
    }
}

class AnswerAtOnce : public ReplacePrompt {
public:
    FtpTransferQueue* queue = nullptr;
    int32_t answer = REPLACE_AUTO_RENAME;
    int asked = 0;
    void Ask(const ReplaceQuestion& q) override {
        ++asked;
        queue->AnswerReplace(q.id, answer);
    }
};

// The retry of a download that went to a free name resumes that file and keeps its name: the
// file the user chose to keep is never replaced by it.
TEST(FtpMachineDownload, RetryAfterAutoRenameKeepsTheRenamedTarget) {
    FtpSettings s = TestSettings();
    s.downloadRetryLimit = 1;
    DownloadMachine m(s);
    AnswerAtOnce prompt;
    prompt.queue = &m.q;
    m.q.SetReplacePrompt(&prompt);
    orv::test::WriteFile(m.dir / "x.txt", "kept by the user");
    m.Start("x.txt", 0, false, 9);
    m.ToRetr();
    m.c.OnDataBytes("part", 4);
    m.c.OnDataClosed();
    m.Reply("426 broken\r\n");
    EXPECT_TRUE(m.ev.HasLog("Retrying download..."));
    EXPECT_EQ(m.t.sent.back(), "PASV");  // the server keeps its TYPE
    m.Reply("227 (127,0,0,1,8,0)\r\n");
    EXPECT_EQ(m.t.sent.back(), "REST 4");
    m.Reply("350 ok\r\n");
    EXPECT_EQ(m.t.sent.back(), "RETR /pub/x.txt");
    m.c.OnDataBytes("-rest", 5);
    m.c.OnDataClosed();
    m.Reply("226 ok\r\n");
    EXPECT_EQ(prompt.asked, 1);
    EXPECT_EQ(orv::test::ReadFile(m.dir / "x.txt"), "kept by the user");
    EXPECT_EQ(orv::test::ReadFile(m.dir / "x (2).txt"), "part-rest");
}

// A 421 or a closed control connection mid-queue ends the session; what was left is reported
// once, and the good local file stays.
TEST(FtpMachineDownload, SessionEndingMidQueueReportsWhatWasLeft) {
    for (bool closed : {false, true}) {
        DownloadMachine m(TestSettings());
        orv::test::WriteFile(m.dir / "f.bin", "good old file");
        m.Start("f.bin");
        m.ToRetr();
        m.c.OnDataBytes("part", 4);
        if (closed)
            m.c.OnControlClosed();
        else
            m.Reply("421 Timeout\r\n");
        EXPECT_EQ(m.c.Status(), FTP_DISCONNECTED) << closed;
        EXPECT_EQ(m.ev.transferDone, 1) << closed;
        EXPECT_EQ(orv::test::ReadFile(m.dir / "f.bin"), "good old file") << closed;
        // A late replace answer or data event after the end does nothing.
        m.q.AnswerReplace(1, REPLACE_YES);
        m.c.OnDataClosed();
        EXPECT_EQ(m.ev.transferDone, 1) << closed;
    }
}

// TYPE goes to the server only when an item needs another type than the one it has: a queue of
// small binary files pays one round trip less per file. A refused TYPE fails its item and the
// next item asks again.
TEST(FtpMachineDownload, TypeIsSentOnlyWhenItChanges) {
    FtpSettings s = TestSettings();
    s.transferMode = 2;
    s.asciiExtensions = ".txt";
    s.downloadRetryLimit = 0;
    DownloadMachine m(s);
    RemoteFolder r;
    r.sourceFolder = "/pub";
    r.targetFolder = m.dir.Path().string();
    for (const char* name : {"a.bin", "b.bin", "c.txt", "d.bin", "e.bin", "f.bin"}) {
        RemoteItem item;
        item.name = name;
        r.items.push_back(item);
    }
    RemoteFolderList l;
    l.push_back(std::move(r));
    m.t.sent.clear();
    ASSERT_TRUE(m.q.Download(std::move(l)));
    auto transfer = [&](bool typeReply) {
        if (typeReply) m.Reply("200 ok\r\n");
        m.Reply("227 (127,0,0,1,8,0)\r\n");
        m.c.OnDataBytes("x", 1);
        m.c.OnDataClosed();
        m.Reply("226 ok\r\n");
    };
    transfer(true);                      // a.bin: TYPE I
    transfer(false);                     // b.bin
    transfer(true);                      // c.txt: TYPE A
    m.Reply("504 no binary today\r\n");  // d.bin: TYPE I refused
    transfer(true);                      // e.bin asks again
    transfer(false);                     // f.bin
    std::vector<std::string> types;
    for (const std::string& cmd : m.t.sent)
        if (cmd.rfind("TYPE", 0) == 0) types.push_back(cmd);
    EXPECT_EQ(types, (std::vector<std::string>{"TYPE I", "TYPE A", "TYPE I", "TYPE I"}));
    for (const char* name : {"a.bin", "b.bin", "c.txt", "e.bin", "f.bin"})
        EXPECT_EQ(orv::test::ReadFile(m.dir / name), "x") << name;
    EXPECT_FALSE(fs::exists(m.dir / "d.bin"));
    EXPECT_EQ(m.c.Status(), FTP_READY);
    EXPECT_EQ(m.ev.endSounds, 1);  // the queue ran to its end (one failure or not)
}

// The end sound: once at the end of a queue with "End Sound" on; never for a cancelled queue.
TEST(FtpMachineDownload, EndSoundAtTheQueuesEndOnly) {
    for (auto [sound, cancel] : {std::pair{1, false}, {0, false}, {1, true}}) {
        FtpSettings s = TestSettings();
        s.endSound = sound;
        DownloadMachine m(s);
        m.Start("f.bin");
        m.ToRetr();
        m.c.OnDataBytes("x", 1);
        if (cancel) m.q.Cancel();
        m.c.OnDataClosed();
        m.Reply("226 ok\r\n");
        EXPECT_EQ(m.c.Status(), FTP_READY) << sound << cancel;
        EXPECT_EQ(m.ev.endSounds, sound && !cancel ? 1 : 0) << sound << cancel;
    }
}

// The transfer type by the extension list (compared in lower case), and what an
// open-after-download record does with the file once it is whole.
TEST(FtpMachineDownload, AsciiByExtensionAndOpenAfterDownload) {
    const struct {
        const char* name;
        std::string contents;
        int16_t openKind;
        const char* type;
        const char* opened;  // the opener's call, "request" for an open request, "" for nothing
    } rows[] = {
        {"report.TXT", "text\n", kOpenInEditor, "TYPE A", "editor report.TXT from /pub"},
        {"photo.jpg", std::string("\xff\xd8\xff\0\0\x10JFIF", 10), kOpenInEditor, "TYPE I",
         "default photo.jpg from /pub"},
        {"page.htm", "<p>", kOpenWithDefaultProgram, "TYPE A", "default page.htm from /pub"},
        {"data.bin", "abc", 0, "TYPE I", "request"},
    };
    for (const auto& row : rows) {
        FtpSettings s = TestSettings();
        s.transferMode = 2;
        s.asciiExtensions = ".txt;.htm";
        DownloadMachine m(s);
        RecordingOpener opener;
        m.q.SetDownloadOpener(&opener);
        m.Start(row.name, row.openKind, true);
        EXPECT_EQ(m.t.sent.back(), row.type) << row.name;
        m.ToRetr();
        EXPECT_EQ(m.t.sent.back(), std::string("RETR /pub/") + row.name);
        m.c.OnDataBytes(row.contents.data(), row.contents.size());
        m.c.OnDataClosed();
        m.Reply("226 ok\r\n");
        const fs::path local = m.dir / row.name;
        EXPECT_EQ(orv::test::ReadFile(local), row.contents) << row.name;
        if (std::string(row.opened) == "request") {
            ASSERT_EQ(m.ev.requests.size(), 1u) << row.name;
            EXPECT_EQ(m.ev.requests[0].localPath, local.string());
            EXPECT_EQ(m.ev.requests[0].remoteFolder, "/pub") << "the folder the file came from";
            EXPECT_EQ(m.ev.requests[0].openMode, 4);
            EXPECT_EQ(m.ev.requests[0].origin, 7u);
            EXPECT_TRUE(opener.calls.empty());
        } else {
            EXPECT_EQ(opener.calls, std::vector<std::string>{row.opened}) << row.name;
            EXPECT_TRUE(m.ev.requests.empty()) << row.name;
        }
        EXPECT_EQ(m.c.Status(), FTP_READY) << row.name;
    }
}

class NoticeRecorder : public Notifier {
public:
    std::vector<std::string> shown;
    void Show(NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(Question question, AnswerCallback reply) override { reply(Answer{question.fallback, {}}); }
};

// A link opened from the site (open after download) is opened when it has arrived; when the size
// of the file it leads to could not be had, or was said to be 0 while bytes came, the user is
// told that it may be incomplete. A size that matches the bytes opens it without a word.
TEST(FtpMachineDownload, OpenedLinkWhoseSizeCouldNotBeCheckedIsSaidToBeSo) {
    const struct {
        const char* what;
        const char* sizeReply;
        const char* mlstReply;  // nullptr: not asked
        bool told;
    } rows[] = {
        {"no size anywhere", "550 not a plain file", "500 unknown command", true},
        {"SIZE says 0", "213 0", "500 unknown command", true},
        {"MLST says size=0", "502 no", "250-facts\r\n type=file;size=0; /pub/f.bin\r\n250 end", true},
        {"SIZE says 10", "213 10", nullptr, false},
    };
    for (const auto& row : rows) {
        NoticeRecorder notices;
        SetNotifier(&notices);
        DownloadMachine m(TestSettings());
        RemoteFolder r;
        r.sourceFolder = "/pub";
        r.targetFolder = m.dir.Path().string();
        r.openAfterDownload = 1;
        RemoteItem item;
        item.name = "f.bin";
        item.isLink = 1;
        item.size = 7;  // the link's own
        r.items.push_back(item);
        RemoteFolderList l;
        l.push_back(std::move(r));
        ASSERT_TRUE(m.q.Download(std::move(l))) << row.what;
        m.Reply("200 ok\r\n");  // TYPE I
        EXPECT_EQ(m.t.sent.back(), "SIZE /pub/f.bin") << row.what;
        m.Reply((std::string(row.sizeReply) + "\r\n").c_str());
        if (row.mlstReply) {
            EXPECT_EQ(m.t.sent.back(), "MLST /pub/f.bin") << row.what;
            m.Reply((std::string(row.mlstReply) + "\r\n").c_str());
        }
        m.Reply("227 (127,0,0,1,8,0)\r\n");
        ASSERT_EQ(m.t.sent.back(), "RETR /pub/f.bin") << row.what;
        m.Reply("150 here\r\n");
        m.c.OnDataBytes("0123456789", 10);
        m.c.OnDataClosed();
        m.Reply("226 ok\r\n");
        SetNotifier(nullptr);
        EXPECT_EQ(orv::test::ReadFile(m.dir / "f.bin"), "0123456789") << row.what;
        EXPECT_EQ(m.ev.requests.size(), 1u) << row.what;
        ASSERT_EQ(notices.shown.size(), row.told ? 1u : 0u) << row.what;
        if (row.told) EXPECT_NE(notices.shown[0].find("f.bin"), std::string::npos) << row.what;
        EXPECT_EQ(m.c.Status(), FTP_READY) << row.what;
    }
}

// A record whose folder holds a line break cannot be fetched (no command can carry it): its item
// fails alone and is reported, and the next record comes down on the same session.
TEST(FtpMachineDownload, AFolderNameNoCommandCanCarryFailsItsItemAlone) {
    for (const std::string bad : {"/pub\nx", "/pub\rx"}) {
        DownloadMachine m(TestSettings());
        RemoteFolderList l;
        for (const std::string& folder : {bad, std::string("/pub")}) {
            RemoteFolder r;
            r.sourceFolder = folder;
            r.targetFolder = m.dir.Path().string();
            RemoteItem item;
            item.name = folder == bad ? "a.bin" : "b.bin";
            r.items.push_back(item);
            l.push_back(std::move(r));
        }
        ASSERT_TRUE(m.q.Download(std::move(l)));
        m.ToRetr();
        ASSERT_EQ(m.t.sent.back(), "RETR /pub/b.bin");
        m.c.OnDataBytes("bee", 3);
        m.c.OnDataClosed();
        m.Reply("226 ok\r\n");
        EXPECT_EQ(orv::test::ReadFile(m.dir / "b.bin"), "bee");
        EXPECT_TRUE(m.ev.HasLog("Fail download: a.bin (the name holds a line break)"));
        EXPECT_EQ(m.c.Status(), FTP_READY);
        ASSERT_EQ(m.ev.reports.size(), 1u);
        ASSERT_EQ(m.ev.reports[0].size(), 1u);
        EXPECT_EQ(m.ev.reports[0][0].sourceFolder, bad);
    }
}

// A command refused for a line break while a transfer list is held ends the operation with a
// report of the failed records and of every one still to do, never in silence.
TEST(FtpMachine, RefusedCommandInATransferReportsWhatWasLeft) {
    DownloadMachine m(TestSettings());
    RemoteFolderList l;
    for (const char* name : {"done.bin", "running.bin", "next.bin"}) {
        RemoteFolder r;
        r.sourceFolder = "/pub";
        r.targetFolder = m.dir.Path().string();
        RemoteItem item;
        item.name = name;
        r.items.push_back(item);
        l.push_back(std::move(r));
    }
    RemoteFolder failed = CopyRemoteFolder(l[0]);
    failed.reportText = "550 gone";
    m.c.SetTransferList(std::move(l), 1);
    m.c.AddToFailedList(std::move(failed));
    m.c.SetStatus(FTP_DOWNLOAD_FILE);
    EXPECT_FALSE(m.c.SendCommand("RETR", "/pub/a\rb"));
    EXPECT_EQ(m.c.Status(), FTP_READY);
    ASSERT_EQ(m.ev.reports.size(), 1u);
    std::vector<std::string> reported;
    for (const RemoteFolder& r : m.ev.reports[0]) reported.push_back(r.items.at(0).name + ": " + r.reportText);
    EXPECT_EQ(reported, (std::vector<std::string>{"done.bin: 550 gone", "running.bin: a name holds a line break",
                                                  "next.bin: a name holds a line break"}));
}

// The files of a scratch folder, by name: what a download left beside its target.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A binary download whose bytes are not the listed size is no success, whatever the server's
// final reply says: short or long, the target keeps what it had (also when there was nothing),
// a short file stays under the temporary name for a resume and a long one goes.
TEST(FtpMachineDownload, BytesThatAreNotTheListedSizeNeverTakeTheName) {
    const struct {
        const char* what;
        bool oldFile;
        int mode;  // the transfer mode
        std::string data;
        bool whole;
        std::vector<std::string> left;  // the folder afterwards
    } rows[] = {
        {"short, 226, no old file", false, 0, "new", false, {"f.bin.orvidex"}},
        {"short, 226, old file", true, 0, "new", false, {"f.bin", "f.bin.orvidex"}},
        {"long, 226", true, 0, "new contents!", false, {"f.bin"}},
        {"long, 226, no old file", false, 0, "new contents!", false, {}},
        {"exact", true, 0, "new content", true, {"f.bin"}},
        {"ASCII changes the size", false, 1, "new", true, {"f.bin"}},
    };
    for (const auto& row : rows) {
        FtpSettings s = TestSettings();
        s.downloadRetryLimit = 0;
        s.transferMode = row.mode;
        DownloadMachine m(s);
        if (row.oldFile) orv::test::WriteFile(m.dir / "f.bin", "good old file");
        m.Start("f.bin", 0, false, 11);
        m.ToRetr();
        ASSERT_EQ(m.t.sent.back(), "RETR /pub/f.bin") << row.what;
        m.Reply("150 here it comes\r\n");
        m.c.OnDataBytes(row.data.data(), row.data.size());
        m.c.OnDataClosed();
        m.Reply("226 ok\r\n");
        EXPECT_EQ(m.ev.HasLog("Successful download: f.bin"), row.whole) << row.what;
        EXPECT_EQ(m.ev.HasLog("Fail download: f.bin"), !row.whole) << row.what;
        EXPECT_EQ(m.ev.transferDone, row.whole ? 0 : 1) << row.what;
        EXPECT_EQ(FilesIn(m.dir.Path()), row.left) << row.what;
        if (row.whole)
            EXPECT_EQ(orv::test::ReadFile(m.dir / "f.bin"), row.data) << row.what;
        else if (row.oldFile)
            EXPECT_EQ(orv::test::ReadFile(m.dir / "f.bin"), "good old file") << row.what;
        EXPECT_EQ(m.c.Status(), FTP_READY) << row.what;
    }
}

// A short transfer is tried again from where it stopped, and only the whole file takes the name.
TEST(FtpMachineDownload, ShortTransferIsResumedToTheWholeFile) {
    FtpSettings s = TestSettings();
    s.downloadRetryLimit = 1;
    DownloadMachine m(s);
    m.Start("f.bin", 0, false, 11);
    m.ToRetr();
    m.c.OnDataBytes("new ", 4);
    m.c.OnDataClosed();
    m.Reply("226 ok\r\n");
    EXPECT_TRUE(m.ev.HasLog("Retrying download..."));
    EXPECT_FALSE(fs::exists(m.dir / "f.bin"));
    m.Reply("227 (127,0,0,1,8,0)\r\n");
    EXPECT_EQ(m.t.sent.back(), "REST 4");
    m.Reply("350 ok\r\n");
    m.c.OnDataBytes("content", 7);
    m.c.OnDataClosed();
    m.Reply("226 ok\r\n");
    EXPECT_EQ(orv::test::ReadFile(m.dir / "f.bin"), "new content");
    EXPECT_EQ(FilesIn(m.dir.Path()), std::vector<std::string>{"f.bin"});
}

// A failed download leaves nothing under the target's name where there was nothing, and no
// empty or useless temporary file beside it; only a partial file a resume can use stays.
TEST(FtpMachineDownload, FailedDownloadLeavesTheTargetAsItWas) {
    const struct {
        const char* what;
        std::vector<std::string> events;  // "data", "close", "reset", or a reply
        int retries;
        std::vector<std::string> left;
    } rows[] = {
        {"RETR refused", {"550 no such file"}, 3, {}},
        {"refused after 150", {"150 ok", "close", "451 local error"}, 0, {}},
        {"broken after bytes", {"150 ok", "data", "reset", "426 broken"}, 0, {"f.bin.orvidex"}},
        {"broken, retried, refused", {"150 ok", "data", "close", "426 broken", "550 gone"}, 1, {"f.bin.orvidex"}},
        {"broken with nothing, retried, refused", {"150 ok", "close", "426 broken", "550 gone"}, 1, {}},
    };
    for (const auto& row : rows) {
        FtpSettings s = TestSettings();
        s.downloadRetryLimit = row.retries;
        DownloadMachine m(s);
        m.Start("f.bin", 0, false, 100);
        m.ToRetr();
        for (const std::string& e : row.events) {
            if (e == "data")
                m.c.OnDataBytes("part", 4);
            else if (e == "close")
                m.c.OnDataClosed();
            else if (e == "reset")
                m.c.OnDataFailed("reset");
            else
                m.Reply((e + "\r\n").c_str());
            // A retry starts over at PASV (the server keeps its TYPE).
            if (m.t.sent.back() == "PASV") m.Reply("227 (127,0,0,1,8,0)\r\n");
            if (m.t.sent.back().rfind("REST", 0) == 0) m.Reply("350 ok\r\n");
        }
        EXPECT_TRUE(m.ev.HasLog("Fail download: f.bin")) << row.what;
        EXPECT_EQ(FilesIn(m.dir.Path()), row.left) << row.what;
        EXPECT_EQ(m.c.Status(), FTP_READY) << row.what;
    }
}

// Telnet commands a server puts before its reply are no part of the reply: the final reply is
// read and the download completes at once.
TEST(FtpMachineDownload, TelnetCommandsGluedBeforeTheFinalReply) {
    const std::string finals[] = {
        std::string("\xff\xf4\xff\xf2"
                    "226 ok\r\n"),  // IAC IP, IAC DM (an abort's answer)
        std::string("\xff\xfb\x01"
                    "226 ok\r\n"),  // IAC WILL ECHO
        std::string("\xff\xfa\x18\x01\xff\xf0"
                    "226 ok\r\n"),  // a subnegotiation
    };
    for (const std::string& final : finals) {
        DownloadMachine m(TestSettings());
        m.Start("f.bin", 0, false, 3);
        m.ToRetr();
        m.c.OnDataBytes("new", 3);
        m.c.OnDataClosed();
        for (char ch : final) m.c.OnControlBytes(&ch, 1);  // split anywhere
        EXPECT_TRUE(m.ev.HasLog("Successful download: f.bin")) << final;
        EXPECT_EQ(orv::test::ReadFile(m.dir / "f.bin"), "new");
        EXPECT_EQ(m.c.Status(), FTP_READY);
    }
}

// A final reply that never comes is a control connection out of step: the session ends at the
// time-out, the item is not tried again, and what was left is reported once.
TEST(FtpMachineDownload, LostFinalReplyEndsTheSessionWithoutRetries) {
    FtpSettings s = TestSettings(10);
    s.downloadRetryLimit = 3;
    DownloadMachine m(s);
    orv::test::WriteFile(m.dir / "f.bin", "good old file");
    m.Start("f.bin", 0, false, 3);
    m.ToRetr();
    m.c.OnDataBytes("new", 3);
    m.c.OnDataClosed();
    for (int i = 0; i < 4 && m.c.Status() != FTP_DISCONNECTED; ++i) {
        m.t.now += 11000;
        m.c.Tick();
    }
    EXPECT_EQ(m.c.Status(), FTP_DISCONNECTED);
    EXPECT_EQ(std::count(m.t.sent.begin(), m.t.sent.end(), "RETR /pub/f.bin"), 1);
    EXPECT_FALSE(m.ev.HasLog("Retrying download..."));
    EXPECT_EQ(m.ev.transferDone, 1);
    EXPECT_EQ(orv::test::ReadFile(m.dir / "f.bin"), "good old file");
}

// A byte 0xFF of a name goes doubled (the control connection is a Telnet stream); an upload of
// such a name is done only when the server's listing shows the name as sent.
TEST(FtpMachineUpload, NameWithByteFFIsDoubledAndCheckedAfterTheUpload) {
    const std::string name = "bad-\xff\xfe.txt";
    for (bool kept : {true, false}) {
        UploadMachine u(TestSettings());
        orv::test::WriteFile(u.dir / name, "data");
        ASSERT_TRUE(u.q.Upload(u.Send(name)));
        u.Listing("");
        u.m.Reply("200 ok\r\n");
        u.m.Reply("227 (127,0,0,1,8,0)\r\n");
        EXPECT_EQ(u.m.Last(), "STOR bad-\xff\xff\xfe.txt");
        u.m.c.OnDataConnected();
        u.m.Reply("226 ok\r\n");
        EXPECT_FALSE(u.m.ev.HasLog("Successful upload")) << kept;
        // The check: the folder listed again.
        ASSERT_EQ(u.m.Last(), "TYPE A");
        u.m.Reply("200 ok\r\n");
        u.m.Reply("227 (127,0,0,1,7,208)\r\n");
        ASSERT_EQ(u.m.Last(), "LIST -a");
        u.m.Data(ListingLine(4, kept ? name : std::string("bad-.txt")));
        u.m.c.OnDataClosed();
        u.m.Reply("226 ok\r\n");
        EXPECT_EQ(u.m.ev.HasLog("Successful upload: " + (u.dir / name).string()), kept) << kept;
        EXPECT_EQ(u.m.ev.HasLog("Fail upload: " + (u.dir / name).string()), !kept) << kept;
    }
}
}  // namespace
}  // namespace orv::ftp
