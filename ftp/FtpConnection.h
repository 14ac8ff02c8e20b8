// The control connection of one FTP site, as a state machine.
//
// `status` (FtpState) names the running operation and picks the reply handler; `step` says which
// reply that handler awaits. Every input is an event: reply bytes, the data channel connecting,
// delivering bytes or closing, a timer tick, a user request. Every output is a command line on
// the transport or a call of FtpEvents. Nothing blocks and nothing waits in a loop: an operation
// is a chain of single commands, each sent by the handler of the previous reply.
//
// All operations run on one thread (the session's worker, FtpSession.h). Tests drive the machine
// over a scripted transport or over a real one against servers on 127.0.0.1.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ftp/FtpDataSocket.h"
#include "ftp/FtpEvents.h"
#include "ftp/FtpProtocolText.h"
#include "ftp/FtpReplyAssembler.h"
#include "ftp/NameFilter.h"
#include "ftp/RemoteItem.h"

namespace orv {
struct GeneralOptions;
}
namespace plat {
class Profile;
}

namespace orv::ftp {

class FtpTransport;

enum FtpState : int32_t {
    FTP_DISCONNECTED = 0,
    FTP_CONNECTED = 1,
    FTP_READY = 2,
    FTP_LISTING = 3,
    FTP_LOGGING_OFF = 4,
    FTP_RENAME_FILE = 5,
    FTP_MOVE_ITEMS = 6,
    FTP_DELETE_ITEMS = 7,
    FTP_MAKE_FOLDER = 8,
    FTP_REST_PROBE = 11,
    FTP_TRANSFER_IDLE = 12,
    FTP_CWD_SOURCE = 13,
    FTP_LIST_TRANSFER_FOLDER = 14,
    FTP_DOWNLOAD_FILE = 15,
    FTP_UPLOAD_FILE = 16,
    FTP_CWD_TARGET = 17,
    FTP_MKD_TARGET = 18,
    FTP_QUOTE = 23,
    FTP_REMOVE_FOLDER = 24,
    FTP_RENAME_FOLDER = 25,
    FTP_LIST_SEARCH_FOLDER = 26,
};

// String-table id of a status text: 10000 + status, for statuses 0 to 4.
constexpr unsigned IDS_FTP_STATE_BASE = 10000;
// The password question's caption and its prompts ("%s": the user name).
constexpr unsigned IDS_FTP_PASSWORD_CAPTION = 10020;
constexpr unsigned IDS_FTP_PASSWORD_PROMPT = 10021;
constexpr unsigned IDS_FTP_FIREWALL_PASSWORD_PROMPT = 10022;

// Firewall login schemes, as the quick-connect form lists them.
enum FirewallType : int32_t {
    FW_NONE = 0,
    FW_SITE_HOSTNAME = 1,
    FW_USER_AFTER_LOGON = 2,
    FW_PROXY_OPEN = 3,
    FW_TRANSPARENT = 4,
    FW_USER_NO_LOGON = 5,
    FW_USER_FIREID_AT_HOST = 6,
    FW_USER_REMOTEID_AT_HOST_FIREID = 7,
    FW_USER_REMOTEID_AT_FIREID_AT_HOST = 8,
};

struct FtpConnectParams {
    std::string address;  // host, or host followed by a remote folder
    int32_t port = 21;
    std::string user;
    std::string password;
    std::string account;
    std::string firewallHost;
    std::string firewallUser;
    std::string firewallPassword;
    int32_t firewallPort = 21;
    int32_t firewallType = 0;
    int32_t passive = 1;
};

// Settings the connection copies when it is made; the caller reads them from wherever it keeps
// them (FromOptions for the program's general options). The engine reads and writes no store.
struct FtpSettings {
    int32_t timeoutSeconds = 10;             // "Connection"/"Timeout"
    int32_t connectRetryLimit = 7;           // "Connection"/"Retry"
    int32_t keepAlive = 1;                   // "Connection"/"Keep Alive"
    int32_t downloadRetryLimit = 3;          // "Download"/"Retry"
    int32_t uploadRetryLimit = 3;            // "Upload"/"Retry"
    int32_t keepServerTime = 1;              // "Download"/"Server Time"
    int32_t downloadToTemp = 0;              // "Download"/"Temp"
    int32_t uploadToTemp = 0;                // "Upload"/"Temp"
    int32_t transferMode = 0;                // "FTP"/"Trans Mode": 0 binary, 1 ASCII, 2 ASCII by extension
    std::string asciiExtensions;             // "FTP"/"Extension": ".txt;.htm" (lower case, with dots)
    std::string renameTemplate = "%f (%n)";  // "Download"/"Rename"
    int32_t endSound = 1;                    // "FTP"/"End Sound": a sound when a transfer queue ends
    // Most memory one listing may hold (its entries and an unfinished line); a listing that
    // would hold more is refused (a hostile server could send without end).
    uint64_t maxListingBytes = uint64_t(256) << 20;
    // Longest time one listing's data may take, from LIST on (0: no bound). Data that keeps
    // coming holds off the reply time-out, so a server that sends a little now and then would
    // otherwise hold the operation for ever; past this the listing fails.
    int32_t maxListingSeconds = 600;
    // The connection settings of the program's general options.
    static FtpSettings FromOptions(const GeneralOptions& options);
};

// Transfer mode 2 picks ASCII by extension; without an extension list it cannot work, so the
// stored mode becomes 0. For the program's start, where the settings are loaded.
void NormaliseFtpTransferMode(plat::Profile& profile);

// The password dialog's remembered Save boxes and "typed" flags. One object is shared by the
// connections of a program (the site tree owns it); each connection gets a private one otherwise.
struct FtpLoginMemory {
    int32_t sitePasswordSave = 0;
    int32_t firewallPasswordSave = 0;
    int32_t sitePasswordTyped = 0;
    int32_t firewallPasswordTyped = 0;
};

class FtpConnection {
public:
    FtpConnection(FtpTransport& transport, FtpEvents& events, const FtpSettings& settings,
                  FtpLoginMemory* loginMemory = nullptr);
    ~FtpConnection();
    FtpConnection(const FtpConnection&) = delete;
    FtpConnection& operator=(const FtpConnection&) = delete;

