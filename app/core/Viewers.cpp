/*
 * Sets up a registry entry for each viewer kind, with a factory that makes a placeholder document.
 * The placeholder records paths and describes itself as text; opening it checks that the file
 * exists but reads none of its content.
 */
#include "app/core/Viewers.h"

#include <system_error>

namespace orv::app {

ViewerRegistry::ViewerRegistry() {
    // Frame kind and menu index per kind, in ViewerKind order.
    constexpr FrameKind frames[] = {FrameKind::Dock, FrameKind::Dock, FrameKind::Lang, FrameKind::Html,
                                    FrameKind::Dock, FrameKind::Dock, FrameKind::Res};
    // Both tables are indexed by the numeric value of ViewerKind, so a change to the enum's order
    // or count must be made here too.
    constexpr int menus[] = {0, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < kViewerKindCount; ++i) {
        auto kind = static_cast<ViewerKind>(i);
        // The kind is captured by value because the factory is called after the loop variable is
        // gone.
        entries_[static_cast<size_t>(i)].makeDocument = [kind] { return std::make_unique<PlaceholderDocument>(kind); };
        entries_[static_cast<size_t>(i)].frame = frames[i];
        entries_[static_cast<size_t>(i)].menuIndex = menus[i];
    }
}

const char* ViewerKindName(ViewerKind k) {
    switch (k) {
    case ViewerKind::Preview: return "Preview";
    case ViewerKind::Rtf: return "RTF";
    case ViewerKind::Source: return "Source";
    case ViewerKind::Html: return "HTML";
    case ViewerKind::Hex: return "Hex";
    case ViewerKind::Image: return "Image";
    case ViewerKind::Resource: return "Resource";
    }
    return "?";
}

int EditMenuResource(ViewerKind k) {
    switch (k) {
    case ViewerKind::Rtf: return 313;
    case ViewerKind::Source:
    case ViewerKind::Html: return 316;
    case ViewerKind::Hex: return 315;
    // Preview, Image and Resource end up here with 0.
    default: return 0;
    }
}

bool PlaceholderDocument::Open(const std::filesystem::path& file) {
    std::error_code ec;
    // With the error code, a failed check returns false instead of throwing, and the stored paths
    // stay unchanged.
    if (!std::filesystem::exists(file, ec)) return false;
    path = file;
    // A display path set before opening is kept.
    if (displayPath.empty()) displayPath = file;
    return true;
}

std::string PlaceholderDocument::Describe() const {
    return std::string(ViewerKindName(kind_)) + " viewer\nPath: " + path.string() +
           "\nShown as: " + displayPath.string() + "\nOpen mode: " + std::to_string(openMode) +
           "\nType code: " + std::to_string(typeCode);
}

}  // namespace orv::app
