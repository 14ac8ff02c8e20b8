/*
 * Keeps the quick-connect form, a sorted list of site copies and the site tree in step. Typing
 * goes through Store into the selected entry's copy or into the typed-in site, and edits to a
 * stored site reach the tree when ApplyToSites runs, which Connect calls before it connects and
 * saves. InitFromSiteTree has to run first, as it fills the list and picks the parent for new
 * sites. Questions are asked asynchronously, so the work after them sits in callbacks that find
 * their entry again by tree item.
 */
#include "ftp/QuickConnectModel.h"

#include <algorithm>
#include <charconv>

#include "common/Notifier.h"
#include "common/ResourceText.h"

namespace orv::ftp {

namespace {
constexpr unsigned kIdsEnterAddress = 65522, kIdsEnterFirewall = 65523, kIdsAddNewSite = 57667, kIdsDeleteCount = 10301,
                   kIdsPortRange = 10320;

std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}
}  // namespace

// The five-character limit keeps the value at 99999 or less, so the conversion cannot overflow an
// int. " 021 " gives 21, while "70000" passes the digit test and fails the range.
std::optional<int> ParsePortText(const std::string& text) {
    const std::string t = Trimmed(text);
    if (t.empty() || t.size() > 5 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int port = 0;
    std::from_chars(t.data(), t.data() + t.size(), port);
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// One separator is dropped from each side before "/" is put between: "host/" and "/pub" give
// "host/pub". A folder of just "/" gives "host/".
std::string JoinAddressAndFolder(const std::string& address, const std::string& folder) {
    if (folder.empty()) return address;
    std::string a = address, f = folder;
    if (!a.empty() && (a.back() == '/' || a.back() == '\\')) a.pop_back();
    if (!f.empty() && (f.front() == '/' || f.front() == '\\')) f.erase(0, 1);
    return a + "/" + f;
}

void StoreToSite(const QuickConnectFields& f, FtpSiteRecord& r) {
    r.name = f.name;
    r.host = f.address;
    // A port text that does not parse leaves the record's port as it was, so a half-typed number
    // does no harm while the user is still editing.
    if (auto port = ParsePortText(f.port)) r.port = *port;
    r.passive = f.passive;
    r.account = f.account;
    r.firewallHost = f.firewallHost;
    if (auto port = ParsePortText(f.firewallPort)) r.firewallPort = *port;
    r.firewallUser = f.firewallUser;
    r.firewallPassword = f.firewallPassword;
    r.savePassword = f.savePassword;
    r.saveFirewallPassword = f.saveFirewallPassword;
    r.localFolder = f.localFolder;
    r.ftpFolder = f.ftpFolder;
    r.anonymous = f.logon == 0 ? 1 : 0;
    // "No firewall" means none, whatever type was picked before.
    r.firewallType = f.firewall == 1 && f.firewallType >= 0 ? f.firewallType + 1 : 0;
    // The form's own user and password stay untouched for an anonymous logon; only the record gets
    // the fixed pair.
    if (f.logon == 1) {
        r.user = f.user;
        r.password = f.password;
    } else {
        r.user = kQuickAnonymousUser;
        r.password = kQuickAnonymousPassword;
    }
    r.address = JoinAddressAndFolder(f.address, f.ftpFolder);
}

void LoadFromSite(QuickConnectFields& f, const FtpSiteRecord& r) {
    f.savePassword = r.savePassword;
    f.saveFirewallPassword = r.saveFirewallPassword;
    f.name = r.name;
    // Sites stored before the host was kept apart have only the address.
    f.address = r.host.empty() ? r.address : r.host;
    // A record without a port shows 21, the standard FTP control port.
    f.port = std::to_string(r.port > 0 ? r.port : 21);
    f.user = r.anonymous ? std::string() : r.user;
    f.account = r.account;
    f.passive = r.passive;
    f.firewallHost = r.firewallHost;
    f.firewallPort = std::to_string(r.firewallPort > 0 ? r.firewallPort : 21);
    f.firewallUser = r.firewallUser;
    f.localFolder = r.localFolder;
    f.ftpFolder = r.ftpFolder;
    // A password not saved (or an anonymous logon's placeholder) leaves what the box holds.
    if (r.savePassword && !r.anonymous) f.password = r.password;
    if (r.saveFirewallPassword) f.firewallPassword = r.firewallPassword;
    f.logon = r.anonymous ? 0 : 1;
    // The record counts firewall types from 1 with 0 for none, the form from 0 with -1 for none:
    // stored 3 becomes 2, and stored 0 or 9 becomes -1.
    f.firewallType = r.firewallType > 0 && r.firewallType <= 8 ? r.firewallType - 1 : -1;
    // The firewall radio is not stored, so it is worked out from the data: both a valid type and a
    // host are needed to set it.
    f.firewall = f.firewallType >= 0 && !f.firewallHost.empty() ? 1 : 0;
}

// The reset also puts siteIndex back to -1, so clearing the form deselects the list entry, and a
// later Store no longer reaches it.
void ClearFields(QuickConnectFields& f, int passiveDefault) {
    const int firewall = f.firewall, fileList = f.fileList;
    f = QuickConnectFields{};
    f.passive = passiveDefault;
    f.firewall = firewall;
    f.fileList = fileList;
}

// ---- the model ----

QuickConnectModel::QuickConnectModel(FtpSiteTree& tree, QuickConnectHost& host, int passiveDefault)
    : tree_(tree), host_(host), passiveDefault_(passiveDefault) {
    fields.passive = passiveDefault;
}

// The pointer goes into entries_, so it must not be kept across an insert or erase. Null means no
// stored site is selected.
QuickConnectEntry* QuickConnectModel::Selected() {
    if (fields.siteIndex < 0 || size_t(fields.siteIndex) >= entries_.size()) return nullptr;
    return &entries_[size_t(fields.siteIndex)];
}

void QuickConnectModel::FreshNewSite() {
    newSite_ = std::make_unique<FtpSiteRecord>();
    StoreToSite(fields, *newSite_);
}

// The item must be a site the tree still holds, as its record is copied without a check. Pointers
// into entries_ are invalid afterwards.
size_t QuickConnectModel::AddEntry(SiteItemId item) {
    QuickConnectEntry entry;
    entry.text = tree_.GetItemSitePath(item);
    entry.record = *tree_.Site(item);
    entry.treeItem = item;
    // An entry with the same text as existing ones lands after them.
    auto at = std::upper_bound(entries_.begin(), entries_.end(), entry.text,
                               [](const std::string& t, const QuickConnectEntry& e) { return t < e.text; });
    const size_t index = size_t(at - entries_.begin());
    entries_.insert(at, std::move(entry));
    // The selection keeps pointing at the same site: with 2 selected, an insert at 1 makes it 3.
    if (fields.siteIndex >= 0 && size_t(fields.siteIndex) >= index) ++fields.siteIndex;
    return index;
}

void QuickConnectModel::InitFromSiteTree(SiteItemId treeSelection) {
    if (filled_) return;
    filled_ = true;
    // A selection that is 0 or no longer in the tree falls back to the root, where the climb below
    // ends at once.
    parent_ = treeSelection && tree_.Exists(treeSelection) ? treeSelection : tree_.Root();
    // New sites go into a site folder (or the root): a site or remote folder gives its parent.
    while (parent_ != tree_.Root() && tree_.Kind(parent_) != FTP_ITEM_SITE_FOLDER) parent_ = tree_.Parent(parent_);
    const SiteItemId selectedSite = tree_.GetSiteItem(treeSelection);
    for (auto& [item, path] : tree_.AllSites()) AddEntry(item);
    // Set only after the list is complete, since each insert can shift positions; the selected
    // site is then looked up by its item.
    fields.siteIndex = -1;
    for (size_t k = 0; k < entries_.size(); ++k)
        if (selectedSite && entries_[k].treeItem == selectedSite) fields.siteIndex = int(k);
    if (QuickConnectEntry* e = Selected()) {
        LoadFromSite(fields, e->record);
        newSite_.reset();
    } else {
        FreshNewSite();
    }
    if (!fields.firewallHost.empty() && fields.firewallType >= 0) fields.firewall = 1;
}

void QuickConnectModel::Store() {
    // A selected entry takes precedence over the typed-in site, so one edit goes to one record.
    if (QuickConnectEntry* e = Selected()) {
        StoreToSite(fields, e->record);
        e->edited = true;
    } else if (newSite_) {
        StoreToSite(fields, *newSite_);
    }
}

void QuickConnectModel::NameChanged() {
    Store();
    if (QuickConnectEntry* e = Selected()) e->text = fields.name;  // in place: the list is not sorted again
}

bool QuickConnectModel::FirewallComplete() const {
    return fields.firewall != 1 || (fields.firewallType >= 0 && !Trimmed(fields.firewallHost).empty());
}

// Needs newSite_ to be set. The parent may have been deleted since the first fill, hence the
// check. The unique name is written back to the form, so a later Store keeps it. Adding the list
// entry and dropping newSite_ are left to the caller.
SiteItemId QuickConnectModel::InsertNewSite() {
    if (!tree_.Exists(parent_)) parent_ = tree_.Root();
    StoreToSite(fields, *newSite_);
    newSite_->name = tree_.MakeUniqueSiteName(fields.name, fields.address, parent_);
    fields.name = newSite_->name;
    return tree_.InsertSite(*newSite_, parent_);
}

// With no typed-in site or a blank address there is nothing to ask, and `then` runs before this
// returns. Otherwise it runs once the answer arrives, so callers must put all following work into
// it.
void QuickConnectModel::OfferToAddNewSite(std::function<void(bool)> then) {
    if (!newSite_ || Trimmed(fields.address).empty()) return then(true);
    if (!FirewallComplete()) {
        orv::GetNotifier().Show(NoticeKind::Warning, LoadResourceText(kIdsEnterFirewall));
        return then(false);
    }
    // The question can outlive the model. Its callback holds a bare `this`, so it first checks
    // this token and, when the model is gone, returns without touching it or running `then`.
    std::weak_ptr<bool> alive = alive_;
    orv::GetNotifier().AskAsync(Question::Confirm(NoticeKind::Question, LoadResourceText(kIdsAddNewSite),
                                                  NoticeButtons::YesNo, NoticeAnswer::No),
                                [this, alive, then = std::move(then)](Answer a) {
                                    if (!alive.lock()) return;
                                    // newSite_ is tested again because it may have been dropped
                                    // while the question was open.
                                    if (a.button == NoticeAnswer::Yes && newSite_) {
                                        const SiteItemId item = InsertNewSite();
                                        if (item && tree_.Site(item)) AddEntry(item);
                                        host_.SaveSites({});
                                    }
                                    // Yes and No both continue with true; the answer decides only
                                    // whether the site is kept.
                                    then(true);
                                });
}

void QuickConnectModel::SelectionChanged(int index, std::function<void()> connect) {
    if (index < 0 || size_t(index) >= entries_.size()) {
        fields.siteIndex = -1;
        ClearFields(fields, passiveDefault_);
        FreshNewSite();
        return;
    }
    // The typed-in site is asked about before the chosen one replaces the form; a site the answer
    // adds may move the chosen entry, which is found again by its item.
    fields.siteIndex = index;
    // The item is remembered rather than the index, because an index can change before the
    // callback runs.
    const SiteItemId chosen = entries_[size_t(index)].treeItem;
    OfferToAddNewSite([this, chosen, connect = std::move(connect)](bool allowed) {
        for (size_t k = 0; k < entries_.size(); ++k)
            if (entries_[k].treeItem == chosen) fields.siteIndex = int(k);
        if (allowed)
            if (QuickConnectEntry* e = Selected()) LoadFromSite(fields, e->record);
        newSite_.reset();
        if (connect) connect();
    });
}

void QuickConnectModel::New(std::function<void()> done) {
    OfferToAddNewSite([this, done = std::move(done)](bool allowed) {
        if (allowed) {
            // Clearing comes first, so that the new record is made from the empty form and not
            // from the previous site's data.
            ClearFields(fields, passiveDefault_);
            FreshNewSite();
        }
        if (done) done();
    });
}

void QuickConnectModel::Delete(std::function<void()> done) {
    QuickConnectEntry* e = Selected();
    // With nothing selected there is no stored site to remove, so Delete just empties the form,
    // without a question.
    if (!e) {
        ClearFields(fields, passiveDefault_);
        FreshNewSite();
        if (done) done();
        return;
    }
    // A stored site goes from the site file for good: ask first.
    std::string text = LoadResourceText(kIdsDeleteCount);
    if (size_t at = text.find("%u"); at != std::string::npos) text.replace(at, 2, "1");
    // The callback gets the tree item, not the entry pointer, which an insert or erase during the
    // question would invalidate.
    const SiteItemId item = e->treeItem;
    std::weak_ptr<bool> alive = alive_;
    orv::GetNotifier().AskAsync(
        Question::Confirm(NoticeKind::Question, text, NoticeButtons::YesNo, NoticeAnswer::No),
        [this, alive, item, done = std::move(done)](Answer a) {
            if (!alive.lock()) return;
            auto it = std::find_if(entries_.begin(), entries_.end(),
                                   [item](const QuickConnectEntry& x) { return x.treeItem == item; });
            if (a.button == NoticeAnswer::Yes && it != entries_.end()) {
                const size_t index = size_t(it - entries_.begin());
                // A site already gone from the tree is only taken off the list, and the site file
                // is not saved for it.
                if (item && tree_.Exists(item) && tree_.Kind(item) == FTP_ITEM_SITE) {
                    tree_.DeleteItem(item);
                    host_.SaveSites({});
                }
                entries_.erase(it);
                // The entry that moves into the gap is selected, or the new last one: deleting
                // index 2 of three leaves two entries and selects 1.
                fields.siteIndex = entries_.empty() ? -1 : int(std::min(index, entries_.size() - 1));
                newSite_.reset();
                if (QuickConnectEntry* now = Selected()) {
                    LoadFromSite(fields, now->record);
                } else {
                    ClearFields(fields, passiveDefault_);
                    FreshNewSite();
                }
            }
            if (done) done();
        });
}

int QuickConnectModel::ApplyToSites(bool takeSelected, SiteItemId* toConnect) {
    SiteItemId connectItem = 0;
    auto fail = [](unsigned id) {
        orv::GetNotifier().Show(NoticeKind::Warning, LoadResourceText(id));
        return -1;
    };
    // The checks come before any write, so a refused form leaves both the copies and the tree
    // unchanged.
    if (Trimmed(fields.address).empty()) return fail(kIdsEnterAddress);
    if (!FirewallComplete()) return fail(kIdsEnterFirewall);
    if (!ParsePortText(fields.port) || (fields.firewall == 1 && !ParsePortText(fields.firewallPort)))
        return fail(kIdsPortRange);
    Store();
    if (newSite_) {
        // The typed-in site becomes a stored one with its own list entry, selected: choosing
        // another site later does not offer it a second time.
        connectItem = InsertNewSite();
        newSite_.reset();
        // Clearing the selection first keeps AddEntry from shifting an old index; the new entry's
        // position then replaces it.
        if (connectItem && tree_.Site(connectItem)) {
            fields.siteIndex = -1;
            fields.siteIndex = int(AddEntry(connectItem));
        }
    }
    for (size_t k = 0; k < entries_.size(); ++k) {
        QuickConnectEntry& e = entries_[k];
        // An entry whose site was deleted from the tree in the meantime is passed over.
        FtpSite* site = tree_.Exists(e.treeItem) ? tree_.Site(e.treeItem) : nullptr;
        if (!site) continue;
        // Only copies the form changed go back: the tree may have changed the others since.
        if (e.edited) {
            if (tree_.Caption(e.treeItem) != e.record.name && !e.record.name.empty())
                tree_.SetCaption(e.treeItem, e.record.name);
            // The tree's own two flags are held across the assignment, so the copy's values do not
            // replace them. The cast limits the assignment to the record part of the site.
            const bool legacy = site->legacyPassword, legacyFirewall = site->legacyFirewallPassword;
            static_cast<FtpSiteRecord&>(*site) = e.record;
            // The name follows the tree's caption, which also covers an empty typed name: the
            // caption was not changed then and becomes the name again.
            site->name = tree_.Caption(e.treeItem);
            site->legacyPassword = legacy;
            site->legacyFirewallPassword = legacyFirewall;
            e.edited = false;
        }
        // This replaces the item only on request; a site just added above is reported even when
        // takeSelected is false.
        if (takeSelected && int(k) == fields.siteIndex) connectItem = e.treeItem;
    }
    if (toConnect) *toConnect = connectItem;
    return 1;
}

bool QuickConnectModel::Connect() {
    // The old connection is dropped before the form is checked, so it is gone even when
    // ApplyToSites refuses.
    host_.DisconnectSelected();
    SiteItemId site = 0;
    if (ApplyToSites(true, &site) != 1) return false;
    // Typed passwords with Save ticked go to the keyring, never into the site file.
    std::vector<PendingSecret> secrets;
    // Without a keyring the list stays empty, but the sites are still saved below. An anonymous
    // logon's placeholder password is left out.
    if (FtpSite* s = tree_.Site(site); s && host_.KeyringAvailable()) {
        if (s->savePassword && !s->anonymous && !s->password.empty())
            secrets.push_back({site, false, SiteSecretKey(*s, false), SiteSecretLabel(*s, false), s->password});
        if (s->saveFirewallPassword && !s->firewallPassword.empty())
            secrets.push_back({site, true, SiteSecretKey(*s, true), SiteSecretLabel(*s, true), s->firewallPassword});
    }
    bool connected = false;
    if (site) {
        host_.ShowServerList(fields.fileList);
        connected = host_.ConnectSite(site);
    }
    // Runs whether or not the connection succeeded, since the edits are already in the tree.
    host_.SaveSites(std::move(secrets));
    return connected;
}

}  // namespace orv::ftp