    // --- user requests ---
    bool Connect(const FtpConnectParams& params);
    // Sends a command; false when it could not be sent (arguments with CR, LF or NUL are refused,
    // since they would smuggle a second command). The failure is handled by the connection.
    bool SendCommand(const std::string& command, const std::string& argument = {});
    // Ends the session; a transfer that was running is reported with `why` as the reason its
    // entries were not transferred (empty: the last reply's code says it).
    void CloseSession(const std::string& why = "disconnected");
    void Disconnect() { CloseSession(); }
    int Stop();
    void SendQuote(const std::string& line);
    void SendSiteChmod(const std::string& mode, const std::string& name);
    void SendHelp();
    void SendNoop();
    void SetSiteItem(uint32_t item);
    void SetSiteName(const std::string& name) { siteName_ = name; }
    // Lists a remote folder (an empty folder lists the current one): status 3 from READY.
    bool ListFolder(const std::string& folder);
    // A folder whose name holds a line break (or a NUL) cannot be named to the server: the user
    // is told so; false.
    bool RefuseUnsendableFolder(const std::string& folder);
    // Opens a symbolic link: tried as a folder first (CWD, then listed like one); when the
    // server refuses, OnLinkIsFile tells the caller to open it as a file. Status 3 from READY.
    bool OpenLink(const std::string& path);
    // The answer to the login's password question `id` (nullopt: Cancel). An answer to a
    // question that is no longer open is ignored.
    void AnswerPassword(uint64_t id, std::optional<FtpPasswordAnswer> answer);
    // Runs a request on the connection's own thread later: the session's queue (FtpSession sets
    // it). Answers that arrive on other threads come back through it. Without one, a request
    // runs at once.
    using Poster = std::function<void(std::function<void(FtpConnection&)>)>;
    void SetPoster(Poster poster) { poster_ = std::move(poster); }
    // Commands on the server's files and folders (Ready only; false otherwise). Paths are
    // absolute: the folder on show may not be the server's current one, and a bare name would act
    // on whatever folder the server is in. Each failure leaves the line "Fail FTP Command: " and
    // the command's word in the log; afterwards the folder that held the items is listed.
    bool RenameItem(const std::string& fromPath, const std::string& toPath);
    // A bare new name (no "/") renames without a new listing.
    bool RenameFolder(const std::string& fromPath, const std::string& toPath);
    // RNFR and RNTO for each path into `targetFolder`; the first failure stops the rest.
    bool MoveItems(std::vector<std::string> paths, const std::string& targetFolder);
    // DELE for a file or a link, RMD for a folder, each joined to `folder`; a failure does not
    // stop the others.
    bool DeleteItems(const std::string& folder, RemoteItemList items);
    bool MakeFolder(const std::string& path);
    bool RemoveFolder(const std::string& path);
    // Whether the site's name filters keep a local entry out of an upload: the include and
    // exclude lists test files only, the name pattern folders too.
    bool IsNameFiltered(const std::string& name, bool folder) const;
    // The filters of a search: pattern, lists and dates choose files; folders always stay.
    void FilterSearchItems(RemoteItemList& items) const;
    void SetFilter(const std::string& namePattern, const std::string& include, const std::string& exclude,
                   int64_t dateFrom, int64_t dateTo);
    void FilterItems(RemoteItemList& head) const;

