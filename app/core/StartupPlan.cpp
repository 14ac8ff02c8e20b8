/*
 * Turns the state at start into an ordered list of actions. ClassifyStartPath looks at the disk;
 * PlanStartup and PlanHandOverReceive work purely on their arguments and carry out nothing
 * themselves. A start plan goes from dock state and window placement through panes and folder mode
 * to locks and the tray.
 */
#include "app/core/StartupPlan.h"

#include <string>

#include <filesystem>

namespace orv::app {

StartPathKind ClassifyStartPath(std::string_view path) {
    if (path.empty()) return StartPathKind::None;
    // GetPathKind treats "*" and "?" as wildcards; a start path is a literal name.
    std::error_code ec;
    auto st = std::filesystem::status(std::filesystem::path(std::string(path)), ec);
    // The status call follows symbolic links, so a dangling one is Missing and a link to a folder
    // is a Folder.
    if (ec || !std::filesystem::exists(st)) return StartPathKind::Missing;
    return std::filesystem::is_directory(st) ? StartPathKind::Folder : StartPathKind::File;
}

std::vector<StartupAction> PlanStartup(const StartupInputs& in) {
    using A = StartupAction;
    std::vector<A> out;
    if (in.dockStateFits) out.push_back(A::LoadDockState);
    if (in.showCommand == kShowMinNoActive || in.showCommand == kShowMaximized)
        out.push_back(A::ShowAsGiven);
    else
        out.push_back(in.placementReadable ? A::ApplyPlacement : A::ShowMaximized);
    out.push_back(A::HideList2);
    switch (in.pathKind) {
    case StartPathKind::File:
        // The path is copied before it is cleared; the other order would lose it.
        out.insert(out.end(), {A::SetSingleFileMode, A::HideTree, A::HideList1, A::CopyPathToOpenBuffers,
                               A::ClearStartPath, A::PostOpenCurrentFile});
        break;
    case StartPathKind::Folder:
    case StartPathKind::Missing: out.insert(out.end(), {A::HideTree, A::ShowList1, A::PostSelectStartFolder}); break;
    case StartPathKind::None:
        // The folder mode counts just when no path was given. Both 0 and -1 post the image
        // browser, but -1 hides the tree; a mode above 2, such as 99, adds nothing here.
        if (in.folderMode <= 0) {
            out.push_back(A::PostImageBrowser);
            out.push_back(in.folderMode == 0 ? A::ShowTree : A::HideTree);
        } else if (in.folderMode == kFolderModeSearch) {
            out.insert(out.end(), {A::ShowList1, A::ShowTree, A::SetTreeModeSearch});
        } else if (in.folderMode == kFolderModeFtp) {
            out.insert(out.end(), {A::ShowList1, A::ShowTree, A::SetTreeModeFtp});
        }
        break;
    }
    if (in.twoFilePanels) {
        if (in.lock == 1) out.push_back(A::LockList1);
        if (in.lock == 2) out.push_back(A::LockList2);
    }
    // Comes last, so that the show actions above do not follow the hiding.
    if (in.startedInTray) out.push_back(A::HideToTray);
    return out;
}

// For a folder the tree is shown, where PlanStartup hides it; an empty path gives no actions.
std::vector<StartupAction> PlanHandOverReceive(StartPathKind kind) {
    using A = StartupAction;
    switch (kind) {
    case StartPathKind::File:
        return {A::ClearStepFile, A::CopyPathToOpenBuffers, A::ClearStartPath, A::EnableSingleClickOpen,
                A::PostOpenCurrentFile};
    case StartPathKind::Folder:
    case StartPathKind::Missing: return {A::ShowTree, A::ShowList1, A::SelectFolders};
    case StartPathKind::None: break;
    }
    return {};
}

}  // namespace orv::app
