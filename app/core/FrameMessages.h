// The main frame's private messages: their numbers, one payload type per message, and the
// router that delivers each to its target pane or view. Every payload is an owned object: when
// the target is missing the router simply lets it go, so nothing piles up and nothing leaks.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "app/core/Panes.h"
#include "common/AppSharedState.h"
#include "common/MessageSink.h"

namespace orv::app {

// Received by the main frame.
inline constexpr MessageId WM_OV_TRAY_NOTIFY = 0x0400;
inline constexpr MessageId WM_OV_STARTUP = 0x0467;
inline constexpr MessageId WM_OV_OPEN_FILE = 0x0476;
inline constexpr MessageId WM_OV_FTP_TREE_SET_ITEM = 0x0478;
inline constexpr MessageId WM_OV_FTP_TREE_SELECT_PARENT = 0x0479;
inline constexpr MessageId WM_OV_FTP_TREE_PATH = 0x047A;
inline constexpr MessageId WM_OV_FTP_FORWARD = 0x047B;
inline constexpr MessageId WM_OV_FTP_SET_SITE_TEXT = 0x047C;
inline constexpr MessageId WM_OV_FTP_SET_SITE_FOLDER = 0x047D;
inline constexpr MessageId WM_OV_FTP_TRANSFER_DONE = 0x0480;
inline constexpr MessageId WM_OV_SELECT_DATE_RANGE = 0x048A;
inline constexpr MessageId WM_OV_FTP_TREE_NOTIFY = 0x4E20;
inline constexpr MessageId WM_OV_FTP_CACHE_STATE = 0x4E22;
inline constexpr MessageId WM_OV_FREE_BLOCK = 0x4E23;
inline constexpr MessageId WM_OV_FTP_REPLY = 0xA334;
inline constexpr MessageId WM_OV_FTP_COMMAND = 0xA335;
inline constexpr MessageId WM_OV_FTP_CONNECTION_INFO = 0xA336;
inline constexpr MessageId WM_OV_FTP_DISCONNECTED = 0xA337;
inline constexpr MessageId WM_OV_FTP_CONNECTING = 0xA338;
inline constexpr MessageId WM_OV_FTP_STATUS_TEXT = 0xA339;
inline constexpr MessageId WM_OV_HANDOVER = 0x004A;  // the second start's path (was WM_COPYDATA)
inline constexpr MessageId WM_OV_COLOR_PICKED = 0x046B;
inline constexpr MessageId WM_OV_FTP_LOG_DATA = 0x0477;
inline constexpr MessageId WM_OV_FTP_PASV_ADDRESS = 0x4E25;
inline constexpr MessageId WM_OV_LIST_DATE_SPAN = 0x4E2E;
// Received by the application object.
inline constexpr MessageId WM_OV_FILE_OPERATION_DONE = 0x0469;
// Sent by the frame.
inline constexpr MessageId WM_OV_PANE_STEP_FILE = 0x0476;
inline constexpr MessageId WM_OV_FTP_SHOW_FOLDER = 0x4E21;

// Commands the frame sends or posts.
inline constexpr int kCmdSelectStartFolder = 43644;
inline constexpr int kCmdLockList = 9938;
inline constexpr int kCmdOpenCurrentFile = 0xA700;
inline constexpr int kCmdImageBrowser = 10842;

// WM_OV_OPEN_FILE
struct OpenFileRequest : MessagePayload {
    std::string localPath;
    std::string displayPath;
    uint16_t openMode = 0;  // 4: open in the viewer of typeCode without further checks
    uint16_t typeCode = 0;
    uint32_t origin = 0;  // the sender's own value; the frame does not read it
};

// WM_OV_FTP_TREE_SET_ITEM, WM_OV_FTP_TREE_PATH, WM_OV_FTP_SET_SITE_TEXT, WM_OV_FTP_SET_SITE_FOLDER
struct FtpItemText : MessagePayload {
    FtpTreeItem item = 0;
    std::string text;
};

// WM_OV_FTP_TRANSFER_DONE (lParam non-zero: reconnect the site)
struct FtpTransferDone : MessagePayload {
    FtpTreeItem siteItem = 0;
    std::unique_ptr<MessagePayload> folderList;
};

// WM_OV_SELECT_DATE_RANGE
struct DateRange : MessagePayload {
    std::time_t first = 0;
    std::time_t last = 0;
};

// WM_OV_FTP_REPLY (code, reply line), WM_OV_FTP_COMMAND (command, command line)
struct FtpTextPair : MessagePayload {
    std::string code;
    std::string line;
};

// WM_OV_FTP_CONNECTION_INFO, _DISCONNECTED, _CONNECTING, _STATUS_TEXT
struct FtpConnectionPayload : MessagePayload {
    FtpConnectionInfo connection;
};

// WM_OV_FILE_OPERATION_DONE: the owner's handler of a finished file operation.
struct FileOperationDone : MessagePayload {
    std::function<void(std::unique_ptr<FileOperationDone>)> owner;  // empty when the owner is gone
};

// The line of an FTP command as the status list may show it: the argument of "PASS" (and of
// "ACCT") is masked whatever the sender did.
std::string MaskFtpCommandLine(const std::string& line);

// What the router needs of the frame.
class FrameTargets {
public:
    virtual ~FrameTargets() = default;
    virtual ITreePane* TreePane() = 0;
    virtual IListPane* ListPane(int number) = 0;  // 1 or 2; null when missing
    virtual bool IsListPaneVisible(int number) const = 0;
    virtual IFtpView* RegisteredFtpView() = 0;  // the view registered for WM_OV_FTP_SHOW_FOLDER
    virtual bool FtpStatusWindowOn() const = 0;
    virtual void SetStatusPaneText(int pane, const std::string& text) = 0;
    virtual void OpenFileInViewer(const std::string& path, const std::string& display, uint16_t mode,
                                  uint32_t code) = 0;
    virtual void OpenCurrentFile() = 0;
    virtual AppSharedState& SharedState() = 0;
};

// Delivers the frame's messages (all but the tray, start-up and hand-over messages, which the
// frame handles itself). Returns the message's result; payloads are always consumed.
class FrameMessageRouter {
public:
    explicit FrameMessageRouter(FrameTargets& targets) : t_(targets) {}
    int64_t Dispatch(PostedMessage message);

private:
    IFtpTree* FtpTree();
    FrameTargets& t_;
};

}  // namespace orv::app