    // --- transport events ---
    void OnControlConnected();
    void OnControlConnectFailed(const std::string& reason);
    void OnControlBytes(const char* data, size_t length);
    void OnControlClosed();
    void OnDataConnected();
    void OnDataWritable();
    void OnDataBytes(const char* data, size_t length);
    // The data connection ended: closed by the peer (all data sent), or broken (reset, error).
    void OnDataClosed();
    void OnDataFailed(const std::string& reason);
    // The periodic pass (every 100 ms): time-outs and one reply dispatch.
    void Tick();

    // --- the machine ---
    void DispatchReply();
    int GetReply(std::string& text);
    void PushBackReply(const std::string& text, int code);
    void SetStatus(int32_t code);
    void EndOperation(bool ready);

    // Handlers of the operations other parts of the engine add (transfers, remote commands);
    // called by DispatchReply for their status.
    using ReplyHandler = std::function<void(FtpConnection&, int code, const std::string& text)>;
    void SetReplyHandler(int32_t status, ReplyHandler handler);
    // The receiver of a file transfer's data channel: while one is set (and no listing runs),
    // data events go to it, and a time-out in a transfer status asks it first (true: handled).
    struct DataReceiver {
        std::function<void(const char*, size_t)> bytes;
        std::function<void(const std::string& failure)> ended;  // empty: closed cleanly by the peer
        std::function<void()> connected;
        std::function<void()> writable;
        std::function<bool()> timedOut;
    };
    void SetDataReceiver(DataReceiver receiver) { dataReceiver_ = std::move(receiver); }
    void ClearDataReceiver() { dataReceiver_ = DataReceiver{}; }
    FtpTransport& Transport() { return transport_; }
    bool Passive() const { return passive_ != 0; }
    void SetRestSupported(int32_t supported) { restSupported_ = supported; }
    void AppendLog(const std::string& line) { Log(line); }
    // Sets the reply time-out from now (a transfer re-arms it as data move: silence counts).
    void RearmDeadline() { ArmDeadline(); }
    // The listing of the server's current folder inside the running operation: TYPE A (sent
    // with `typeCommand` as the command word), PASV or PORT, LIST with `listArgument` (empty: none)
    // and the entries over a data connection. The ending runs once: complete only when both the
    // data connection's clean end and the final 226 or 250 came; every refusal, a reset, a
    // listing over the size cap and silence end it as a failure. Replies go to the listing while
    // it runs, whatever the status.
    struct ListingOutcome {
        bool complete = false;
        RemoteItemList items;  // the whole folder, when complete
        // Names listed that hold a NUL byte (no entries: nothing can name them).
        std::vector<std::string> nulNames;
        int32_t stage = 0;    // where it ended: 0 TYPE, 1 PASV or PORT, 2 LIST
        int code = 0;         // the server's reply that ended it; 0 when our side did
        std::string failure;  // the server's text, or what went wrong on our side
    };
    using ListingEnding = std::function<void(ListingOutcome)>;
    void RunListing(const std::string& typeCommand, const std::string& listArgument, ListingEnding ending);
    // Breaks a running listing off (Cancel): it ends as a failure once the answer to the command
    // that is out has come.
    void AbortListing();
    bool ListingRunning() const { return listRun_; }
    // The transfer queue driver (status 18 continues with it).
    void SetTransferQueueDriver(std::function<void(FtpConnection&)> driver) { runTransferQueue_ = std::move(driver); }

