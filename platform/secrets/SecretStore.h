// Saved passwords in the desktop keyring (the Secret Service, over libsecret), and an in-memory
// store of the same shape for tests.
//
// Every call blocks until the keyring answers or the store's time limit passes (a locked
// keyring may be waiting for the user to unlock it; a broken one may never answer), so callers
// run them on a worker thread, never on the UI thread. Without a session bus the keyring is
// reported unavailable at once; nothing is started to provide one.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <tuple>

namespace plat {

// The attributes an item is stored under (the schema's fields).
struct SecretKey {
    std::string kind;  // "ftp-site", "ftp-firewall"
    std::string host;
    int port = 0;
    std::string user;
    auto Tie() const { return std::tie(kind, host, port, user); }
    bool operator<(const SecretKey& o) const { return Tie() < o.Tie(); }
};

enum class SecretResult { Ok, NotFound, Unavailable, TimedOut, Failed };

struct SecretAnswer {
    SecretResult result = SecretResult::Failed;
    std::string secret;  // Ok from Lookup
    std::string reason;  // why not Ok, for the user (never holds the secret)
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Whether a keyring answers now (Ok), else why not.
    virtual SecretAnswer Probe() = 0;
    virtual SecretAnswer Lookup(const SecretKey& key) = 0;
    virtual SecretAnswer Store(const SecretKey& key, const std::string& label, const std::string& secret) = 0;
    virtual SecretAnswer Remove(const SecretKey& key) = 0;
};

// The schema name the desktop keyring's items carry.
inline constexpr char kSecretSchemaName[] = "org.kestrane.Orvella.Password";

// The desktop keyring; each call gives up after `limit`.
std::unique_ptr<SecretStore> MakeDesktopKeyring(std::chrono::milliseconds limit = std::chrono::seconds(5));

// A store in memory: available or not, answering at once or after a delay.
class MemorySecretStore : public SecretStore {
public:
    bool available = true;
    std::chrono::milliseconds delay{0};
    SecretAnswer Probe() override;
    SecretAnswer Lookup(const SecretKey& key) override;
    SecretAnswer Store(const SecretKey& key, const std::string& label, const std::string& secret) override;
    SecretAnswer Remove(const SecretKey& key) override;
    size_t Count() const;

private:
    SecretAnswer Unavailable() const;
    mutable std::mutex mutex_;
    std::map<SecretKey, std::string> items_;
};

}  // namespace plat
