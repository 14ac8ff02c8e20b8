/*
 * Routes posted messages, most of them about FTP, to the tree pane, the FTP view, the list panes
 * or the viewer opener. Dispatch owns the message: a handler takes the payload out as its expected
 * type, looks up the target through the host t_, and makes the call. Targets are looked up for
 * each message and may be absent, in which case the work is dropped. Whatever payload nobody took
 * is freed with the message when Dispatch returns.
 */
#include "app/core/FrameMessages.h"

#include <strings.h>

#include "common/ResourceText.h"

namespace orv::app {
namespace {

// Takes the payload as the type the message carries; null when it is missing or of another type.
template <typename T>
std::unique_ptr<T> Take(PostedMessage& m) {
    // The cast gives null for a missing payload as well as for one of another type, and in both
    // cases the message keeps what it holds.
    if (auto* p = dynamic_cast<T*>(m.payload.get())) {
        // Released before it is wrapped again, so that two unique_ptrs never own the same object.
        m.payload.release();
        return std::unique_ptr<T>(p);
    }
    return nullptr;
}

constexpr unsigned kIdsCached = 58000;
constexpr unsigned kIdsFresh = 58001;

}  // namespace

// Hides the argument of PASS and ACCT in any letter case, keeping leading spaces and the verb as
// typed: "pass abc" becomes "pass ****". The fixed four stars do not give away the argument's
// length.
std::string MaskFtpCommandLine(const std::string& line) {
    for (const char* verb : {"PASS", "ACCT"}) {
        size_t n = std::char_traits<char>::length(verb);
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.size() < start + n) continue;
        if (strncasecmp(line.c_str() + start, verb, n) != 0) continue;
        // The verb must end here, so a longer word such as "PASSIVE" is left unchanged.
        if (line.size() > start + n && line[start + n] != ' ') continue;
        // A bare verb has nothing to hide and comes back without stars.
        return line.substr(0, start + n) + (line.size() > start + n ? " ****" : "");
    }
    return line;
}

// Null either when there is no tree pane or when the pane has no FTP tree; callers need only one
// check.
IFtpTree* FrameMessageRouter::FtpTree() {
    ITreePane* tree = t_.TreePane();
    return tree ? tree->FtpTree() : nullptr;
}

