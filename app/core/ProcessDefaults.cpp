/*
 * Fills one ProcessDefaults from string resources, the profile and the caller's arguments. The
 * name of the main profile section is itself a string resource, so InitProcessDefaults loads it
 * before its first read; the start options and the folder mode come from the fixed sections
 * "Options" and "Frame" instead. ReadSplit runs once per kind of split frame and builds its keys
 * from a prefix. Nothing is written back, and fields not assigned here keep the struct's initial
 * values.
 */
#include "app/core/ProcessDefaults.h"

#include <string>

#include "common/ResourceText.h"
#include "platform/profile/Profile.h"

namespace orv::app {
namespace {

constexpr unsigned kDefaultsSectionId = 111;
// Texts 231 to 236 name the six groups: the loop adds the group's index, so their order must
// follow fileTypeGroupNames.
constexpr unsigned kFirstGroupNameId = 231;
constexpr unsigned kAndTextId = 72;
constexpr unsigned kOrTextId = 60;
constexpr size_t kGroupNameMax = 63;  // the name fields hold 64 characters with the terminator

std::string Connector(unsigned id) { return " \"" + LoadResourceText(id) + "\" "; }

// Takes the prefix without a trailing blank: "html" becomes "html size1 x1". ReadSplitLayout reads
// the same keys with the same defaults, so a renamed key must change in both.
SplitLayout ReadSplit(const plat::Profile& p, const std::string& section, const char* prefix, int orientationDefault) {
    SplitLayout s;
    std::string k(prefix);
    s.orientation = p.GetInt(section, k + " orientation", orientationDefault);
    s.sizeX = p.GetInt(section, k + " size1 x", 0);
    s.sizeY = p.GetInt(section, k + " size1 y", 0);
    s.sizeX1 = p.GetInt(section, k + " size1 x1", 0);
    s.sizeY1 = p.GetInt(section, k + " size1 y1", 0);
    return s;
}

}  // namespace

ProcessDefaults InitProcessDefaults(const plat::Profile& profile, const LocaleSeparators& separators, std::time_t now,
                                    const std::filesystem::path& home) {
    ProcessDefaults d;
    const std::string def = LoadResourceText(kDefaultsSectionId);
    d.separators = separators;
    for (unsigned i = 0; i < d.fileTypeGroupNames.size(); ++i) {
        std::string name =
            profile.GetString(def, "button name " + std::to_string(i), LoadResourceText(kFirstGroupNameId + i));
        if (name.size() > kGroupNameMax) name.resize(kGroupNameMax);
        d.fileTypeGroupNames[i] = std::move(name);
    }
    d.andConnector = Connector(kAndTextId);
    d.orConnector = Connector(kOrTextId);
    d.findFileName = profile.GetString(def, "file name", "*.*");
    d.findFolder = profile.GetString(def, "search folder name", home.string());
    d.findSize = profile.GetInt64(def, "search size", 0);
    d.findSizeUnit = profile.GetInt(def, "search unit", 0);
    d.findDateFrom = now;
    d.findDateTo = now;
    // The mask drops other stored bits: 7 loads as 4, 15 as 12 and 3 as 0.
    d.findFlags = static_cast<uint16_t>(profile.GetInt(def, "search flag", 4) & 0x0C);
    d.folderMode = profile.GetInt("Frame", "folder mode", 0);
    d.startC = profile.GetInt("Options", "Start C:", 1);
    d.startPartial = profile.GetInt("Options", "Start Partial", 0);
    d.reload = profile.GetInt("Options", "Reload", 0);
    d.lastProject = profile.GetInt("Options", "Last Project", 0);
    d.notifyChange = profile.GetInt("Options", "Notify Change", 0);
    d.autoReload = profile.GetInt("Options", "Auto Reload", 0);
    d.rememberPos = profile.GetInt("Options", "Remember Pos", 0);
    d.dragdropEdit = profile.GetInt("Options", "Dragdrop Edit", 1);
    d.htmlSplitLayout = ReadSplit(profile, def, "html", 1);
    d.resSplitLayout = ReadSplit(profile, def, "res", 0);
    d.listSort = static_cast<uint16_t>(profile.GetInt(def, "sort", 0));
    return d;
}

}  // namespace orv::app
