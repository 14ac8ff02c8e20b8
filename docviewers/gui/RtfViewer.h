// The RTF kind of the main program: CWordPadDoc over the program's services, CWordPadView in a
// dock frame, its Edit menu; registered for ViewerKind::Rtf (RTF, text opened as RTF and the
// older word-processor files).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "app/core/DocumentServices.h"
#include "app/core/Viewers.h"
#include "docviewers/gui/WordPadView.h"

namespace orv::docviewers {

struct RtfViewerOptions {
    std::function<bool()> notifyChange, autoReload, readOnly;  // read when asked
    std::function<void()> flashUntilActive;
    std::function<void(const std::filesystem::path&)> addToFileHistory;
    // The save dialog (name and filter index in and out; false on Cancel).
    std::function<bool(std::filesystem::path& name, int& filter)> askSaveName;
    WordPadViewHost host;
    orv::app::DocumentServices services;
};

// Fills the document and view factories and the Edit menu of ViewerKind::Rtf.
void RegisterRtfViewer(orv::app::ViewerRegistry& registry, RtfViewerOptions options = {});

}  // namespace orv::docviewers
