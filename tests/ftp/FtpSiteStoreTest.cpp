// Saving the site tree on its worker, and the keyring the saved passwords go to: the in-memory
// store, the desktop keyring without a bus or with one that never answers, and a real Secret
// Service (gnome-keyring on a private session bus) read back with secret-tool.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>

#include "common/Process.h"
#include "ftp/FtpSiteFile.h"
#include "ftp/FtpSiteStore.h"
#include "ftp/FtpSiteTree.h"
#include "platform/secrets/SecretStore.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::ftp;
using Clock = std::chrono::steady_clock;

// Holds two secrets marked as coming from an older file, one for the site and one for its
// firewall. The address carries a folder, and no firewall port is set; both matter for the keys
// looked up below.
void AddLegacySite(FtpSiteTree& tree) {
    FtpSiteRecord r;
    r.name = "Old";
    r.address = "ftp.example.org/pub";
    r.user = "bob";
    r.port = 2121;
    r.savePassword = 1;
    r.password = "from-old-file";
    r.legacyPassword = true;
    r.firewallHost = "fw";
    r.firewallUser = "fwuser";
    r.firewallPassword = "fw-secret";
    r.legacyFirewallPassword = true;
    tree.InsertSite(r, tree.Root());
}

TEST(FtpSiteSaver, OlderPasswordsMoveToTheKeyringOrAreDropped) {
    if (!orv::test::HaveTool("/usr/bin/unzip")) ORV_SKIP_MISSING() << "unzip missing";
    for (bool available : {true, false}) {
        orv::test::ScratchDir dir;
        // Declared before the saver, which is given a pointer to it, so the keyring lives longer.
        plat::MemorySecretStore keyring;
        keyring.available = available;
        std::vector<SiteSaveResult> results;
        // The callback can run on the saver's worker thread, so the results are filled under a
        // lock. They are read without one only after the block has destroyed the saver.
        std::mutex m;
        FtpSiteTree tree("FTP Neighborhood", "<root>");
        AddLegacySite(tree);
        {
            FtpSiteSaver saver(dir / "sites.kst", &keyring, kDefaultSiteFileZipPassword, [&](SiteSaveResult r) {
                std::lock_guard lock(m);
                results.push_back(std::move(r));
            });
            // The tree is turned into bytes and a list of secrets on this thread, so the worker
            // needs no access to the tree itself.
            saver.Save(WriteSiteData(tree), CollectLegacySecrets(tree));
            saver.Flush();
        }
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].ok) << results[0].error;
        // Both secrets end up in exactly one of the two lists, and the save succeeds either way: a
        // missing keyring loses the passwords but not the site file.
        EXPECT_EQ(results[0].stored.size(), available ? 2u : 0u);
        EXPECT_EQ(results[0].dropped.size(), available ? 0u : 2u);
        if (available) {
            // The key has the host alone, without the "/pub" of the address. The firewall's key
            // below has port 0, as the record sets none.
            auto site = keyring.Lookup({"ftp-site", "ftp.example.org", 2121, "bob"});
            EXPECT_EQ(site.secret, "from-old-file");
            EXPECT_EQ(keyring.Lookup({"ftp-firewall", "fw", 0, "fwuser"}).secret, "fw-secret");
        }
        // The file is an encrypted, compressed ZIP: the password is looked for in its opened member.
        int rc = -1;
        const auto member = orv::RunProcessCapture(
            {"/usr/bin/unzip", "-P", kDefaultSiteFileZipPassword, "-p", (dir / "sites.kst").string()}, &rc);
        ASSERT_TRUE(member.has_value());
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(member->rfind("OrvidexFTP0200", 0), 0u);
        EXPECT_EQ(member->find("from-old-file"), std::string::npos);
    }
}

TEST(FtpSiteSaver, ManyChangesEndInTheLastTree) {
    orv::test::ScratchDir dir;
    // Atomic, because the callback counts on another thread than the one that reads it.
    std::atomic<int> saves{0};
    FtpSiteTree tree("FTP Neighborhood", "<root>");
    {
        // A null keyring will do here, since no secrets are passed with the saves.
        FtpSiteSaver saver(dir / "sites.kst", nullptr, kDefaultSiteFileZipPassword, [&](SiteSaveResult r) {
            EXPECT_TRUE(r.ok);
            ++saves;
        });
        for (int k = 0; k < 30; ++k) {
            FtpSiteRecord r;
            r.name = "Site " + std::to_string(k);
            tree.InsertSite(r, tree.Root());
            saver.Save(WriteSiteData(tree), {});
        }
    }  // the destructor writes what still waits
    // Saves that still wait may be replaced by newer ones, so there can be fewer than 30 results.
    // Only the last tree is sure to be written.
    EXPECT_LE(saves.load(), 30);
    FtpSiteTree loaded("FTP Neighborhood", "<root>");
    ASSERT_EQ(LoadSiteFile(dir / "sites.kst", loaded).status, SiteFileStatus::Loaded);
    EXPECT_EQ(WriteSiteData(loaded), WriteSiteData(tree));
}

