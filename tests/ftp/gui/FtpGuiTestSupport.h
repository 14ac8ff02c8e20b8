// What the FTP gui tests share: running the toolkit's events for a while or until a condition
// holds, and screenshots for a person to look at (ORV_FTP_SHOTS names their folder).
#pragma once

#include <wx/app.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <filesystem>
#include <string>

#include "common/Process.h"
#include "ftp/FtpSite.h"
#include "ftp/gui/FtpTreeView.h"

namespace orv::ftp::gui::test {

inline void Pump(int ms = 50) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    do {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
}

template <typename F>
bool PumpUntil(F done, int ms = 15000) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    while (!done()) {
        if (wxGetLocalTimeMillis() > end) return false;
        Pump(20);
    }
    return true;
}

// An anonymous, passive site for a test server on 127.0.0.1.
inline FtpSiteRecord LoopbackSite(int port, const std::string& name = "vsftpd") {
    FtpSiteRecord r;
    r.name = name;
    r.address = r.host = "127.0.0.1";
    r.port = port;
    r.anonymous = 1;
    r.password = "guest@example.org";
    r.passive = 1;
    return r;
}

// After a connect: the site is Ready and its start folder is listed and selected in the tree.
inline bool StartFolderShown(CFTPTreeView& tree, SiteItemId site) {
    const FtpSiteTree& m = tree.Model();
    const SiteItemId selected = tree.ItemOf(tree.Tree()->GetSelection());
    return selected && m.GetSiteItem(selected) == site && m.Kind(selected) == FTP_ITEM_REMOTE_FOLDER &&
           m.IsBold(selected) && m.Site(site) && m.Site(site)->Ready();
}

inline void Shot(const std::string& name) {
    const char* dir = std::getenv("ORV_FTP_SHOTS");
    if (!dir) return;
    Pump(300);
    orv::RunProcess({"/usr/bin/import", "-window", "root", (std::filesystem::path(dir) / (name + ".png")).string()});
}

}  // namespace orv::ftp::gui::test
