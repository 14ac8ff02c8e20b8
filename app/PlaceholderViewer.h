// The views that stand in for the viewer kinds whose subsystems have not landed: one plain
// sentence that this kind of file cannot be shown yet, and a button that opens the file in the
// desktop's default application.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/mdi.h>

#include "app/frames/ViewerFrames.h"
#include "app/core/Viewers.h"

namespace orv::app {

// The window name of every placeholder view (frames look for it to give a real view the room).
inline constexpr const char kPlaceholderWindowName[] = "orv-placeholder";

class PlaceholderView : public ViewerView {
public:
    PlaceholderView(ViewerDocument& doc, wxWindow* parent);
    void* Window() override { return window_; }

private:
    wxWindow* window_;
};

// The archive view until the archive views land: the entries' names under the sentence.
class ArchivePlaceholderView : public ViewerView {
public:
    ArchivePlaceholderView(ViewerDocument& doc, wxWindow* parent, const std::vector<std::string>& names,
                           const std::string& kindText);
    void* Window() override { return window_; }

private:
    wxWindow* window_;
};

// Fills the view factory of every kind that has none with the placeholder view.
void InstallPlaceholderViews(ViewerRegistry& registry);

}  // namespace orv::app
