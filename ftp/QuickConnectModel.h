// The quick-connect form without a display: its fields, the list of stored sites (each entry a
// copy of the site tree's record, edited in place as the user types), the typed-in new site, and
// what New, Delete, choosing a site and Connect do with the site tree. Questions and messages go
// through the program's Notifier; the window only shows the fields and reads them back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ftp/FtpSiteStore.h"
#include "ftp/FtpSiteTree.h"

namespace orv::ftp {

struct QuickConnectFields {
    int siteIndex = -1;  // the list's selection, -1 none
    std::string name;    // optional name
    std::string address;
    int fileList = 0;  // 0 "File List 1", 1 "File List 2"
    std::string ftpFolder;
    std::string localFolder;
    std::string port = "21";  // as typed; checked when the form is applied
    int passive = 0;
    int logon = 0;  // 0 anonymous, 1 user ID and password
    std::string user;
    std::string password;
    int savePassword = 0;
    std::string account;
    int firewall = 0;  // 0 no firewall, 1 specified
    std::string firewallHost;
    std::string firewallPort = "21";
    std::string firewallUser;
    std::string firewallPassword;
    int saveFirewallPassword = 0;
    int firewallType = -1;  // 0..7, -1 none

    bool operator==(const QuickConnectFields&) const = default;
};

inline constexpr size_t kQuickPasswordMax = 59;
inline constexpr char kQuickAnonymousUser[] = "anonymous";
// What an anonymous logon gives as its password: shaped like an e-mail address, names nobody.
inline constexpr char kQuickAnonymousPassword[] = "orvella-user@example.com";

// A port as typed: plain digits (spaces around allowed), 1 to 65535.
std::optional<int> ParsePortText(const std::string& text);
// The stored address: the address alone, or the address without one trailing "/" or "\", a
// "/", and the folder without one leading "/" or "\".
std::string JoinAddressAndFolder(const std::string& address, const std::string& folder);

// Form fields into a record and back (the firewall radio and file-list choice are not stored).
void StoreToSite(const QuickConnectFields& fields, FtpSiteRecord& record);
void LoadFromSite(QuickConnectFields& fields, const FtpSiteRecord& record);
// New: every field empty or at its default; the firewall radio and file-list choice stay.
void ClearFields(QuickConnectFields& fields, int passiveDefault);

// What Connect asks of the site tree's window.
class QuickConnectHost {
public:
    virtual ~QuickConnectHost() = default;
    // The site selected in the site tree loses its connection.
    virtual void DisconnectSelected() = 0;
    // The file list chosen on the form (0 or 1) shows the server's files.
    virtual void ShowServerList(int choice) = 0;
    virtual bool ConnectSite(SiteItemId site) = 0;
    // Saves the site file; `secrets` go to the keyring.
    virtual void SaveSites(std::vector<PendingSecret> secrets) = 0;
    virtual bool KeyringAvailable() const = 0;
};

struct QuickConnectEntry {
    std::string text;  // the site's path in the tree
    FtpSiteRecord record;
    SiteItemId treeItem = 0;
    bool edited = false;  // the form changed the copy: Connect writes it back
};

class QuickConnectModel {
public:
    QuickConnectModel(FtpSiteTree& tree, QuickConnectHost& host, int passiveDefault);

    QuickConnectFields fields;

    const std::vector<QuickConnectEntry>& Entries() const { return entries_; }
    const FtpSiteRecord* NewSite() const { return newSite_.get(); }
    SiteItemId ParentForNewSites() const { return parent_; }
    bool Filled() const { return filled_; }

    // The first fill (later calls do nothing): the list of every stored site, the form loaded
    // from the site selected in the tree, or a fresh new site.
    void InitFromSiteTree(SiteItemId treeSelection);
    // A field changed: the form goes into the selected entry's copy, or the new site.
    void Store();
    // The optional name changed: as Store, and the selected entry shows the name.
    void NameChanged();
    // The list's selection became `index` (-1 none). `connect` runs when the form should connect
    // now (choosing a site connects it); a question about the typed-in site may come first.
    void SelectionChanged(int index, std::function<void()> connect);
    // New: offers to keep a typed-in site, then empties the form; `done` runs after.
    void New(std::function<void()> done);
    // Delete: the selected site leaves the list and the tree after a question; `done` runs after.
    void Delete(std::function<void()> done);
    // Writes the form's sites into the tree (a typed-in site is added and selected in the list).
    // 1, or -1 after a message; `toConnect` gets the site to connect.
    int ApplyToSites(bool takeSelected, SiteItemId* toConnect = nullptr);
    // Connect: disconnects the tree's selected site, applies, connects and saves.
    bool Connect();

private:
    // false (after a message) when the firewall is chosen without a type or a host.
    bool FirewallComplete() const;
    // The typed-in site: kept as a new tree site when the user says so. `then` gets false only
    // when the firewall data is incomplete.
    void OfferToAddNewSite(std::function<void(bool)> then);
    SiteItemId InsertNewSite();
    size_t AddEntry(SiteItemId item);
    void FreshNewSite();
    QuickConnectEntry* Selected();

    FtpSiteTree& tree_;
    QuickConnectHost& host_;
    int passiveDefault_;
    std::vector<QuickConnectEntry> entries_;  // in byte order of their texts
    std::unique_ptr<FtpSiteRecord> newSite_;
    SiteItemId parent_ = 0;
    bool filled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orv::ftp
