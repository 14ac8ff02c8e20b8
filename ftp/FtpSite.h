// A stored FTP site: the fields the site file keeps, and what the site tree adds while the
// program runs (its connection, its pending work, the chain of its last transfer).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ftp/RemoteItem.h"

namespace orv::ftp {

class FtpConnection;

// The persistent fields, in the order the site file stores them.
struct FtpSiteRecord {
    std::string name;
    std::string address;  // a host, or host "/" folder
    std::string user;
    int32_t savePassword = 0;  // the password is kept (in the keyring; never in the site file)
    std::string password;      // anonymous sites: the address given as password
    std::string account;
    int32_t anonymous = 0;
    int32_t passive = 0;
    int32_t port = 0;
    std::string firewallHost;
    std::string firewallUser;
    int32_t saveFirewallPassword = 0;
    std::string firewallPassword;
    int32_t firewallPort = 0;
    int32_t firewallType = 0;
    std::string ftpFolder;
    std::string localFolder;
    std::string host;
    std::string namePattern;
    std::string includeMasks;
    std::string excludeMasks;

    // Passwords read from an older site file that stored them scrambled; the next save moves
    // them to the keyring (or drops them when there is none).
    bool legacyPassword = false;
    bool legacyFirewallPassword = false;

    bool operator==(const FtpSiteRecord&) const = default;
};

// What the site tree needs of a site's connection. The gui implements it over an FtpSession;
// tests use a fake.
class SiteConnection {
public:
    virtual ~SiteConnection() = default;
    // The connection's status word (0 disconnected, 2 Ready, other values: busy).
    virtual int32_t Status() const = 0;
    virtual int32_t CancelAnswer() const = 0;
    virtual void SetCancelAnswer(int32_t value) = 0;
    // Seconds (on the tree's clock) of the last command sent or reply seen.
    virtual int64_t LastActivity() const = 0;
    virtual void SetLastActivity(int64_t seconds) = 0;
    virtual std::string CurrentFolder() const = 0;
    virtual void SendNoop() = 0;
    virtual void ListFolder(const std::string& path) = 0;
    virtual void StartTransfer(RemoteFolderList list) = 0;
    // Any other engine operation, run on the connection's own thread.
    virtual void Post(std::function<void(FtpConnection&)> request) = 0;
};

constexpr int32_t kFtpStatusReady = 2;

struct FtpSite : FtpSiteRecord {
    FtpSite() = default;
    explicit FtpSite(const FtpSiteRecord& record) : FtpSiteRecord(record) {}

    std::unique_ptr<SiteConnection> connection;
    uint32_t treeItem = 0;
    bool findPending = false;
    bool restartPending = false;
    // The chain of the last transfer: Resume and Retry Transfer both use it.
    std::optional<RemoteFolderList> retryList;

    bool Connected() const { return connection != nullptr; }
    bool Ready() const { return connection && connection->Status() == kFtpStatusReady; }
};

}  // namespace orv::ftp
