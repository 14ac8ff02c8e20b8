// The views that stand in for every viewer kind until its subsystem lands: they show what was
// opened (path, display path, mode and type code).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/mdi.h>

#include "app/ViewerFrames.h"
#include "app/core/Viewers.h"

namespace orv::app {

class PlaceholderView : public ViewerView {
public:
    PlaceholderView(ViewerDocument& doc, wxWindow* parent);
    void* Window() override { return window_; }

private:
    wxWindow* window_;
};

// The archive view until the archive views land: the listing's entries, one a line.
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
