// Everything the application object owns for the life of the process and lends to the frame,
// the panes and the viewers: the shared record, the options, the start-up defaults, the unit
// table, the viewer kinds, the pane slots, the temporary files and the frame state.
#pragma once

#include "app/core/AppServices.h"
#include "app/core/AppSettings.h"
#include "app/core/FrameState.h"
#include "app/core/MeasureUnits.h"
#include "app/core/Panes.h"
#include "app/core/ProcessDefaults.h"
#include "app/core/TempFiles.h"
#include "app/core/Viewers.h"
#include "common/AppSharedState.h"
#include "common/GeneralOptions.h"
#include "common/RecentList.h"

#include <array>
#include <functional>
#include <memory>

namespace plat {
class Profile;
}

namespace orv {
class SourceTypeTable;
}

namespace orv::app {

class FtpLog;

struct AppContext {
    explicit AppContext(plat::Profile& p, std::filesystem::path tempRoot)
        : profile(p), tempFiles(std::move(tempRoot)) {}

    plat::Profile& profile;
    AppSharedState state;
    GeneralOptions options;
    ProcessDefaults defaults;
    AppSettings settings;
    MeasureUnits units;
    ViewerRegistry viewers;
    PaneSlots panes;
    TempFileList tempFiles;
    FrameState frame;
    PrinterObservers printerObservers;  // windows told when the printer changes
    bool optionsLoaded = false;
    // The five recent lists of the find form (content, name) and the FTP client's Find Files
    // dialog (names, accepted, rejected): null until their form or dialog first makes them;
    // written and ended when the frame closes.
    std::array<std::unique_ptr<CRecentList>, 5> recentLists;
    // Writes the text editor's source-type table (set by the application that loaded it).
    std::function<bool()> saveSourceTypes;
    // The text editor's source-type table, edited by the preference sheet's editor page (null
    // until the application has loaded it).
    SourceTypeTable* sourceTypes = nullptr;
    // The FTP log the application writes (null until it has opened it).
    FtpLog* ftpLog = nullptr;
};

}  // namespace orv::app
