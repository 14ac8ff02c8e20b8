// The quick-connect form's model over a real site tree: the store/load round trip, the address
// join, what Connect does to the tree (a typed-in site gets its own entry, only edited copies go
// back), the questions it asks through the notifier, and the checks that stop it.
#include <gtest/gtest.h>

#include <deque>

#include "common/Notifier.h"
#include "ftp/QuickConnectModel.h"

using namespace orv::ftp;

namespace orv::ftp {
void PrintTo(const QuickConnectFields& f, std::ostream* os) {
    *os << "{index " << f.siteIndex << ", name " << f.name << ", address " << f.address << ", list " << f.fileList
        << ", folder " << f.ftpFolder << ", local " << f.localFolder << ", port " << f.port << ", passive " << f.passive
        << ", logon " << f.logon << ", user " << f.user << ", password " << f.password << ", save " << f.savePassword
        << ", account " << f.account << ", firewall " << f.firewall << " " << f.firewallHost << ":" << f.firewallPort
        << " " << f.firewallUser << " " << f.firewallPassword << " save " << f.saveFirewallPassword << " type "
        << f.firewallType << "}";
}
}  // namespace orv::ftp

namespace {

// Records messages; questions wait until the test answers them.
class ScriptedNotifier : public orv::Notifier {
public:
    std::vector<std::string> shown, asked;
    std::deque<orv::AnswerCallback> pending;
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override {
        asked.push_back(q.text);
        pending.push_back(std::move(reply));
    }
    void Answer(orv::NoticeAnswer a) {
        ASSERT_FALSE(pending.empty());
        auto reply = std::move(pending.front());
        pending.pop_front();
        reply(orv::Answer{a, {}});
    }
};

class RecordingHost : public QuickConnectHost {
public:
    std::vector<std::string> calls;
    std::vector<PendingSecret> secrets;
    bool keyring = true;
    void DisconnectSelected() override { calls.push_back("disconnect"); }
    void ShowServerList(int choice) override { calls.push_back("show " + std::to_string(choice)); }
    bool ConnectSite(SiteItemId site) override {
        calls.push_back("connect " + std::to_string(site));
        return true;
    }
    void SaveSites(std::vector<PendingSecret> s) override {
        calls.push_back("save");
        for (auto& p : s) secrets.push_back(p);
    }
    bool KeyringAvailable() const override { return keyring; }
};

struct Fixture {
    ScriptedNotifier notifier;
    FtpSiteTree tree{"FTP Neighborhood", "<root>"};
    RecordingHost host;
    SiteItemId folder = 0, alpha = 0, beta = 0;
    Fixture() {
        orv::SetNotifier(&notifier);
        folder = tree.InsertPathItems("Work", tree.Root(), nullptr);
        FtpSiteRecord a;
        a.name = "alpha";
        a.host = "alpha.example.org";
        a.address = "alpha.example.org";
        a.user = "ann";
        a.port = 2121;
        a.savePassword = 1;
        alpha = tree.InsertSite(a, folder);
        FtpSiteRecord b;
        b.name = "beta";
        b.address = "beta.example.org/pub";  // an older site: no host of its own
        b.anonymous = 1;
        b.password = kQuickAnonymousPassword;
        beta = tree.InsertSite(b, tree.Root());
    }
    ~Fixture() { orv::SetNotifier(nullptr); }
    int IndexOf(SiteItemId item, const QuickConnectModel& m) {
        for (size_t k = 0; k < m.Entries().size(); ++k)
            if (m.Entries()[k].treeItem == item) return int(k);
        return -1;
    }
};

TEST(QuickConnect, StoreAndLoadRoundTrip) {
    struct Row {
        const char* name;
        QuickConnectFields f;
        std::string user, password, address;
    };
    QuickConnectFields named;
    named.name = "Mirror";
    named.address = "ftp.example.org/";
    named.ftpFolder = "/pub/";
    named.port = "2121";
    named.logon = 1;
    named.user = "bob";
    named.password = "s3cret";
    named.savePassword = 1;
    named.account = "acct";
    named.firewall = 1;
    named.firewallHost = "fw.example.org";
    named.firewallPort = "1080";
    named.firewallUser = "fwuser";
    named.firewallType = 7;
    named.localFolder = "/home/bob/Downloads";
    named.passive = 1;
    QuickConnectFields anon = named;
    anon.logon = 0;
    anon.ftpFolder = "";
    anon.address = "ftp.example.org";
    QuickConnectFields backslash = named;
    backslash.address = "host\\";
    backslash.ftpFolder = "\\incoming";
    Row rows[] = {
        {"named logon, address and folder joined by one slash", named, "bob", "s3cret", "ftp.example.org/pub/"},
        {"anonymous: whatever the boxes hold", anon, "anonymous", kQuickAnonymousPassword, "ftp.example.org"},
        {"backslashes at the join", backslash, "bob", "s3cret", "host/incoming"},
    };
    for (const Row& row : rows) {
        FtpSiteRecord r;
        StoreToSite(row.f, r);
        EXPECT_EQ(r.user, row.user) << row.name;
        EXPECT_EQ(r.password, row.password) << row.name;
        EXPECT_EQ(r.address, row.address) << row.name;
        EXPECT_EQ(r.host, row.f.address) << row.name;
        EXPECT_EQ(r.port, 2121) << row.name;
        EXPECT_EQ(r.firewallType, 8) << row.name;  // index 7 stored + 1
        EXPECT_EQ(r.firewallPort, 1080) << row.name;
        QuickConnectFields back;
        back.fileList = 1;
        back.password = "typed before";
        LoadFromSite(back, r);
        QuickConnectFields want = row.f;
        want.fileList = 1;
        if (row.f.logon == 0) {
            want.user.clear();
            want.password = "typed before";  // an anonymous site keeps the box's text
        }
        EXPECT_EQ(back, want) << row.name;
    }
    // A password that is not saved leaves what the box holds; "No firewall" stores no type.
    FtpSiteRecord r;
    QuickConnectFields f = named;
    f.savePassword = 0;
    f.firewall = 0;
    StoreToSite(f, r);
    EXPECT_EQ(r.firewallType, 0);
    QuickConnectFields box;
    box.password = "kept";
    LoadFromSite(box, r);
    EXPECT_EQ(box.password, "kept");
    EXPECT_EQ(box.firewallType, -1);
    // A port that does not check out leaves the record's port.
    f.port = "70000";
    StoreToSite(f, r);
    EXPECT_EQ(r.port, 2121);
}

TEST(QuickConnect, PortText) {
    struct Row {
        const char* text;
        std::optional<int> port;
    } rows[] = {{"21", 21},
                {" 2121 ", 2121},
                {"65535", 65535},
                {"1", 1},
                {"0", std::nullopt},
                {"65536", std::nullopt},
                {"70000", std::nullopt},
                {"", std::nullopt},
                {"-21", std::nullopt},
                {"21a", std::nullopt},
                {"0x15", std::nullopt},
                {"999999999999", std::nullopt}};
    for (const Row& r : rows) EXPECT_EQ(ParsePortText(r.text), r.port) << r.text;
}

TEST(QuickConnect, TypedInSiteConnectsAndGetsItsOwnEntry) {
    Fixture fx;
    QuickConnectModel m(fx.tree, fx.host, 1);
    m.InitFromSiteTree(fx.folder);  // a site folder selected: no site loaded, a new site typed in
    ASSERT_EQ(m.Entries().size(), 2u);
    EXPECT_EQ(m.Entries()[0].text, "Work\\alpha");
    EXPECT_EQ(m.fields.siteIndex, -1);
    ASSERT_NE(m.NewSite(), nullptr);
    EXPECT_EQ(m.ParentForNewSites(), fx.folder);

    // Connect without an address stops with a message.
    EXPECT_FALSE(m.Connect());
    ASSERT_EQ(fx.notifier.shown.size(), 1u);
    EXPECT_EQ(fx.notifier.shown.back(), "Please enter FTP address.");
    // A port out of range stops it too.
    m.fields.address = "ftp.example.org";
    m.fields.port = "70000";
    m.Store();
    EXPECT_FALSE(m.Connect());
    EXPECT_EQ(fx.notifier.shown.back(), "Please enter a port number from 1 to 65535.");
    // The firewall chosen without a type.
    m.fields.port = "21";
    m.fields.firewall = 1;
    m.fields.firewallHost = "fw";
    EXPECT_FALSE(m.Connect());
    EXPECT_EQ(fx.notifier.shown.back(), "Please enter Firewall information.");
    m.fields.firewall = 0;
    EXPECT_EQ(fx.tree.Count(), 4u);  // nothing was added on the way

    // Return in the address: the site goes into the tree under the folder, without a question,
    // gets its own entry, selected, and connects.
    m.fields.ftpFolder = "/pub/";
    m.Store();
    fx.host.calls.clear();
    EXPECT_TRUE(m.Connect());
    EXPECT_TRUE(fx.notifier.asked.empty());
    const SiteItemId added = fx.tree.FindItemByTreePath("FTP Neighborhood\\Work\\ftp_example_org");
    ASSERT_NE(added, 0u);
    EXPECT_EQ(fx.tree.Site(added)->address, "ftp.example.org/pub/");
    EXPECT_EQ(fx.tree.Site(added)->user, "anonymous");
    EXPECT_EQ(m.fields.name, "ftp_example_org");
    EXPECT_EQ(m.NewSite(), nullptr);
    ASSERT_EQ(m.fields.siteIndex, fx.IndexOf(added, m));
    EXPECT_EQ(m.Entries()[size_t(m.fields.siteIndex)].text, "Work\\ftp_example_org");
    EXPECT_EQ(fx.host.calls,
              (std::vector<std::string>{"disconnect", "show 0", "connect " + std::to_string(added), "save"}));

    // Choosing another site now asks nothing (the typed site was consumed) and connects it.
    int connects = 0;
    m.SelectionChanged(fx.IndexOf(fx.beta, m), [&] { ++connects; });
    EXPECT_TRUE(fx.notifier.asked.empty());
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(m.fields.address, "beta.example.org/pub");  // an older site's address stands in for its host
    EXPECT_EQ(fx.tree.Count(), 5u);
}

TEST(QuickConnect, ChoosingASiteAsksAboutTheTypedOne) {
    for (bool yes : {false, true}) {
        Fixture fx;
        QuickConnectModel m(fx.tree, fx.host, 1);
        m.InitFromSiteTree(0);
        m.fields.address = "new.example.org";
        m.Store();
        int connects = 0;
        m.SelectionChanged(fx.IndexOf(fx.alpha, m), [&] { ++connects; });
        ASSERT_EQ(fx.notifier.asked, std::vector<std::string>{"Do you want to add a new site?"});
        EXPECT_EQ(connects, 0);  // waits for the answer
        fx.notifier.Answer(yes ? orv::NoticeAnswer::Yes : orv::NoticeAnswer::No);
        EXPECT_EQ(connects, 1);
        EXPECT_EQ(m.NewSite(), nullptr);
        // The chosen site is loaded, wherever the new entry went in the list.
        EXPECT_EQ(m.fields.siteIndex, fx.IndexOf(fx.alpha, m));
        EXPECT_EQ(m.fields.address, "alpha.example.org");
        EXPECT_EQ(m.fields.port, "2121");
        EXPECT_EQ(m.fields.logon, 1);
        const SiteItemId added = fx.tree.FindItemByTreePath("FTP Neighborhood\\new_example_org");
        EXPECT_EQ(added != 0, yes);
        EXPECT_EQ(m.Entries().size(), yes ? 3u : 2u);
    }
}

TEST(QuickConnect, ApplyWritesBackOnlyEditedCopies) {
    Fixture fx;
    QuickConnectModel m(fx.tree, fx.host, 1);
    m.InitFromSiteTree(fx.alpha);
    ASSERT_EQ(m.fields.siteIndex, fx.IndexOf(fx.alpha, m));
    EXPECT_EQ(m.fields.address, "alpha.example.org");
    // The tree changes beta after the form copied it (Remember Current FTP Folder).
    fx.tree.Site(fx.beta)->ftpFolder = "/pub/remembered";
    // The form renames alpha and gives it a password to save.
    m.fields.name = "alpha renamed";
    m.NameChanged();
    EXPECT_EQ(m.Entries()[size_t(m.fields.siteIndex)].text, "alpha renamed");
    m.fields.password = "pw";
    m.Store();
    ASSERT_TRUE(m.Connect());
    EXPECT_EQ(fx.tree.Caption(fx.alpha), "alpha renamed");
    EXPECT_EQ(fx.tree.Site(fx.alpha)->name, "alpha renamed");
    EXPECT_EQ(fx.tree.Site(fx.alpha)->password, "pw");
    EXPECT_EQ(fx.tree.Site(fx.beta)->ftpFolder, "/pub/remembered");
    // The saved password goes to the keyring with the save.
    ASSERT_EQ(fx.host.secrets.size(), 1u);
    EXPECT_EQ(fx.host.secrets[0].secret, "pw");
    EXPECT_EQ(fx.host.secrets[0].siteItem, fx.alpha);
    // Without a keyring nothing is handed over.
    fx.host.secrets.clear();
    fx.host.keyring = false;
    ASSERT_TRUE(m.Connect());
    EXPECT_TRUE(fx.host.secrets.empty());
}

TEST(QuickConnect, DeleteAsksThenRemovesTheSiteAndSelectsTheLast) {
    Fixture fx;
    QuickConnectModel m(fx.tree, fx.host, 1);
    m.InitFromSiteTree(fx.beta);
    const int last = fx.IndexOf(fx.beta, m);
    ASSERT_EQ(last, 1);
    bool done = false;
    m.Delete([&] { done = true; });
    ASSERT_EQ(fx.notifier.asked.size(), 1u);
    fx.notifier.Answer(orv::NoticeAnswer::No);
    EXPECT_TRUE(done);
    EXPECT_TRUE(fx.tree.Exists(fx.beta));
    m.Delete({});
    fx.notifier.Answer(orv::NoticeAnswer::Yes);
    EXPECT_FALSE(fx.tree.Exists(fx.beta));
    ASSERT_EQ(m.Entries().size(), 1u);
    EXPECT_EQ(m.fields.siteIndex, 0);  // the new last entry, loaded
    EXPECT_EQ(m.fields.address, "alpha.example.org");
    // New empties the form (no typed site to offer: the form shows a stored one).
    m.New({});
    EXPECT_TRUE(fx.notifier.pending.empty());
    EXPECT_EQ(m.fields.address, "");
    EXPECT_EQ(m.fields.port, "21");
    EXPECT_EQ(m.fields.passive, 1);
    ASSERT_NE(m.NewSite(), nullptr);
}

}  // namespace