TEST(Keyring, WithoutABusNothingIsStoredAndNobodyWaits) {
    // Both variables have to be changed: without a bus address, D-Bus clients fall back to a
    // socket in the runtime directory, which could reach the user's real session.
    orv::test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    orv::test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", "/nonexistent");
    // The limit is far above the 100 ms checked below, so the test can tell an immediate refusal
    // from a wait that ran out.
    auto keyring = plat::MakeDesktopKeyring(std::chrono::seconds(5));
    const auto start = Clock::now();
    EXPECT_EQ(keyring->Probe().result, plat::SecretResult::Unavailable);
    EXPECT_EQ(keyring->Store({"ftp-site", "h", 21, "u"}, "l", "s").result, plat::SecretResult::Unavailable);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
}

TEST(Keyring, ABusThatNeverAnswersEndsAtTheTimeLimit) {
    orv::test::ScratchDir dir;
    const std::string socketPath = (dir / "bus").string();
    // Nobody ever calls accept. The kernel completes the connection through the listen backlog, so
    // the client gets connected and then waits for a reply that does not come.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);  // accepts into the backlog, never says a word
    orv::test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath);
    auto keyring = plat::MakeDesktopKeyring(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    EXPECT_EQ(keyring->Lookup({"ftp-site", "h", 21, "u"}).result, plat::SecretResult::TimedOut);
    // Well above the limit of 300 ms, to leave room for a slow machine, but still low enough to
    // show that the wait ends.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    ::close(fd);
}

// Runs inside a private session bus with an unlocked gnome-keyring (see the next test).
TEST(Keyring, RealServiceStoresWhatSecretToolReads) {
    // In an ordinary run the variable is not set and the test passes without doing anything. The
    // next test sets it for the copy it starts.
    if (!std::getenv("ORV_KEYRING_SESSION")) return;
    auto keyring = plat::MakeDesktopKeyring(std::chrono::seconds(10));
    ASSERT_EQ(keyring->Probe().result, plat::SecretResult::Ok) << keyring->Probe().reason;
    plat::SecretKey key{"ftp-site", "127.0.0.1", 2121, "bob"};
    const plat::SecretAnswer stored = keyring->Store(key, "FTP password for test", "typed at login");
    ASSERT_EQ(stored.result, plat::SecretResult::Ok) << stored.reason;
    int rc = -1;
    // The attribute names and the port as decimal text are what other programs find the secret by,
    // so changing them would also cut users off from passwords already stored.
    auto out = orv::RunProcessCapture(
        {"/usr/bin/secret-tool", "lookup", "kind", "ftp-site", "host", "127.0.0.1", "port", "2121", "user", "bob"},
        &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out.value_or(""), "typed at login");
    EXPECT_EQ(keyring->Lookup(key).secret, "typed at login");
    // Differs from the stored key in the user only, so the lookup has to compare that field too.
    EXPECT_EQ(keyring->Lookup({"ftp-site", "127.0.0.1", 2121, "alice"}).result, plat::SecretResult::NotFound);
    EXPECT_EQ(keyring->Remove(key).result, plat::SecretResult::Ok);
}

TEST(Keyring, RealServiceUnderAPrivateSessionBus) {
    for (const char* tool : {"/usr/bin/dbus-run-session", "/usr/bin/gnome-keyring-daemon", "/usr/bin/secret-tool"})
        if (!orv::test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
    orv::test::ScratchDir home;
    // readlink adds no NUL. The zeroed array, with one byte held back from the size, ends the
    // path.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The shell takes the first argument after the script as $0, which here is this test program's
    // own path. exec puts the program in the shell's place, so its exit code is what comes back,
    // and 90 means the keyring daemon did not start. The filter names the test above literally, so
    // renaming that test means changing it here.
    const std::string script =
        "printf 'orvella' | /usr/bin/gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 90; "
        "unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX; "  // the one case runs whatever shard this one is
        "ORV_KEYRING_SESSION=1 exec \"$0\" --gtest_filter=Keyring.RealServiceStoresWhatSecretToolReads";
    // These directories send the daemon's files to the scratch directory, so the user's own
    // keyring is not touched.
    orv::test::ScopedEnv h("HOME", home.Path().string());
    orv::test::ScopedEnv data("XDG_DATA_HOME", (home / "data").string());
    orv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", home.Path().string());
    int rc = -1;
    auto out = orv::RunProcessCapture({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script, self}, &rc);
    EXPECT_EQ(rc, 0) << out.value_or("");
    // The exit code is not enough: by default a filter that matches no test also ends with 0.
    EXPECT_NE(out.value_or("").find("[  PASSED  ] 1 test"), std::string::npos) << out.value_or("");
}

}  // namespace