    // --- state, read by views and tests ---
    int32_t Status() const { return status_; }
    int32_t Step() const { return step_; }
    void SetStep(int32_t step) { step_ = step; }
    const std::string& CurrentFolder() const { return currentFolder_; }
    // The server's answer to PWD after a CWD of a transfer step.
    void SetCurrentFolder(const std::string& folder) {
        currentFolder_ = folder;
        folderKnown_ = 1;
    }
    const std::string& HostText() const { return hostText_; }
    const std::string& ConnectHost() const { return connectHost_; }
    int32_t ConnectPort() const { return connectPort_; }
    int32_t RestSupported() const { return restSupported_; }
    int32_t ListFormatLearned() const { return listFormat_; }
    bool FolderKnown() const { return folderKnown_ != 0; }
    uint32_t SiteItem() const { return siteItem_; }
    const FtpReplyAssembler& Assembler() const { return assembler_; }
    RemoteFolder* CurrentTransfer() {
        return currentTransfer_ < transferList_.size() ? &transferList_[currentTransfer_] : nullptr;
    }
    // Hands a transfer list to the connection (the queue of the transfer parts); `current` is
    // the index of the running record.
    void SetTransferList(RemoteFolderList list, size_t current);
    RemoteFolderList& TransferList() { return transferList_; }
    void SetCurrentTransferIndex(size_t index) {
        currentTransfer_ = index < transferList_.size() ? index : kNoTransfer;
    }
    // The failed list of the running operation (a closed session reports it).
    void AddToFailedList(RemoteFolder record) { failed_.push_back(std::move(record)); }
    RemoteFolderList TakeFailedList() { return std::exchange(failed_, {}); }
    void SetListClock(std::function<int64_t()> wallClock) { wallClock_ = std::move(wallClock); }
    bool IsCancelled() const { return cancelled_ != 0; }
    // Progress of the running operation's current file; false when the user cancelled (the
    // operation is then stopped).
    void CreateProgressWindow(int kind, bool hidden, bool noPause);
    // The running operation's progress window; null when it has none.
    ProgressSink* Progress() const { return progress_.get(); }
    bool ReportReceiveProgress(uint64_t bytes, int64_t total) { return ReportProgress(bytes, total); }
    bool ReportSendProgress(uint64_t bytes, int64_t total) { return ReportProgress(bytes, total); }
    // True when the operation was cancelled, now or before.
    bool CheckCancel();
    void SetCurrentFile(int32_t fileNumber, uint64_t size) {
        fileNumber_ = fileNumber;
        currentFileSize_ = size;
    }
    // Percent of the current file for a progress bar.
    static int ProgressPercent(uint64_t bytes, uint64_t currentFileSize, int64_t total);

private:
    void OnConnected();
    void OnLoginReply(int code);
    void LoginFail();
    void LoggedIn();
    // Runs `then` once the passwords of `modes` are known: asks for each one that is missing
    // (`evenWhenSet`: the site's is asked again) and waits for the answers.
    void NeedPasswords(std::vector<FtpPasswordMode> modes, bool evenWhenSet, std::function<void()> then);
    void AskNextPassword();
    void AskThroughNotifier(const FtpPasswordQuestion& question);
    void SendRestProbe();
    void OnRestProbeReply(int code);
    void Ready();
    void OnListReply(const std::string& text, int code);
    void StartListSocket();
    void FinishListing(RemoteItemList items);
    void ListDataEnded(const std::string& failure);
    void ListFail(const std::string& text);
    void OnListingReply(const std::string& text, int code);
    void CompleteListing();
    void ListingFailed(int code, const std::string& failure);
    void EndListing(ListingOutcome outcome);
    void CloseListSockets();
    void RegisterCommandHandlers();
    void OnRenameReply(int code, bool folder);
    void OnMoveReply(int code);
    void MoveNext();
    void OnDeleteReply(int code);
    void DeleteNext();
    void OnFolderCommandReply(int code, bool make);
    void OnQuoteReply(int code);
    void CommandFailed(const std::string& word, const std::string& relist);
    void HandleTimeout();
    // The running listing's data has taken longer than the settings allow.
    bool ListingOverTime(int64_t now) const;
    void HandlePendingFailure();
    void ArmDeadline();
    void Log(const std::string& line);
    bool ReportProgress(uint64_t bytes, int64_t total);
    void CancelFromProgress();

