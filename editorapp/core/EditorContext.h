// What the editor program's windows share: its settings file, the source types, the viewer kinds
// (source and HTML), the recent files and the find history.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/AppServices.h"
#include "app/core/SplitLayout.h"
#include "app/core/Viewers.h"
#include "editorapp/core/EditorDocuments.h"
#include "editorapp/core/EditorSettings.h"
#include "texteditor/SourceTypes.h"

namespace plat {
class Profile;
}
namespace orv {
class SearchHistoryMap;
}

namespace orv::textavo {

struct EditorContext {
    plat::Profile& profile;
    SourceTypeTable sourceTypes{EditorProgram::Textavo};
    app::ViewerRegistry viewers;
    RecentFileList recent;
    EditorFrameSettings settings;
    app::SplitLayoutSettings htmlLayout;
    std::unique_ptr<SearchHistoryMap> history;
    // The windows told when the printer changed ("OrvixPrinterChanged"): each registers while it
    // lives; a broadcast calls them in the order they registered.
    app::PrinterObservers printerObservers;
    bool trayStart = false;  // this run was started with the tray switch
    // The editor font was chosen on the Font page (now or in an earlier run): the views take it;
    // until then they keep their own default.
    bool fontChosen = false;

    explicit EditorContext(plat::Profile& p);
    ~EditorContext();

    // The editor font ("LogFont" beside the source types).
    void LoadFont(int pixelsPerInch);
    void SaveFont();
    // The source types, the font and the remembered caret positions (pruned) at close.
    void SaveEditorSettings();
    // Tells the registered windows that the printer changed.
    void BroadcastPrinterChange() const { printerObservers.Broadcast(); }
};

}  // namespace orv::textavo
