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

namespace plat {
class Profile;
}

namespace orv::app {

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
};

}  // namespace orv::app