    FtpTransport& transport_;
    FtpEvents& events_;
    FtpSettings settings_;
    FtpLoginMemory ownLoginMemory_;
    FtpLoginMemory* login_;

    FtpReplyAssembler assembler_;
    std::string currentFolder_;
    std::string userName_, password_, hostText_;
    std::string firewallUser_, firewallPassword_, firewallHost_;
    std::string account_;
    std::string siteName_;
    int32_t port_ = 21;
    int32_t firewallPort_ = 21;
    int32_t firewallType_ = 0;
    int32_t passive_ = 1;
    int64_t lastActivityMs_ = 0;
    int32_t suppressReplyNotify_ = 0;
    std::unique_ptr<FtpDataSocket> listSocket_;
    bool listening_ = false;
    int32_t listenPort_ = 0;
    int32_t cancelled_ = 0;
    int32_t cancelAnswer_ = 0;
    std::unique_ptr<ProgressSink> progress_;
    int32_t fileNumber_ = 0;
    uint64_t currentFileSize_ = 0;
    int32_t restSupported_ = 1;
    // Listing filter.
    std::unique_ptr<PatternList> includePatterns_, excludePatterns_;
    std::string namePattern_;
    int64_t dateFrom_ = 0, dateTo_ = 0;
    int32_t folderKnown_ = 0;
    int32_t connectRetries_ = 0;
    static constexpr size_t kNoTransfer = static_cast<size_t>(-1);
    RemoteFolderList transferList_;
    size_t currentTransfer_ = kNoTransfer;
    RemoteFolderList failed_;
    // The running listing (RunListing): it is complete when the data connection closed cleanly
    // and the final reply (226 or 250) came, in either order. A failure seen first waits for the
    // reply. Its entries stay in `listSocket_` until then.
    bool listRun_ = false;
    bool listAborted_ = false;
    int32_t listStage_ = 0;
    std::string listArgument_;
    ListingEnding listEnding_;
    bool listFinalSeen_ = false;
    std::string listFailure_;
    uint64_t dataSinceArm_ = 0;  // listing bytes since the deadline was last set
    int64_t listStartMs_ = 0;    // when the running listing's LIST went out
    // The running remote command: the path it acts on, the new path or target folder, the paths
    // still to move, the items still to delete and the folder listed at the end.
    std::string renameFrom_, renameTo_, commandFolder_;
    std::string cwdSent_;  // the folder the listing's CWD entered (empty: none was sent)
    std::deque<std::string> moveList_;
    RemoteItemList deleteList_;
    size_t deleteCursor_ = 0;
    std::string deleteWord_;
    // Opening a symbolic link: a refused CWD means "a file", not a failure.
    bool openingLink_ = false;
    std::string linkPath_;
    // The login's open password question and what runs once it is answered.
    uint64_t questionId_ = 0;
    bool questionOpen_ = false;
    std::vector<FtpPasswordMode> passwordsToAsk_;
    std::function<void()> afterPasswords_;
    Poster poster_;
    int32_t listFormat_ = LIST_FORMAT_NONE;
    int32_t status_ = FTP_DISCONNECTED;
    int32_t step_ = 0;
    uint32_t siteItem_ = 0;
    uint32_t previousSiteItem_ = 0;
    int32_t connectPort_ = 21;
    std::string connectHost_;

    // Time-outs (monotonic milliseconds; 0 = none).
    bool connecting_ = false;
    int64_t connectDeadline_ = 0;
    int64_t retryAt_ = 0;
    int64_t replyDeadline_ = 0;
    std::string lastCommand_;
    // A send that failed inside a handler is dealt with once the handler has returned.
    enum class PendingFailure { None, BadArgument, SendError, ProtocolError } pendingFailure_ = PendingFailure::None;
    int dispatchDepth_ = 0;
    bool sessionOpen_ = false;  // the control connection is up (set until CloseSession)
    bool acctSent_ = false;
    std::string lastUser_;  // the last USER argument and the step it led to, for a retry
    int32_t userStep_ = 1;

    ReplyHandler handlers_[32];
    DataReceiver dataReceiver_;
    std::function<void(FtpConnection&)> runTransferQueue_;
    std::function<int64_t()> wallClock_;
};

}  // namespace orv::ftp
