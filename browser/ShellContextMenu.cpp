/*
 * Turns selected shell items into a menu and runs what is chosen from it. SetItem, SetFolder,
 * SetPaths or SetGroups fill groups_, which the building and running methods then read.
 * TrackOrInvoke builds one menu per group, merges them, adds Open With and Send To, takes an id
 * from the host's popup or from a verb code, and passes it to RunChosen. An id means something
 * only in the menu it was numbered in, so lookup and run share one menu object. Rename, and
 * exploring where allowed, go back to the caller as result codes; other choices go to the host.
 */
#include "browser/ShellContextMenu.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "common/ResourceText.h"
#include "platform/shell/ContentTypes.h"
#include "platform/shell/ShellNamespace.h"

namespace orv {

using namespace plat::shell;

namespace {

// Caption ids of the program's own verbs.
enum : unsigned {
    kTextOpen = 1150,
    kTextExplore = 1151,
    kTextCut = 1152,
    kTextCopy = 1153,
    kTextPaste = 1154,
    kTextLink = 1155,
    kTextDelete = 1156,
    kTextRename = 1157,
    kTextProperties = 1158,
    kTextEmpty = 1159,
    kTextChooseProgram = 47942,
};

// An empty resource text counts as missing, so the built-in caption keeps the entry readable and
// still matchable by caption.
std::string Text(unsigned id, const char* fallback) {
    std::string text = LoadResourceText(id);
    return text.empty() ? std::string(fallback) : text;
}

// Takes the next id and advances the caller's counter, so ids follow the order of creation: a
// background menu with Paste numbers it 1 and Properties 2, without it Properties is 1.
ShellMenuEntry Verb(int& nextId, const char* verb, unsigned textId, const char* fallback, const char* icon) {
    ShellMenuEntry e;
    e.kind = ShellEntryKind::kVerb;
    e.id = nextId++;
    e.verb = verb;
    e.text = Text(textId, fallback);
    e.iconName = icon;
    return e;
}

ShellMenuEntry Separator() {
    ShellMenuEntry e;
    e.kind = ShellEntryKind::kSeparator;
    return e;
}

// Searches depth first. Separators and submenus are never answers, but a submenu's children are
// searched. The result points into `entries` and lasts only as long as that vector is unchanged.
const ShellMenuEntry* FindIn(const std::vector<ShellMenuEntry>& entries, int id) {
    for (const auto& e : entries) {
        if (e.id == id && e.kind != ShellEntryKind::kSeparator && e.kind != ShellEntryKind::kSubmenu) return &e;
        if (!e.submenu.empty())
            if (const auto* found = FindIn(e.submenu, id)) return found;
    }
    return nullptr;
}

// Drops separators at either end and doubled ones.
void TidySeparators(std::vector<ShellMenuEntry>& entries) {
    std::vector<ShellMenuEntry> out;
    for (auto& e : entries) {
        // Looking at the last kept entry covers both a leading separator (nothing kept yet) and a
        // doubled one.
        if (e.kind == ShellEntryKind::kSeparator && (out.empty() || out.back().kind == ShellEntryKind::kSeparator))
            continue;
        out.push_back(std::move(e));
    }
    while (!out.empty() && out.back().kind == ShellEntryKind::kSeparator) out.pop_back();
    entries = std::move(out);
}

// Two separators are equal whatever else they hold, and a separator never equals a captioned
// entry. Captions compare byte for byte here, unlike in CompareMenuText.
bool SameEntry(const ShellMenuEntry& a, const ShellMenuEntry& b) {
    if (a.kind == ShellEntryKind::kSeparator || b.kind == ShellEntryKind::kSeparator) return a.kind == b.kind;
    return a.text == b.text;
}

// Keeps the entries of `base` that `other` has too (exact captions), pruning shared submenus.
void PruneAgainst(std::vector<ShellMenuEntry>& base, const std::vector<ShellMenuEntry>& other) {
    std::vector<ShellMenuEntry> kept;
    for (auto& e : base) {
        // Separators stay for now, as it is not yet known which neighbours survive;
        // BuildMergedMenu tidies the top level after the last pruning.
        if (e.kind == ShellEntryKind::kSeparator) {
            kept.push_back(std::move(e));
            continue;
        }
        const auto match =
            std::find_if(other.begin(), other.end(), [&](const ShellMenuEntry& o) { return SameEntry(e, o); });
        if (match == other.end()) continue;
        if (e.kind == ShellEntryKind::kSubmenu) PruneAgainst(e.submenu, match->submenu);
        kept.push_back(std::move(e));
    }
    base = std::move(kept);
}

// "/a/b" gives "/a", "/a" gives "/" and a name without a slash gives "". The root needs its own
// case because cutting at position 0 would leave nothing.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LastName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The counter is shared by reference through the recursion, so ids are unique across nested
// submenus. A submenu takes no id itself and is disabled when nothing ended up in it.
void NumberSendTo(std::vector<ShellMenuEntry>& out, const std::vector<SendToChoice>& choices, int& nextId) {
    for (const SendToChoice& c : choices) {
        ShellMenuEntry e;
        e.text = c.name;
        e.iconName = c.iconName;
        e.target = c.path;
        if (c.kind == SendToChoice::Kind::kSubmenu) {
            e.kind = ShellEntryKind::kSubmenu;
            NumberSendTo(e.submenu, c.children, nextId);
            e.enabled = !e.submenu.empty();
        } else {
            // Ids 999 to 1998 allow 1000 entries; one more would take 1999, the first Open With
            // id.
            if (nextId > kSendToLastId) continue;  // the range is full: later entries are not offered
            e.kind = ShellEntryKind::kSendTo;
            e.id = nextId++;
        }
        out.push_back(std::move(e));
    }
}

// Finds the choice again by its path, because a menu entry carries only that string. Submenus are
// not answers themselves, but their children are searched.
const SendToChoice* FindSendTo(const std::vector<SendToChoice>& choices, const std::string& path) {
    for (const SendToChoice& c : choices) {
        if (c.kind != SendToChoice::Kind::kSubmenu && c.path == path) return &c;
        if (const auto* found = FindSendTo(c.children, path)) return found;
    }
    return nullptr;
}

}  // namespace

// The popup and default codes have no verb text; TrackOrInvoke handles both before it would ask
// for one.
std::string_view VerbOfCode(int code) {
    switch (code) {
    case kVerbProperties: return "properties";
    case kVerbDelete: return "delete";
    case kVerbCut: return "cut";
    case kVerbCopy: return "copy";
    case kVerbPaste: return "paste";
    case kVerbOpen: return "open";
    case kVerbLink: return "link";
    case kVerbUndo: return "undo";
    default: return {};
    }
}

const ShellMenuEntry* ShellMenu::FindId(int id) const {
    // Id 0 is shared by entries that cannot be chosen, among them the greyed "(Empty)" line, which
    // has the verb kind and would otherwise be found.
    if (id <= 0) return nullptr;
    return FindIn(entries, id);
}

const ShellMenuEntry* ShellMenu::FindText(std::string_view text) const {
    for (const auto& e : entries)
        if (e.kind != ShellEntryKind::kSeparator && CompareMenuText(e.text, text) == 0) return &e;
    return nullptr;
}

const ShellMenuEntry* ShellMenu::DefaultEntry() const {
    for (const auto& e : entries)
        if (e.isDefault && e.enabled) return &e;
    return nullptr;
}

int CompareMenuText(std::string_view a, std::string_view b) {
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can hold in UTF-8 text. "Cu&t" and "cut" both become "cut".
    auto strip = [](std::string_view s) {
        std::string out;
        for (char c : s)
            if (c != '&') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    return strip(a) == strip(b) ? 0 : 1;
}

int FindVerb(const ShellMenu& menu, int code) {
    const std::string_view verb = VerbOfCode(code);
    if (verb.empty()) return -1;
    // Looks at the top level only and compares the verb, not the caption, so translated captions
    // do not affect it.
    auto find = [&](std::string_view v) {
        for (const auto& e : menu.entries)
            if (e.kind == ShellEntryKind::kVerb && e.enabled && CompareMenuText(e.verb, v) == 0) return e.id;
        return -1;
    };
    int id = find(verb);
    if (id < 0 && code == kVerbOpen) id = find("opennew");
    return id;
}

PathGroups GroupPathsByFolder(std::vector<std::string> paths) {
    PathGroups out;
    std::sort(paths.begin(), paths.end());
    out.sorted = std::move(paths);
    // Maps a folder to its group's index, since sorting alone does not keep siblings together:
    // "/a/b", "/a/b/c", "/a/d" sort in that order, yet the first and third share "/a". The groups
    // become {0, 2} and {1}.
    std::map<std::string, size_t> groupOf;
    for (size_t i = 0; i < out.sorted.size(); ++i) {
        const std::string folder = FolderOf(out.sorted[i]);
        // emplace leaves an existing folder's index alone; for a new folder the stored index is
        // that of the group appended on the next line.
        auto [it, added] = groupOf.emplace(folder, out.groups.size());
        if (added) out.groups.emplace_back();
        out.groups[it->second].push_back(i);
    }
    return out;
}

ShellMenu BuildGroupMenu(const ShellMenuGroup& group, const ShellMenuContext& context) {
    ShellMenu menu;
    auto& m = menu.entries;
    // Numbering starts at 1 because 0 stands for "no choice" in Popup and FindId.
    int id = 1;
    if (group.items.empty()) {
        // The folder's background.
        if (context.clipboardHasFiles && !group.folderPath.empty())
            m.push_back(Verb(id, "paste", kTextPaste, "&Paste", "edit-paste"));
        m.push_back(Separator());
        m.push_back(Verb(id, "properties", kTextProperties, "P&roperties", "document-properties"));
        TidySeparators(m);
        return menu;
    }
    // Starting with all bits set makes the first AND yield the first item's attributes. After the
    // loop only bits common to the whole group remain: 0b110 and 0b011 leave 0b010.
    uint32_t common = ~uint32_t(0);
    bool allHavePaths = true;
    for (const auto& item : group.items) {
        common &= item.attributes;
        allHavePaths = allHavePaths && !item.path.empty();
    }
    const bool one = group.items.size() == 1;
    // Explore and Paste need a single target folder, so a group of two folders gets neither.
    const bool folder = one && (common & kAttrFolder);

    // Open is offered whatever the attributes are. Being the default, it is what kVerbDefault
    // runs.
    ShellMenuEntry open = Verb(id, "open", kTextOpen, "&Open", folder ? "folder-open" : "document-open");
    open.isDefault = true;
    m.push_back(std::move(open));
    if (folder) m.push_back(Verb(id, "explore", kTextExplore, "E&xplore", "system-file-manager"));
    m.push_back(Separator());
    // Cut, copy, link and delete reach the host as paths, so one item without a path withholds
    // them from the whole group.
    if (allHavePaths && (common & kAttrCanMove)) m.push_back(Verb(id, "cut", kTextCut, "Cu&t", "edit-cut"));
    if (allHavePaths && (common & kAttrCanCopy)) m.push_back(Verb(id, "copy", kTextCopy, "&Copy", "edit-copy"));
    if (folder && context.clipboardHasFiles && allHavePaths)
        m.push_back(Verb(id, "paste", kTextPaste, "&Paste", "edit-paste"));
    m.push_back(Separator());
    if (allHavePaths && (common & kAttrCanLink)) m.push_back(Verb(id, "link", kTextLink, "Create &Link", ""));
    if (allHavePaths && (common & kAttrCanDelete))
        m.push_back(Verb(id, "delete", kTextDelete, "&Delete", "user-trash"));
    if (one && context.canRename && (common & kAttrCanRename))
        m.push_back(Verb(id, "rename", kTextRename, "Rena&me", ""));
    m.push_back(Separator());
    m.push_back(Verb(id, "properties", kTextProperties, "P&roperties", "document-properties"));
    // The separators above are added unconditionally, so sections that turned out empty leave
    // doubled ones. A pathless item with no attributes ends as Open, one separator, Properties.
    TidySeparators(m);
    return menu;
}

void AddOpenWithAndSendTo(ShellMenu& menu, const ShellMenuGroup& firstGroup, const ShellMenuContext& context) {
    // A group without items is a folder's background, which gets neither submenu.
    if (firstGroup.items.empty()) return;
    auto& m = menu.entries;
    // Right after the open verbs.
    size_t at = 0;
    while (at < m.size() && m[at].kind == ShellEntryKind::kVerb && (m[at].verb == "open" || m[at].verb == "explore"))
        ++at;
    std::vector<ShellMenuEntry> added;
    const ShellMenuItem& first = firstGroup.items.front();
    const bool anyPath = !first.path.empty();
    // Only the first item is examined, so a selection that starts with a folder gets no Open With
    // even if files follow.
    if (anyPath && !(first.attributes & kAttrFolder)) {
        ShellMenuEntry sub;
        sub.kind = ShellEntryKind::kSubmenu;
        sub.text = context.openWithText;
        int id = kOpenWithFirstId;
        for (const auto& app : context.openWith) {
            ShellMenuEntry e;
            e.kind = ShellEntryKind::kOpenWith;
            e.id = id++;
            e.text = app.name;
            e.iconName = app.iconName;
            e.target = app.id;
            sub.submenu.push_back(std::move(e));
        }
        if (!sub.submenu.empty()) sub.submenu.push_back(Separator());
        ShellMenuEntry choose;
        choose.kind = ShellEntryKind::kChooseProgram;
        // Continues after the applications: two of them take 1999 and 2000, and this entry gets
        // 2001. With none it gets 1999 and stands without a separator.
        choose.id = id;
        choose.verb = "openas";
        choose.text = Text(kTextChooseProgram, "Choose Program...");
        sub.submenu.push_back(std::move(choose));
        added.push_back(std::move(sub));
    }
    if (context.sendTo && anyPath && !menu.FindText(context.sendToText)) {
        ShellMenuEntry sub;
        sub.kind = ShellEntryKind::kSubmenu;
        sub.text = context.sendToText;
        int id = kSendToFirstId;
        NumberSendTo(sub.submenu, *context.sendTo, id);
        if (sub.submenu.empty()) {
            // Keeps the default verb kind and id 0, so FindId never returns it.
            ShellMenuEntry empty;
            empty.text = Text(kTextEmpty, "(Empty)");
            empty.enabled = false;
            sub.submenu.push_back(std::move(empty));
            sub.enabled = false;
        }
        // Divides Send To from Open With, or from the open verbs when Open With was left out.
        added.push_back(Separator());
        added.push_back(std::move(sub));
    }
    m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(added.begin()),
             std::make_move_iterator(added.end()));
    TidySeparators(m);
}

// Entries keep the ids of the last group's menu, so gaps can appear: if that menu has Open 1,
// Explore 2 and Cut 3 and another lacks Explore, 1 and 3 remain. This does no harm, as RunChosen
// goes by the entry's verb.
ShellMenu BuildMergedMenu(const std::vector<ShellMenu>& menus) {
    if (menus.empty()) return {};
    ShellMenu merged = menus.back();
    for (size_t i = 0; i + 1 < menus.size(); ++i) PruneAgainst(merged.entries, menus[i].entries);
    TidySeparators(merged.entries);
    return merged;
}

// ---- ShellContextMenu ----

void ShellContextMenu::SetItem(std::shared_ptr<ShellFolder> folder, const ShellId& relative) {
    groups_.clear();
    ShellMenuGroup g;
    g.folderPath = folder ? folder->Path() : std::string();
    ShellMenuItem item;
    item.relative = relative;
    if (folder) {
        item.attributes = folder->GetAttributes(relative, kAttrAll);
        // A file-system child is named by its identity bytes joined to the folder's path. Other
        // items get a path only if their parsing name is absolute; otherwise the path stays empty
        // and path-based verbs are withheld.
        if (relative.FirstKind() == ItemKind::kFsChild && !g.folderPath.empty()) {
            item.path = g.folderPath;
            if (item.path.back() != '/') item.path += '/';
            item.path += std::string(relative.FirstIdentity());
        } else if (auto parsing = folder->DisplayName(relative, NameKind::kForParsing);
                   parsing && !parsing->empty() && parsing->front() == '/') {
            item.path = *parsing;
        }
    }
    g.items.push_back(std::move(item));
    // The folder is moved only here, after its path, attributes and names have been read through
    // it.
    g.folder = std::move(folder);
    groups_.push_back(std::move(g));
}

// The group deliberately holds no items: BuildGroupMenu reads that as the background, and the
// running methods then fall back to folderPath.
void ShellContextMenu::SetFolder(std::shared_ptr<ShellFolder> folder) {
    groups_.clear();
    ShellMenuGroup g;
    g.folderPath = folder ? folder->Path() : std::string();
    g.folder = std::move(folder);
    groups_.push_back(std::move(g));
}

bool ShellContextMenu::SetPath(const ShellNamespace& ns, const std::string& path) { return SetPaths(ns, {path}); }

bool ShellContextMenu::SetPaths(const ShellNamespace& ns, std::vector<std::string> paths) {
    // Clearing first means that a failed call leaves nothing of the previous selection behind.
    groups_.clear();
    const PathGroups grouped = GroupPathsByFolder(std::move(paths));
    for (const auto& indexes : grouped.groups) {
        // Every index in a group has the same parent, so the first path is enough to find it.
        const std::string folderPath = FolderOf(grouped.sorted[indexes.front()]);
        const auto folderId = ns.Parse(folderPath);
        if (!folderId) continue;
        auto folder = ns.Bind(*folderId);
        if (!folder) continue;
        ShellMenuGroup g;
        g.folder = folder;
        g.folderPath = folderPath;
        for (size_t i : indexes) {
            const std::string& path = grouped.sorted[i];
            const auto relative = folder->ParseDisplayName(LastName(path));
            if (!relative) continue;
            ShellMenuItem item;
            item.relative = *relative;
            item.path = path;
            item.attributes = folder->GetAttributes(*relative, kAttrAll);
            g.items.push_back(std::move(item));
        }
        // A group whose names all failed to parse must be dropped, or its lack of items would make
        // it look like a folder background.
        if (!g.items.empty()) groups_.push_back(std::move(g));
    }
    return !groups_.empty();
}

// Counts items without a path too, so it can exceed the size of AllPaths().
size_t ShellContextMenu::ItemCount() const {
    size_t n = 0;
    for (const auto& g : groups_) n += g.items.size();
    return n;
}

std::vector<std::string> ShellContextMenu::AllPaths() const {
    std::vector<std::string> out;
    for (const auto& g : groups_)
        for (const auto& item : g.items)
            if (!item.path.empty()) out.push_back(item.path);
    return out;
}

ShellMenu ShellContextMenu::BuildMenu(const ShellMenuContext& context) const {
    if (groups_.empty()) return {};
    ShellMenuContext ctx = context;
    // Renaming names one item.
    if (ItemCount() != 1) ctx.canRename = false;
    ShellMenu menu;
    if (groups_.size() == 1) {
        menu = BuildGroupMenu(groups_.front(), ctx);
    } else {
        std::vector<ShellMenu> menus;
        for (const auto& g : groups_) menus.push_back(BuildGroupMenu(g, ctx));
        menu = BuildMergedMenu(menus);
    }
    // Added after the merge, so the submenus are not pruned between groups. The first group
    // decides on them, although the merged verbs come from the last.
    AddOpenWithAndSendTo(menu, groups_.front(), ctx);
    return menu;
}

// Groups run from last to first. A background group contributes its folder's own path, which is
// how Paste learns its destination; a group without paths is passed over.
void ShellContextMenu::InvokeOnAllGroups(ShellMenuHost& host, const std::string& verb) const {
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
        std::vector<std::string> paths;
        for (const auto& item : it->items)
            if (!item.path.empty()) paths.push_back(item.path);
        if (it->items.empty() && !it->folderPath.empty()) paths.push_back(it->folderPath);
        if (!paths.empty()) host.RunVerb(verb, paths);
    }
}