// The message is taken by value, so early returns need no cleanup: a taken payload dies with its
// local pointer, an untaken one with m.
int64_t FrameMessageRouter::Dispatch(PostedMessage m) {
    switch (m.id) {
    case WM_OV_OPEN_FILE: {
        auto req = Take<OpenFileRequest>(m);
        if (!req) return 0;
        AppSharedState& s = t_.SharedState();
        s.scratchPath = req->localPath;
        s.currentPath = req->displayPath;
        // OpenCurrentFile takes no arguments, so the shared paths are stored before this choice.
        // Mode 4 passes the paths and type code directly, but the shared paths change in that case
        // too.
        if (req->openMode == 4)
            t_.OpenFileInViewer(req->localPath, req->displayPath, req->openMode, req->typeCode);
        else
            t_.OpenCurrentFile();
        return 1;
    }
    case WM_OV_FTP_TREE_SET_ITEM: {
        auto p = Take<FtpItemText>(m);
        IFtpTree* tree = FtpTree();
        if (!tree) return 0;
        // A missing payload or a zero item is skipped but still answers 1; only a missing tree
        // answers 0.
        if (p && p->item) tree->SetItemText(p->item, p->text);
        return 1;
    }
    case WM_OV_FTP_TREE_SELECT_PARENT: {
        if (IFtpTree* tree = FtpTree(); tree && m.wParam) tree->SelectParent(m.wParam);
        return 1;
    }
    case WM_OV_FTP_TREE_PATH: {
        auto p = Take<FtpItemText>(m);
        IFtpTree* tree = FtpTree();
        if (!tree) return 0;
        if (p) {
            // The message may name an item below a site, so the site is looked up first, and
            // without one no connection is made.
            FtpTreeItem site = tree->GetSiteItem(p->item);
            if (site) tree->ConnectSite(site, p->text);
        }
        return 1;
    }
    case WM_OV_FTP_FORWARD: {
        if (IFtpView* view = t_.RegisteredFtpView()) view->ShowFolder(m.wParam, std::move(m.payload));
        return 1;  // without the view the chain goes with the message
    }
    case WM_OV_FTP_SET_SITE_TEXT:
    case WM_OV_FTP_SET_SITE_FOLDER: {
        auto p = Take<FtpItemText>(m);
        IFtpTree* tree = FtpTree();
        if (!tree) return 0;
        if (p) {
            // Take empties only the payload, so the id can still be read to tell the two messages
            // apart.
            if (m.id == WM_OV_FTP_SET_SITE_TEXT)
                tree->SetSiteText(p->item, p->text);
            else
                tree->SetSiteFolder(p->item, p->text);
        }
        return 1;
    }
    case WM_OV_FTP_TRANSFER_DONE: {
        auto p = Take<FtpTransferDone>(m);
        IFtpTree* tree = FtpTree();
        if (!tree) return 0;
        if (p) {
            // The folder list is handed over before any reconnect. A nonzero lParam asks for the
            // reconnect, and the site is marked only if ConnectSite succeeds.
            tree->TakeFolderList(p->siteItem, std::move(p->folderList));
            if (m.lParam != 0 && tree->ConnectSite(p->siteItem, "")) tree->MarkReconnected(p->siteItem);
        }
        return 1;
    }
    case WM_OV_SELECT_DATE_RANGE: {
        auto p = Take<DateRange>(m);
        // List 1 gates both panes: when it is hidden, list 2 is not selected either.
        if (!p || !t_.IsListPaneVisible(1)) return 1;
        if (IListPane* l1 = t_.ListPane(1)) l1->SelectDateRange(p->first, p->last);
        if (t_.IsListPaneVisible(2))
            if (IListPane* l2 = t_.ListPane(2)) l2->SelectDateRange(p->first, p->last);
        return 1;
    }
    case WM_OV_FTP_TREE_NOTIFY: {
        if (IFtpTree* tree = FtpTree()) tree->Notify(m.wParam, m.lParam);
        return 1;
    }
    case WM_OV_FTP_CACHE_STATE: t_.SetStatusPaneText(1, LoadResourceText(m.wParam ? kIdsCached : kIdsFresh)); return 1;
    case WM_OV_FREE_BLOCK: return 1;  // the block goes with the message
    case WM_OV_FTP_REPLY:
    case WM_OV_FTP_COMMAND: {
        auto p = Take<FtpTextPair>(m);
        // With the status window off the line is dropped, not kept for later.
        if (!p || !t_.FtpStatusWindowOn()) return 1;
        ITreePane* tree = t_.TreePane();
        IFtpView* view = tree ? tree->FtpTargetView() : nullptr;
        if (!view) return 1;
        if (m.id == WM_OV_FTP_REPLY)
            view->AddReceiveRow(p->code, p->line);
        else
            view->AddSendRow(p->code, MaskFtpCommandLine(p->line));
        return 1;
    }
    case WM_OV_FTP_CONNECTION_INFO:
    case WM_OV_FTP_DISCONNECTED:
    case WM_OV_FTP_CONNECTING:
    case WM_OV_FTP_STATUS_TEXT: {
        auto p = Take<FtpConnectionPayload>(m);
        if (!p || !t_.FtpStatusWindowOn()) return 1;
        ITreePane* tree = t_.TreePane();
        IFtpView* view = tree ? tree->FtpTargetView() : nullptr;
        if (!view) return 1;
        // The four messages share one payload type, and the id picks exactly one kind of row.
        if (m.id == WM_OV_FTP_CONNECTION_INFO) view->AddConnectedRow(p->connection);
        if (m.id == WM_OV_FTP_DISCONNECTED) view->AddDisconnectedRow(p->connection);
        if (m.id == WM_OV_FTP_CONNECTING) view->AddConnectingRow(p->connection);
        if (m.id == WM_OV_FTP_STATUS_TEXT) view->AddConnectFailRow(p->connection);
        return 1;
    }
    case WM_OV_FILE_OPERATION_DONE: {
        auto p = Take<FileOperationDone>(m);
        if (p && p->owner) {
            // The callable lives inside the payload it is about to receive. The copy keeps it
            // alive during the call, even if the receiver destroys the payload.
            auto owner = p->owner;
            owner(std::move(p));
        }
        return 0;
    }
    case WM_OV_COLOR_PICKED:
    case WM_OV_FTP_LOG_DATA:
    case WM_OV_FTP_PASV_ADDRESS:
    case WM_OV_LIST_DATE_SPAN:
    default:
        // No handler: the payload, if any, is released with the message.
        return 0;
    }
}

}  // namespace orv::app
