#pragma once
// The context menu of shell items, made by the program itself: a menu model built from the items'
// attributes (open, explore, Open With, Send To, clipboard, trash, link, rename, properties), the
// grouping of several paths by their folders, the merge of several groups' menus, verb lookup and
// the run of a chosen entry. Showing the menu and carrying out the verbs belong to a host (a wx
// presenter in the program, a scripted fake in tests).
//
// Command ids: the program's own verbs lie below 999, Send To entries from 999 to 1998 and Open
// With entries from 1999 up; each menu numbers its entries afresh.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/ShellFolder.h"
#include "platform/shell/ShellId.h"

namespace plat::shell {
class ShellNamespace;
}

namespace orv {

using plat::shell::ShellId;

inline constexpr int kShellVerbLastId = 998;
inline constexpr int kSendToFirstId = 999;
inline constexpr int kSendToLastId = 1998;
inline constexpr int kOpenWithFirstId = 1999;

// Verb codes of TrackOrInvoke.
enum ShellVerbCode : int {
    kVerbPopup = 0,
    kVerbProperties = 1,
    kVerbDelete = 2,
    kVerbCut = 5,
    kVerbCopy = 6,
    kVerbPaste = 7,
    kVerbOpen = 9,
    kVerbDefault = 10,
    kVerbLink = 11,
    kVerbUndo = 20,
};

// Results of TrackOrInvoke.
enum ShellMenuResult : int {
    kMenuNothing = 0,
    kMenuRan = 1,
    kMenuExplore = 2,
    kMenuRename = 3,
};

// The verb text of a code ("open" for 9; "" for codes without one).
std::string_view VerbOfCode(int code);

enum class ShellEntryKind : uint8_t { kVerb, kSeparator, kSubmenu, kSendTo, kOpenWith, kChooseProgram };

struct ShellMenuEntry {
    ShellEntryKind kind = ShellEntryKind::kVerb;
    int id = 0;            // 0 for separators and submenus
    std::string verb;      // "open", "explore", "cut", ... (verbs and Choose Program)
    std::string text;      // the caption, "&" marks the mnemonic
    std::string iconName;  // themed icon name ("" for none)
    bool enabled = true;
    bool isDefault = false;
    // Owned data: the Send To entry's own path, or the Open With application's id.
    std::string target;
    std::vector<ShellMenuEntry> submenu;
};

struct ShellMenu {
    std::vector<ShellMenuEntry> entries;
    // The entry of a command id (submenus searched); null when none.
    const ShellMenuEntry* FindId(int id) const;
    // The first top-level entry whose caption matches (CompareMenuText); null when none.
    const ShellMenuEntry* FindText(std::string_view text) const;
    const ShellMenuEntry* DefaultEntry() const;
};

// 0 when the two captions are equal ignoring letter case and every "&"; 1 otherwise.
int CompareMenuText(std::string_view a, std::string_view b);

// The command id of the entry whose verb a code names (code 9: "open", else "opennew"); -1 when
// the menu has none. Only enabled verb entries count.
int FindVerb(const ShellMenu& menu, int code);

// One item of a group.
struct ShellMenuItem {
    ShellId relative;
    std::string path;  // "" when the item has no file-system path
    uint32_t attributes = 0;
};

// Items that share one folder.
struct ShellMenuGroup {
    std::shared_ptr<plat::shell::ShellFolder> folder;
    std::string folderPath;
    std::vector<ShellMenuItem> items;
};

// Paths sorted and grouped by their exact parent folder (one group per parent, in sorted order).
// Each group holds indexes into the sorted list.
struct PathGroups {
    std::vector<std::string> sorted;
    std::vector<std::vector<size_t>> groups;
};
PathGroups GroupPathsByFolder(std::vector<std::string> paths);

// What the menu offers an application for Open With.
struct OpenWithChoice {
    std::string id;  // the application's id ("org.example.Viewer.desktop")
    std::string name;
    std::string iconName;
};

// A Send To entry as the menu shows it.
struct SendToChoice {
    enum class Kind : uint8_t { kApplication, kFolder, kSubmenu } kind = Kind::kApplication;
    std::string name;
    std::string path;  // the entry's own path in the Send To folder
    std::string iconName;
    std::vector<SendToChoice> children;
};

// What building a menu needs to know about its surroundings.
struct ShellMenuContext {
    bool clipboardHasFiles = false;
    bool exploreAllowed = true;
    bool canRename = true;
    std::string sendToText = "Send &To";
    std::string openWithText = "Op&en with";
    // Applications for the first item's content type, most recent first (files only).
    std::vector<OpenWithChoice> openWith;
    // The Send To folder's entries; nullopt leaves the Send To submenu out.
    std::optional<std::vector<SendToChoice>> sendTo;
};

// The menu of one group: its items' verbs as their attributes allow. A group without items gives
// the background menu of its folder. Open With and Send To are left out (AddOpenWithAndSendTo).
ShellMenu BuildGroupMenu(const ShellMenuGroup& group, const ShellMenuContext& context);
// Adds the Open With submenu (files only: the first item decides) and the Send To submenu, each
// numbered from its own first id; an empty Send To submenu is greyed.
void AddOpenWithAndSendTo(ShellMenu& menu, const ShellMenuGroup& firstGroup, const ShellMenuContext& context);
// Keeps only the entries that every group's menu offers (same caption; submenus pruned alike);
// the last group's menu is the base. Separators that end up doubled or at an end go too.
ShellMenu BuildMergedMenu(const std::vector<ShellMenu>& menus);

// Carries out what the menu chose: the program's side of the verbs.
class ShellMenuHost {
public:
    virtual ~ShellMenuHost() = default;
    // Shows the menu at the point and answers the chosen id (0 when cancelled).
    virtual int Popup(const ShellMenu& menu, int x, int y) = 0;
    // Runs a verb on paths (one group's, or every group's for properties, copy, cut and delete).
    virtual void RunVerb(const std::string& verb, const std::vector<std::string>& paths) = 0;
    // Starts an application with the paths (Open With).
    virtual void OpenWith(const std::string& appId, const std::vector<std::string>& paths) = 0;
    virtual void ChooseProgram(const std::vector<std::string>& paths) = 0;
    // Hands the paths to a Send To entry (`entry` is its path in the Send To folder).
    virtual void SendTo(const SendToChoice& entry, const std::vector<std::string>& paths) = 0;
};

class ShellContextMenu {
public:
    ShellContextMenu() = default;
    // One item of a folder (the folder's path names the item's path).
    void SetItem(std::shared_ptr<plat::shell::ShellFolder> folder, const ShellId& relative);
    // No items: the folder's background.
    void SetFolder(std::shared_ptr<plat::shell::ShellFolder> folder);
    // One path, parsed from the desktop. False when it cannot be parsed (nothing is held).
    bool SetPath(const plat::shell::ShellNamespace& ns, const std::string& path);
    // Several paths, sorted and grouped by parent folder. A path whose folder cannot be bound is
    // left out. False when nothing is held.
    bool SetPaths(const plat::shell::ShellNamespace& ns, std::vector<std::string> paths);
    // Groups made by the caller (tests, and callers that know the attributes already).
    void SetGroups(std::vector<ShellMenuGroup> groups) { groups_ = std::move(groups); }

    const std::vector<ShellMenuGroup>& Groups() const { return groups_; }
    size_t ItemCount() const;
    // Every item's path in group order (items without one left out).
    std::vector<std::string> AllPaths() const;

    // The menu TrackOrInvoke would show.
    ShellMenu BuildMenu(const ShellMenuContext& context) const;

    // Shows the menu (code 0) or runs the verb of a code; see ShellMenuResult.
    int TrackOrInvoke(ShellMenuHost& host, int x, int y, int verbCode, const ShellMenuContext& context) const;

    // Runs a verb once per group with that group's paths.
    void InvokeOnAllGroups(ShellMenuHost& host, const std::string& verb) const;

private:
    int RunChosen(ShellMenuHost& host, const ShellMenu& menu, int id, const ShellMenuContext& context) const;
    std::vector<ShellMenuGroup> groups_;
};

}  // namespace orv