// Expects the context the menu was built from, as a Send To entry is looked up in it again by
// path.
int ShellContextMenu::RunChosen(ShellMenuHost& host, const ShellMenu& menu, int id,
                                const ShellMenuContext& context) const {
    const ShellMenuEntry* entry = menu.FindId(id);
    if (!entry || !entry->enabled) return kMenuNothing;
    const std::vector<std::string> paths = AllPaths();
    switch (entry->kind) {
    case ShellEntryKind::kOpenWith: host.OpenWith(entry->target, paths); return kMenuRan;
    case ShellEntryKind::kChooseProgram: host.ChooseProgram(paths); return kMenuRan;
    case ShellEntryKind::kSendTo: {
        const SendToChoice* choice = context.sendTo ? FindSendTo(*context.sendTo, entry->target) : nullptr;
        if (!choice) return kMenuNothing;
        host.SendTo(*choice, paths);
        return kMenuRan;
    }
    case ShellEntryKind::kVerb: break;
    default: return kMenuNothing;
    }
    const std::string& verb = entry->verb;
    const bool oneFolder = ItemCount() == 1 && (groups_.front().items.front().attributes & kAttrFolder);
    // Opening one folder is left to the caller as navigation. With exploreAllowed off, the same
    // verbs go on to the host below.
    if (context.exploreAllowed && (verb == "explore" || (verb == "open" && oneFolder))) return kMenuExplore;
    if (verb == "rename") return kMenuRename;
    // Verbs that act on the whole selection at once: one question, one clipboard content, one window.
    if (verb == "properties" || verb == "copy" || verb == "cut" || verb == "delete") {
        std::vector<std::string> all = paths;
        // Properties on a folder's background has no item paths, so the folder itself is the
        // subject.
        if (all.empty() && groups_.size() == 1 && !groups_.front().folderPath.empty())
            all.push_back(groups_.front().folderPath);
        if (all.empty()) return kMenuNothing;
        host.RunVerb(verb, all);
        return kMenuRan;
    }
    // Open, paste and link arrive here and run once per group.
    InvokeOnAllGroups(host, verb);
    return kMenuRan;
}

int ShellContextMenu::TrackOrInvoke(ShellMenuHost& host, int x, int y, int verbCode,
                                    const ShellMenuContext& context) const {
    if (groups_.empty()) return kMenuNothing;
    // The menu is built even when it is not shown, so a verb code obeys the same attribute checks
    // as the popup: kVerbDelete finds nothing if an item lacks kAttrCanDelete.
    const ShellMenu menu = BuildMenu(context);
    int id = -1;
    if (verbCode == kVerbPopup) {
        id = host.Popup(menu, x, y);
    } else if (verbCode == kVerbDefault) {
        const ShellMenuEntry* def = menu.DefaultEntry();
        id = def ? def->id : -1;
    } else {
        id = FindVerb(menu, verbCode);
        if (id < 0 && verbCode == kVerbProperties && groups_.size() > 1) {
            host.RunVerb("properties", AllPaths());
            return kMenuRan;
        }
    }
    // Covers both a cancelled popup (0) and a verb or default the menu does not have (-1).
    if (id <= 0) return kMenuNothing;
    return RunChosen(host, menu, id, context);
}

}  // namespace orv
