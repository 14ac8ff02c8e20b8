/*
 * Moves site passwords into the keyring and writes the site file, both on one worker thread. Save
 * leaves finished bytes and secrets in a single pending slot under the mutex; Run takes the slot,
 * works with the mutex released and hands the outcome to the callback. One condition variable
 * serves both directions: it wakes the worker for a job or a stop, and Flush once nothing is
 * pending or busy.
 */
#include "ftp/FtpSiteStore.h"

#include "ftp/FtpSiteFile.h"
#include "ftp/FtpSiteTree.h"

namespace orv::ftp {

namespace {
// An address without a slash comes back whole, because substr reads npos as "to the end".
std::string HostOf(const std::string& address) { return address.substr(0, address.find('/')); }
}  // namespace

plat::SecretKey SiteSecretKey(const FtpSiteRecord& site, bool firewall) {
    plat::SecretKey key;
    if (firewall) {
        key.kind = "ftp-firewall";
        key.host = site.firewallHost;
        key.port = site.firewallPort;
        key.user = site.firewallUser;
    } else {
        key.kind = "ftp-site";
        key.host = site.host.empty() ? HostOf(site.address) : site.host;
        // Port 0 and port 21 give the same key, so a site without a port finds the password stored
        // under 21.
        key.port = site.port ? site.port : 21;
        key.user = site.user;
    }
    return key;
}

std::string SiteSecretLabel(const FtpSiteRecord& site, bool firewall) {
    return std::string(firewall ? "FTP firewall password for " : "FTP password for ") + site.name;
}

std::vector<PendingSecret> CollectLegacySecrets(const FtpSiteTree& tree) {
    std::vector<PendingSecret> out;
    tree.ForEachSite([&](SiteItemId item, FtpSite& site) {
        if (site.legacyPassword && !site.password.empty())
            out.push_back({item, false, SiteSecretKey(site, false), SiteSecretLabel(site, false), site.password});
        if (site.legacyFirewallPassword && !site.firewallPassword.empty())
            out.push_back({item, true, SiteSecretKey(site, true), SiteSecretLabel(site, true), site.firewallPassword});
    });
    return out;
}

FtpSiteSaver::FtpSiteSaver(std::filesystem::path path, plat::SecretStore* secrets, std::string zipPassword, Done done)
    : path_(std::move(path)), secrets_(secrets), zipPassword_(std::move(zipPassword)), done_(std::move(done)) {
    worker_ = std::thread([this] { Run(); });
}

FtpSiteSaver::~FtpSiteSaver() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
}

void FtpSiteSaver::Save(std::vector<uint8_t> innerData, std::vector<PendingSecret> secrets) {
    {
        std::lock_guard lock(m_);
        if (pending_) {
            // The waiting save's passwords still have to reach the keyring.
            for (auto& s : pending_->secrets) secrets.push_back(std::move(s));
        }
        pending_ = Job{std::move(innerData), std::move(secrets)};
    }
    cv_.notify_all();
}

void FtpSiteSaver::Flush() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !pending_ && !busy_; });
}

void FtpSiteSaver::Run() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || pending_; });
        // A stop with a job still pending falls through and writes it first; the next round
        // returns here.
        if (!pending_) return;  // stopping with nothing left to write
        Job job = std::move(*pending_);
        pending_.reset();
        // Set before the mutex is released, or Flush could see an empty slot and return while the
        // save still runs.
        busy_ = true;
        lock.unlock();
        SiteSaveResult result;
        for (PendingSecret& s : job.secrets) {
            plat::SecretAnswer answer = secrets_ ? secrets_->Store(s.key, s.label, s.secret)
                                                 : plat::SecretAnswer{plat::SecretResult::Unavailable, {}, {}};
            s.secret.clear();
            (answer.result == plat::SecretResult::Ok ? result.stored : result.dropped).push_back(std::move(s));
        }
        SiteFileSave save = SaveSiteFile(path_, job.data, zipPassword_);
        result.ok = save.ok;
        result.error = save.error;
        // The callback runs while busy_ is still true, so Flush returns only after it; a callback
        // that calls Flush would wait for itself.
        if (done_) done_(std::move(result));
        lock.lock();
        busy_ = false;
        cv_.notify_all();
    }
}

}  // namespace orv::ftp
