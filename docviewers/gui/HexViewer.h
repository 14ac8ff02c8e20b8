// The hex viewer kind of the main program: COrvixHexDoc over the program's services, CHexView in
// a dock frame, its Edit menu; registered for ViewerKind::Hex.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/DocumentServices.h"
#include "app/core/Viewers.h"
#include "docviewers/gui/HexView.h"

namespace orv {
struct EditorLogFont;
}

namespace orv::docviewers {

struct HexViewerOptions {
    std::function<bool()> notifyChange, autoReload, readOnly;  // read when asked
    std::function<void()> flashUntilActive;
    std::function<void(const std::filesystem::path&)> addToFileHistory;
    std::function<orv::EditorLogFont()> editorFont;
    // Frame services of the view (status panes, file icon, context toolbar, open with the
    // associated program).
    HexViewHost host;
    // Send via E-mail, Publish and Update ZIP (each disabled while its service is missing).
    orv::app::DocumentServices services;
};

// Fills the document and view factories and the Edit menu of ViewerKind::Hex.
void RegisterHexViewer(orv::app::ViewerRegistry& registry, HexViewerOptions options = {});

}  // namespace orv::docviewers
