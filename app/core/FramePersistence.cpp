/*
 * Converts the main frame's saved arrangement to and from settings text, and works out from plain
 * values how the frame closes and where it starts. A placement read from the profile goes through
 * a strict parser, and a separate step fits its rectangle to the displays present now. Closing is
 * planned as a list of steps that this code returns but does not carry out; the writers for the
 * pane locks and the options do the work of two of them. Nothing is kept between calls.
 */
#include "app/core/FramePersistence.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <filesystem>
#include <string_view>
#include <type_traits>

#include "app/core/DockLayout.h"
#include "app/core/ProcessDefaults.h"
#include "common/GeneralOptions.h"
#include "common/ResourceText.h"
#include "platform/profile/Profile.h"

namespace orv::app {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// std::from_chars skips neither blanks nor a plus sign, so both are removed first. The whole text
// must be consumed: "12x" returns false, yet `out` already holds 12 by then, so a caller must drop
// the value on failure. A number outside the range of T fails too, as does a minus sign when T is
// unsigned.
template <typename T>
bool ParseNumber(std::string_view s, T& out) {
    s = Trim(s);
    if (s.empty()) return false;
    if (s.front() == '+') s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

constexpr unsigned kDefaultSectionId = 111;

}  // namespace

std::optional<WindowPlacement> ParsePlacementText(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t pos = 0;
    // Empty fields are kept as parts, so a trailing comma after ten numbers makes eleven parts and
    // fails the count below, while "1,,2" leaves an empty part that ParseNumber refuses.
    for (;;) {
        size_t comma = text.find(',', pos);
        parts.push_back(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    if (parts.size() != 10) return std::nullopt;
    WindowPlacement p;
    // This order is the text's field order from the third number on and must stay equal to the one
    // in FormatPlacementText, or saved placements come back with their values swapped.
    int* ints[] = {&p.minX,        &p.minY,       &p.maxX,         &p.maxY,
                   &p.normal.left, &p.normal.top, &p.normal.right, &p.normal.bottom};
    if (!ParseNumber(parts[0], p.flags) || !ParseNumber(parts[1], p.showCmd)) return std::nullopt;
    for (int i = 0; i < 8; ++i)
        if (!ParseNumber(parts[static_cast<size_t>(i) + 2], *ints[i])) return std::nullopt;
    return p;
}

std::string FormatPlacementText(const WindowPlacement& p) {
    std::string s = std::to_string(p.flags) + "," + std::to_string(p.showCmd);
    for (int v : {p.minX, p.minY, p.maxX, p.maxY, p.normal.left, p.normal.top, p.normal.right, p.normal.bottom})
        s += "," + std::to_string(v);
    return s;
}

std::optional<WindowPlacement> ReadWindowPlacement(const plat::Profile& profile, std::string_view section,
                                                   std::string_view key) {
    return ParsePlacementText(profile.GetString(section, key, ""));
}

void WriteWindowPlacement(plat::Profile& profile, std::string_view section, std::string_view key,
                          const WindowPlacement& p) {
    profile.WriteString(section, key, FormatPlacementText(p));
}

std::optional<Rect> FitRectToDisplays(const Rect& r, const std::vector<Rect>& displays) {
    if (r.Width() <= 0 || r.Height() <= 0 || displays.empty()) return std::nullopt;
    // The display holding the largest part of the rectangle, else the first one.
    const Rect* best = &displays.front();
    // Starting below zero lets the first display win even with no overlap, which leaves bestArea
    // at 0 and leads to the distance search below. On equal areas the earlier display stays.
    long long bestArea = -1;
    for (const Rect& d : displays) {
        // Without the floor at 0, a display missed in both directions would give two negative
        // lengths and so a positive area.
        long long w = std::max(0, std::min(r.right, d.right) - std::max(r.left, d.left));
        long long h = std::max(0, std::min(r.bottom, d.bottom) - std::max(r.top, d.top));
        if (w * h > bestArea) {
            bestArea = w * h;
            best = &d;
        }
    }
    if (bestArea == 0) {
        // Off every display: the one whose centre is nearest to the rectangle's centre.
        auto dist = [&](const Rect& d) {
            // The sums are twice the centre coordinates, which avoids halving and leaves the order
            // of the distances unchanged. The sums are formed in long long because two int edges
            // could overflow.
            long long dx = (static_cast<long long>(d.left) + d.right) - (static_cast<long long>(r.left) + r.right);
            long long dy = (static_cast<long long>(d.top) + d.bottom) - (static_cast<long long>(r.top) + r.bottom);
            return dx * dx + dy * dy;
        };
        for (const Rect& d : displays)
            if (dist(d) < dist(*best)) best = &d;
    }
    const Rect& d = *best;
    if (d.Width() <= 0 || d.Height() <= 0) return std::nullopt;
    Rect out = r;
    // The size is cut to the display first, so the upper bound given to std::clamp is never below
    // the lower one. For a display from 0 to 1920 and a rectangle from 1800 to 2600, w is 800,
    // left becomes 1120 and right 1920.
    int w = std::min(r.Width(), d.Width());
    int h = std::min(r.Height(), d.Height());
    out.left = std::clamp(r.left, d.left, d.right - w);
    out.top = std::clamp(r.top, d.top, d.bottom - h);
    out.right = out.left + w;
    out.bottom = out.top + h;
    return out;
}

int ComputeLockValue(bool list2Visible, bool list1Locked, bool list2Locked) {
    if (!list2Visible) return 0;
    if (list1Locked) return 1;
    if (list2Locked) return 2;
    return 0;
}

bool CheckDockLayoutText(std::string_view text, const std::set<std::string, std::less<>>& knownPanes) {
    return ParseDockLayout(text, knownPanes).has_value();
}

// The first three checks each end the planning, so their order is their priority: hiding to the
// tray wins over an open print preview, and neither marks the frame as closing.
std::vector<CloseStep> PlanClose(const CloseInputs& in) {
    using S = CloseStep;
    if (in.trayIcon && !in.exitRequested) return {S::HideToTray};
    if (in.printPreviewActive) return {S::ClosePrintPreview};
    // An empty plan means the close request is ignored, because an earlier one is still waiting.
    if (in.waitWindowShown) return {};
    std::vector<S> out{S::SetFrameClosing};
    if (in.backgroundWorkPending) out.push_back(S::WaitForBackgroundWork);
    // A minimized frame skips this step, so the placement saved before stays in the settings.
    if (!in.minimized) out.push_back(S::SaveWindowPlacement);
    out.push_back(S::SaveMarkedFiles);
    // In single file mode (99) the bars, the docking layout, the tree and the options are all left
    // as last saved. With a maximized editor only the four bar and docking steps drop out.
    if (in.folderMode != 99) {
        if (!in.maximizeEditor)
            out.insert(out.end(),
                       {S::RemoveContextToolBar, S::SaveListRebars, S::WriteLockAndPanels, S::SaveDockState});
        out.insert(out.end(), {S::SaveTreeState, S::SaveOptions, S::CleanUpAtClose});
    }
    out.insert(out.end(), {S::DestroyToolWindows, S::DestroyFrame, S::DeleteTempFiles});
    return out;
}

void WriteListPaneSettings(plat::Profile& profile, bool list2Visible, bool list1Locked, bool list2Locked) {
    const std::string def = LoadResourceText(kDefaultSectionId);
    // Groups both writes until the function returns.
    plat::Profile::Batch batch(profile);
    profile.WriteInt(def, "Lock", ComputeLockValue(list2Visible, list1Locked, list2Locked));
    profile.WriteInt(def, "2 file panels", list2Visible ? 1 : 0);
}

void SaveOptions(plat::Profile& p, const FrameOptionValues& f, const ProcessDefaults& d, const AppSharedState& s,
                 const GeneralOptions& o) {
    // Must outlive the calls below, since the lambda makes string views into it.
    const std::string def = LoadResourceText(kDefaultSectionId);
    plat::Profile::Batch batch(p);
    p.WriteInt("Frame", "MDI", f.childFramesMaximized);
    p.WriteInt("APP", "Tray Icon", f.trayIcon);
    p.WriteInt("Frame", "folder mode", f.folderMode);

    struct IntKey {
        const char* key;
        int64_t value;
    };
    p.WriteInt(def, "sort", d.listSort);
    p.WriteString(def, "file name", d.findFileName);
    p.WriteString(def, "search folder name", d.findFolder);
    p.WriteInt(def, "search flag", d.findFlags);
    // The general options, from the list the loader reads them by.
    ForEachStoredOption(s, o, [&](const char* section, const char* key, const auto& value, const auto&) {
        using Value = std::decay_t<decltype(value)>;
        // A null section in the option list stands for the default section.
        const std::string_view sec = section ? std::string_view(section) : std::string_view(def);
        if constexpr (std::is_integral_v<Value>) {
            p.WriteInt(sec, key, value);
        } else if constexpr (std::is_same_v<Value, std::filesystem::path>) {
            p.WriteString(sec, key, value.string());
        } else {
            p.WriteString(sec, key, value);
        }
    });
    // Keys given as constants here are reset at each save, whatever the settings held before.
    const IntKey defaults3[] = {
        {"ActiveX", 0},
        {"Active Movie", 0},
        {"toolsbar", f.toolsBar},
        {"listbar", f.listBar},
        {"previewbar", f.previewBar},
        {"buttons", f.buttons},
        {"animate", 0},
        {"dithering", 0},
        {"palette type", o.paletteType},
        {"format", 0},
        {"ruler", f.ruler},
        {"foreground color", f.foregroundColor},
        {"background color", 0xFFFFFF},
        {"editor status", f.editorStatus},
    };
    for (const IntKey& k : defaults3) p.WriteInt(def, k.key, k.value);
    p.WriteInt("FTP", "Status", f.ftpStatus);
    p.WriteInt("FTP", "Log", f.ftpLog);
    p.WriteInt("FTP", "Log Clear", f.ftpLogClear);
}

// Example: with "/a/b/c/" saved and only "/a" left on the disk, `folder` becomes "/a" and
// `missing` "/a/b/c".
StartFolderChoice ChooseStartFolder(const plat::Profile& profile) {
    StartFolderChoice c;
    if (profile.HasValue("Options", "Default Dir")) return c;
    const std::string saved = profile.GetString(kLastFolderSection, kLastFolderKey);
    if (saved.empty() || saved[0] != '/') return c;
    std::filesystem::path p = std::filesystem::path(saved).lexically_normal();
    // Dropping the slash keeps it out of `missing`. The root "/" has no relative part and stays as
    // it is.
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();  // a trailing "/"
    const std::filesystem::path wanted = p;
    // With an error code is_directory does not throw; a folder that can't be queried counts as
    // absent and the loop goes one level up, ending at the root at the latest.
    std::error_code ec;
    while (!std::filesystem::is_directory(p, ec) && p.has_relative_path()) p = p.parent_path();
    c.folder = p.native();
    if (p != wanted) c.missing = wanted.native();
    return c;
}

}  // namespace orv::app
