// Keeping the site tree on disk and its passwords in the keyring: saves run on a worker of
// their own, coalesced (a change made while a save runs is written by one more save, however
// many changes came), and passwords read from an older site file move to the keyring there.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ftp/FtpSite.h"
#include "platform/secrets/SecretStore.h"

namespace orv::ftp {

class FtpSiteTree;

// The keyring item of a site's password (or its firewall password).
plat::SecretKey SiteSecretKey(const FtpSiteRecord& site, bool firewall);
std::string SiteSecretLabel(const FtpSiteRecord& site, bool firewall);

// A password to move into the keyring with the next save.
struct PendingSecret {
    uint32_t siteItem = 0;
    bool firewall = false;
    plat::SecretKey key;
    std::string label;
    std::string secret;
};

// Takes the passwords of an older file out of the tree's records for the keyring.
std::vector<PendingSecret> CollectLegacySecrets(const FtpSiteTree& tree);

struct SiteSaveResult {
    bool ok = false;
    std::string error;
    std::vector<PendingSecret> stored;   // now in the keyring
    std::vector<PendingSecret> dropped;  // no keyring took them
};

class FtpSiteSaver {
public:
    using Done = std::function<void(SiteSaveResult)>;  // called on the saver's thread
    FtpSiteSaver(std::filesystem::path path, plat::SecretStore* secrets, std::string zipPassword, Done done);
    ~FtpSiteSaver();  // finishes a save that runs and the one waiting
    FtpSiteSaver(const FtpSiteSaver&) = delete;
    FtpSiteSaver& operator=(const FtpSiteSaver&) = delete;

    // Queues the tree's bytes; a save still waiting is replaced.
    void Save(std::vector<uint8_t> innerData, std::vector<PendingSecret> secrets);
    // Waits until nothing is queued or running.
    void Flush();

private:
    void Run();
    struct Job {
        std::vector<uint8_t> data;
        std::vector<PendingSecret> secrets;
    };
    std::filesystem::path path_;
    plat::SecretStore* secrets_;
    std::string zipPassword_;
    Done done_;
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<Job> pending_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace orv::ftp
