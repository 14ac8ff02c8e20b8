#include "ftp/FtpConnection.h"

#include "common/GeneralOptions.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "common/NameForDisplay.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "ftp/FtpConnectionEntry.h"
#include "ftp/FtpTransport.h"
#include "platform/profile/Profile.h"

namespace orv::ftp {

namespace {
// Listing bytes that count as progress against the time-out; a trickle below this rate ends at
// the set time-out however long it would go on.
constexpr uint64_t kDataProgressBytes = 8192;
constexpr unsigned kIdsFolderNotListed = 33401;       // "The folder %1 cannot be listed: %2"
constexpr unsigned kIdsFolderNameUnsendable = 33402;  // "%1: the folder name holds a line break .."
}  // namespace

// ---------------------------------------------------------------------------------------------
// Pure helpers

FtpSettings FtpSettings::FromOptions(const GeneralOptions& o) {
    // The general options loader has read "Connection", "Download" and "Upload" already.
    FtpSettings s;
    s.timeoutSeconds = o.connection.timeout;
    s.connectRetryLimit = o.connection.retry;
    s.keepAlive = o.connection.keepAlive;
    s.downloadRetryLimit = o.download.retry;
    s.uploadRetryLimit = o.upload.retry;
    s.keepServerTime = o.download.serverTime;
    s.downloadToTemp = o.download.temp;
    s.uploadToTemp = o.upload.temp;
    s.transferMode = o.ftp.transMode;
    s.asciiExtensions = o.ftp.extension;
    s.renameTemplate = o.download.rename.empty() ? std::string("%f (%n)") : o.download.rename;
    s.endSound = o.ftp.endSound;
    if (s.transferMode == 2 && s.asciiExtensions.empty()) s.transferMode = 0;
    return s;
}

void NormaliseFtpTransferMode(plat::Profile& p) {
    if (p.GetString("FTP", "Extension").empty() && p.GetInt("FTP", "Trans Mode", 0) == 2)
        p.WriteInt("FTP", "Trans Mode", 0);
}

int FtpConnection::ProgressPercent(uint64_t bytes, uint64_t currentFileSize, int64_t total) {
    unsigned __int128 percent = 100;
    if (currentFileSize != 0)
        percent = static_cast<unsigned __int128>(bytes) * 100 / currentFileSize;
    else if (total > 0)
        percent = static_cast<unsigned __int128>(bytes) * 100 / static_cast<uint64_t>(total);
    return static_cast<int>(std::min<unsigned __int128>(percent, 100));
}

// ---------------------------------------------------------------------------------------------
// Construction and plumbing

FtpConnection::FtpConnection(FtpTransport& transport, FtpEvents& events, const FtpSettings& settings,
                             FtpLoginMemory* loginMemory)
    : transport_(transport),
      events_(events),
      settings_(settings),
      login_(loginMemory ? loginMemory : &ownLoginMemory_) {
    settings_.timeoutSeconds = std::clamp(settings_.timeoutSeconds, 1, 3600);
    settings_.connectRetryLimit = std::clamp(settings_.connectRetryLimit, 0, 100);
    RegisterCommandHandlers();
}

FtpConnection::~FtpConnection() = default;

void FtpConnection::Log(const std::string& line) { events_.AppendFtpLog(line); }

void FtpConnection::ArmDeadline() { replyDeadline_ = transport_.NowMs() + int64_t(settings_.timeoutSeconds) * 1000; }

void FtpConnection::SetReplyHandler(int32_t status, ReplyHandler handler) {
    if (status >= 0 && status < 32) handlers_[status] = std::move(handler);
}

void FtpConnection::SetSiteItem(uint32_t item) {
    previousSiteItem_ = siteItem_;
    siteItem_ = item;
}

void FtpConnection::SetTransferList(RemoteFolderList list, size_t current) {
    transferList_ = std::move(list);
    currentTransfer_ = current < transferList_.size() ? current : kNoTransfer;
}

void FtpConnection::SetStatus(int32_t code) {
    step_ = 0;
    if (code == FTP_DISCONNECTED || code == FTP_READY) replyDeadline_ = 0;
    if (code == status_) return;
    status_ = code;
    const std::string text =
        code >= 0 && code <= 4 ? LoadResourceText(IDS_FTP_STATE_BASE + unsigned(code)) : std::string();
    events_.OnStatus(code, text);
}

namespace {
// Whether a record of a transfer list still has work: entries not done, or (a folder of a walk)
// contents not learned yet.
bool HasWorkLeft(const RemoteFolder& r) { return r.Current() || (r.needsListing && !r.done); }
}  // namespace

// Runs a failure that a send inside a handler ran into, once the handler has returned.
void FtpConnection::HandlePendingFailure() {
    if (dispatchDepth_ > 0) return;
    const PendingFailure failure = pendingFailure_;
    pendingFailure_ = PendingFailure::None;
    switch (failure) {
    case PendingFailure::None: return;
    case PendingFailure::BadArgument: {
        if (status_ == FTP_CONNECTED) return LoginFail();
        if (status_ == FTP_DISCONNECTED) return;
        // A transfer that was running ends with a report of what failed and what was left; its
        // lists are never dropped in silence.
        std::unique_ptr<TransferDoneRecord> record;
        if (currentTransfer_ != kNoTransfer || !failed_.empty()) {
            record = std::make_unique<TransferDoneRecord>();
            record->siteItem = siteItem_;
            record->folders = std::exchange(failed_, {});
            for (size_t i = currentTransfer_; i < transferList_.size(); ++i) {
                const RemoteFolder& r = transferList_[i];
                if (!HasWorkLeft(r) || r.openAfterDownload) continue;
                RemoteFolder left = CopyRemoteFolder(r);
                left.reportCode = 0;
                left.reportText = "a name holds a line break";
                record->folders.push_back(std::move(left));
            }
            if (record->folders.empty()) record.reset();
        }
        EndOperation(true);
        if (record) events_.OnTransferDone(std::move(record));
        return;
    }
    case PendingFailure::SendError:
        if (status_ != FTP_DISCONNECTED || sessionOpen_) CloseSession("the connection to the server broke");
        return;
    case PendingFailure::ProtocolError:
        if (status_ != FTP_DISCONNECTED || sessionOpen_) CloseSession("the server's reply could not be read");
        return;
    }
}

bool FtpConnection::SendCommand(const std::string& command, const std::string& argument) {
    if (HasLineBreakOrNul(command) || HasLineBreakOrNul(argument)) {
        // Only the command word goes to the log: the rest may be a password (also in a QUOTE line).
        Log("Fail FTP Command: " + command.substr(0, command.find_first_of(std::string_view(" \r\n\0", 4))) +
            " (line break in argument refused)\r\n");
        pendingFailure_ = PendingFailure::BadArgument;
        HandlePendingFailure();
        return false;
    }
    std::string line = argument.empty() ? command : command + " " + argument;
    events_.OnCommand(command + ";" + siteName_, MaskCommandLine(command, line));
    lastCommand_ = command;
    ArmDeadline();
    // The control connection is a Telnet stream: a byte 0xFF (a name's byte) goes doubled, or
    // the server would take it for the start of a Telnet command (RFC 854).
    if (line.find('\xff') != std::string::npos) {
        std::string doubled;
        doubled.reserve(line.size() + 8);
        for (char ch : line) {
            doubled.push_back(ch);
            if (ch == '\xff') doubled.push_back(ch);
        }
        line = std::move(doubled);
    }
    line += "\r\n";
    if (!transport_.SendControl(line)) {
        pendingFailure_ = PendingFailure::SendError;
        HandlePendingFailure();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Connecting and closing

bool FtpConnection::Connect(const FtpConnectParams& params) {
    ORV_FTP_ENTRY();
    if (status_ != FTP_DISCONNECTED || connecting_ || retryAt_ || sessionOpen_) return false;  // one session at a time
    const FtpAddressParts parts = SplitFtpAddress(params.address);
    currentFolder_ = parts.folder;
    if (params.firewallType < 0 || params.firewallType > 8) return false;
    if (params.firewallType != FW_NONE) {
        connectHost_ = params.firewallHost;
        connectPort_ = params.firewallPort;
    } else {
        connectHost_ = parts.host;
        connectPort_ = params.port;
    }
    hostText_ = params.port != 21 ? parts.host + ":" + std::to_string(params.port) : parts.host;
    port_ = params.port;
    userName_ = params.user;
    password_ = params.password;
    account_ = params.account;
    firewallHost_ = params.firewallHost;
    firewallUser_ = params.firewallUser;
    firewallPassword_ = params.firewallPassword;
    firewallPort_ = params.firewallPort;
    firewallType_ = params.firewallType;
    passive_ = params.passive;
    events_.OnConnecting(hostText_);

    std::string error;
    if (!transport_.ConnectControl(connectHost_, connectPort_, error)) {
        events_.OnConnectFailed(error);
        return false;
    }
    connecting_ = true;
    connectDeadline_ = transport_.NowMs() + int64_t(settings_.timeoutSeconds) * 1000;
    return true;
}

void FtpConnection::OnControlConnected() {
    ORV_FTP_ENTRY();
    connecting_ = false;
    connectRetries_ = 0;
    sessionOpen_ = true;
    OnConnected();
}

void FtpConnection::OnConnected() {
    static constexpr int32_t kStartStep[9] = {0, 3, 3, 7, 3, 6, 8, 9, 10};
    step_ = kStartStep[std::clamp(firewallType_, 0, 8)];
    status_ = FTP_CONNECTED;  // directly: the status bar keeps its text during the login
    ArmDeadline();            // the banner is awaited like any reply
}

void FtpConnection::OnControlConnectFailed(const std::string& reason) {
    ORV_FTP_ENTRY();
    connecting_ = false;
    retryAt_ = 0;
    connectRetries_ = 0;
    transport_.CloseControl();
    events_.OnConnectFailed(reason);
}

void FtpConnection::CloseSession(const std::string& why) {
    ORV_FTP_ENTRY();
    std::unique_ptr<TransferDoneRecord> record;
    const RemoteFolder* current = CurrentTransfer();
    if ((current || !failed_.empty()) && !(current && current->openAfterDownload)) {
        record = std::make_unique<TransferDoneRecord>();
        record->siteItem = siteItem_;
        record->folders = std::move(failed_);
        failed_.clear();
        // The running record, and every later one with work left (the folders of a walk not
        // listed yet among them): nothing that was not done goes unreported.
        for (size_t i = currentTransfer_; current && i < transferList_.size(); ++i) {
            const RemoteFolder& r = transferList_[i];
            if (i != currentTransfer_ && (!HasWorkLeft(r) || r.openAfterDownload)) continue;
            RemoteFolder left = CopyRemoteFolder(r);
            if (!why.empty()) {
                left.reportCode = 0;
                left.reportText = why;
            }
            record->folders.push_back(std::move(left));
        }
        record->current = 0;
    }
    Log("Disconnect: " + hostText_ + "\r\n");
    EndOperation(false);
    SetStatus(FTP_DISCONNECTED);
    transport_.CloseControl();
    assembler_.Reset();
    sessionOpen_ = false;
    connecting_ = false;
    retryAt_ = 0;
    replyDeadline_ = 0;
    pendingFailure_ = PendingFailure::None;
    events_.OnDisconnected();
    if (siteItem_) events_.OnSiteClosed(siteItem_);
    if (record) events_.OnTransferDone(std::move(record));
}

void FtpConnection::OnControlClosed() {
    ORV_FTP_ENTRY();
    transport_.CloseControl();
    if (connecting_) {
        OnControlConnectFailed("connection closed");
        return;
    }
    // An operation that was waiting for its reply has failed.
    if (status_ != FTP_DISCONNECTED && status_ != FTP_READY && status_ != FTP_CONNECTED)
        Log("Fail FTP Command: " + lastCommand_ + " (connection closed)\r\n");
    if (status_ != FTP_DISCONNECTED || sessionOpen_) CloseSession("the server closed the connection");
}

int FtpConnection::Stop() {
    ORV_FTP_ENTRY();
    if (status_ == FTP_DISCONNECTED) {
        if (connecting_ || retryAt_) OnControlConnectFailed("cancelled");
        return 1;
    }
    if (folderKnown_) {
        if (status_ == FTP_READY) return 0;
        cancelled_ = 1;
        return 1;
    }
    SendCommand("QUIT");
    if (status_ != FTP_DISCONNECTED) CloseSession();
    return 1;
}

void FtpConnection::EndOperation(bool ready) {
    if (ready) {
        SetStatus(FTP_READY);
        lastActivityMs_ = transport_.NowMs();
    }
    progress_.reset();  // closes the window
    CloseListSockets();
    transferList_.clear();
    currentTransfer_ = kNoTransfer;
    failed_.clear();
    openingLink_ = false;
    connectRetries_ = 0;
    step_ = 0;
    cancelled_ = 0;
    listRun_ = false;
    listAborted_ = false;
    listEnding_ = nullptr;
}

void FtpConnection::CloseListSockets() {
    listSocket_.reset();
    listFinalSeen_ = false;
    listFailure_.clear();
    dataSinceArm_ = 0;
    listening_ = false;
    listenPort_ = 0;
    transport_.CloseData();
}

// ---------------------------------------------------------------------------------------------
// Receiving and dispatching

void FtpConnection::OnControlBytes(const char* data, size_t length) {
    ORV_FTP_ENTRY();
    const size_t before = assembler_.Count();
    if (!assembler_.Feed(data, length)) {
        Log("Fail FTP Command: reply too long\r\n");
        pendingFailure_ = PendingFailure::ProtocolError;
        return;
    }
    // The time-out measures silence of whole replies: bytes of a reply that is not complete
    // yet do not hold it off (a server sending a byte at a time ends at the set time).
    if (replyDeadline_ && assembler_.Count() > before) ArmDeadline();
    // Every reply that is complete now is handled now: a "150" and its "226" often come in one
    // read, and the second must not wait for the next periodic pass (a folder of small files
    // would spend a tick on each). Bounded by what is queued at this point.
    for (size_t n = std::max<size_t>(assembler_.Count(), 1); n > 0; --n) {
        DispatchReply();
        if (!assembler_.HasReply() || status_ == FTP_DISCONNECTED || pendingFailure_ != PendingFailure::None) break;
    }
}

void FtpConnection::OnDataConnected() {
    ORV_FTP_ENTRY();
    if (!listSocket_ && dataReceiver_.connected) dataReceiver_.connected();
}

void FtpConnection::OnDataWritable() {
    ORV_FTP_ENTRY();
    if (!listSocket_ && dataReceiver_.writable) dataReceiver_.writable();
}

void FtpConnection::OnDataBytes(const char* data, size_t length) {
    ORV_FTP_ENTRY();
    if (!listSocket_ && dataReceiver_.bytes) return dataReceiver_.bytes(data, length);
    if (!listSocket_ || listSocket_->IsClosed() || listSocket_->IsRefused()) return;
    // The listing makes progress in blocks: a trickle of bytes does not hold off the time-out.
    dataSinceArm_ += length;
    if (replyDeadline_ && dataSinceArm_ >= kDataProgressBytes) {
        dataSinceArm_ = 0;
        ArmDeadline();
    }
    if (!listSocket_->Append(data, length)) {
        // Nothing more is read; the server's reply to the broken transfer ends the operation.
        transport_.CloseData();
        ListDataEnded("LIST (listing too large)");
    }
}

void FtpConnection::OnDataClosed() {
    ORV_FTP_ENTRY();
    if (!listSocket_ && dataReceiver_.ended) return dataReceiver_.ended({});
    if (!listSocket_ || listSocket_->IsClosed() || listSocket_->IsRefused()) return;
    listSocket_->SetClosed();
    ListDataEnded({});
}

void FtpConnection::OnDataFailed(const std::string& reason) {
    ORV_FTP_ENTRY();
    transport_.CloseData();
    if (!listSocket_ && dataReceiver_.ended) return dataReceiver_.ended("data connection " + reason);
    if (!listSocket_ || listSocket_->IsClosed() || listSocket_->IsRefused()) return;
    listSocket_->SetClosed();
    ListDataEnded("LIST (data connection " + reason + ")");
}

// The data side of a listing is over, cleanly (`failure` empty) or not. The listing completes
// or fails now when the final reply is already in, else when it comes.
void FtpConnection::ListDataEnded(const std::string& failure) {
    if (!listRun_ || listStage_ != 2) return;
    if (!failure.empty() && listFailure_.empty()) listFailure_ = failure;
    if (replyDeadline_) ArmDeadline();  // the final reply is awaited from now
    if (!listFinalSeen_) return;
    if (!listFailure_.empty()) return ListingFailed(0, listFailure_);
    CompleteListing();
}

int FtpConnection::GetReply(std::string& text) {
    text.clear();
    if (!assembler_.HasReply()) return 0;
    const std::string reply = assembler_.TakeFront();
    std::string codeText;
    const int code = SplitReply(reply, codeText, text);
    if (code == 0) return 0;
    if (!suppressReplyNotify_)
        events_.OnReply(codeText + ";" + siteName_, text);
    else
        suppressReplyNotify_ = 0;
    return code;
}

void FtpConnection::PushBackReply(const std::string& text, int code) {
    suppressReplyNotify_ = 1;
    assembler_.PushFront(std::to_string(code) + " " + text);
}

void FtpConnection::DispatchReply() {
    ORV_FTP_ENTRY();
    const int32_t statusBefore = status_;
    std::string text;
    const int code = GetReply(text);
    RemoteFolder* current = CurrentTransfer();
    if (current) {
        current->reportCode = code;
        current->lastStep = step_;
        current->lastStatus = statusBefore;
    }
    if (code == 421) {
        const bool idle = (!current && failed_.empty()) || (current && current->openAfterDownload);
        if (idle && settings_.keepAlive) {
            const uint32_t site = siteItem_;
            const std::string folder = currentFolder_;
            const std::string host = hostText_;
            CloseSession();
            Log("Keep alive: " + host + "\r\n");
            events_.OnTreePath(site, folder);
        } else {
            CloseSession({});  // the 421 is the reason
        }
        return;
    }
    if (listRun_) {
        if (code) OnListingReply(text, code);
        return;
    }
    switch (status_) {
    case FTP_CONNECTED:
        if (code) OnLoginReply(code);
        return;
    case FTP_LISTING: OnListReply(text, code); return;
    case FTP_REST_PROBE:
        if (code) OnRestProbeReply(code);
        return;
    case FTP_MKD_TARGET:
        if (code && step_ == 0) {
            if (code != 257 && current) current->result = TR_MKD_FAILED;
            if (runTransferQueue_) runTransferQueue_(*this);
        }
        return;
    case FTP_LIST_TRANSFER_FOLDER:
    case FTP_LIST_SEARCH_FOLDER:
    case FTP_DOWNLOAD_FILE:
    case FTP_UPLOAD_FILE:
        if (handlers_[status_]) handlers_[status_](*this, code, text);
        return;
    case FTP_RENAME_FILE:
    case FTP_MOVE_ITEMS:
    case FTP_DELETE_ITEMS:
    case FTP_MAKE_FOLDER:
    case FTP_CWD_SOURCE:
    case FTP_CWD_TARGET:
    case FTP_QUOTE:
    case FTP_REMOVE_FOLDER:
    case FTP_RENAME_FOLDER:
        if (code && handlers_[status_]) handlers_[status_](*this, code, text);
        return;
    default: return;  // no operation: the reply is dropped
    }
}

void FtpConnection::Tick() {
    ORV_FTP_ENTRY();
    const int64_t now = transport_.NowMs();
    if (retryAt_ && now >= retryAt_) {
        retryAt_ = 0;
        std::string error;
        if (!transport_.ConnectControl(connectHost_, connectPort_, error)) {
            OnControlConnectFailed(error);
            return;
        }
        connecting_ = true;
        connectDeadline_ = now + int64_t(settings_.timeoutSeconds) * 1000;
    }
    if (connecting_ && now >= connectDeadline_) {
        transport_.CloseControl();
        connecting_ = false;
        if (++connectRetries_ > settings_.connectRetryLimit) {
            connectRetries_ = 0;
            events_.OnConnectFailed("Connection timed out");
        } else {
            // A short pause: the timeout's number taken as milliseconds (the failed attempt already waited).
            retryAt_ = now + settings_.timeoutSeconds;
        }
        return;
    }
    if (ListingOverTime(now)) {
        // Stop reading and wait (the time-out) for the server's reply to the broken transfer.
        transport_.CloseData();
        listSocket_->SetClosed();
        ListDataEnded("LIST (the listing took longer than " + std::to_string(settings_.maxListingSeconds) +
                      " seconds)");
        ArmDeadline();
        return;
    }
    if (status_ != FTP_DISCONNECTED && status_ != FTP_READY && replyDeadline_ && now >= replyDeadline_) {
        HandleTimeout();
        return;
    }
    if (status_ != FTP_DISCONNECTED) DispatchReply();
}

bool FtpConnection::ListingOverTime(int64_t now) const {
    return settings_.maxListingSeconds > 0 && listRun_ && listStage_ == 2 && listSocket_ && !listSocket_->IsClosed() &&
           now - listStartMs_ >= int64_t(settings_.maxListingSeconds) * 1000;
}

void FtpConnection::HandleTimeout() {
    replyDeadline_ = 0;
    if (listRun_ && listStage_ == 2 && listSocket_ && !listSocket_->IsClosed()) {
        if (listFinalSeen_) {
            // The 226 came, the data connection never closed.
            ListingFailed(0, "LIST (data connection did not close)");
            return;
        }
        // The listing stalled: stop reading and wait (once more the time-out) for the server's
        // reply to the broken transfer.
        transport_.CloseData();
        listSocket_->SetClosed();
        ListDataEnded("LIST (data connection timed out)");
        ArmDeadline();
        return;
    }
    if (!listRun_ && (status_ == FTP_DOWNLOAD_FILE || status_ == FTP_UPLOAD_FILE) && dataReceiver_.timedOut &&
        dataReceiver_.timedOut())
        return;
    if (status_ == FTP_CONNECTED) {
        LoginFail();
        return;
    }
    Log("Fail FTP Command: " + lastCommand_ + " (no reply)\r\n");
    CloseSession("no reply from the server");
}

// ---------------------------------------------------------------------------------------------
// Login (status 1) and the REST probe (status 11)

void FtpConnection::LoginFail() {
    Log("Fail Connect: " + hostText_ + "\r\n");
    Disconnect();
}

void FtpConnection::LoggedIn() {
    // A typed password is handed to the site only when its Save box was ticked: storing a secret
    // the user chose not to keep would be wrong.
    if (login_->sitePasswordTyped) {
        if (login_->sitePasswordSave) events_.OnSetSitePassword(siteItem_, password_);
        login_->sitePasswordTyped = 0;
    }
    if (login_->firewallPasswordTyped) {
        if (login_->firewallPasswordSave) events_.OnSetSiteFirewallPassword(siteItem_, firewallPassword_);
        login_->firewallPasswordTyped = 0;
    }
    SendRestProbe();
}

void FtpConnection::NeedPasswords(std::vector<FtpPasswordMode> modes, bool evenWhenSet, std::function<void()> then) {
    passwordsToAsk_.clear();
    for (FtpPasswordMode mode : modes) {
        const std::string& known = mode == FtpPasswordMode::Site ? password_ : firewallPassword_;
        if (known.empty() || (evenWhenSet && mode == FtpPasswordMode::Site)) passwordsToAsk_.push_back(mode);
    }
    afterPasswords_ = std::move(then);
    AskNextPassword();
}

void FtpConnection::AskNextPassword() {
    if (passwordsToAsk_.empty()) {
        auto then = std::move(afterPasswords_);
        afterPasswords_ = nullptr;
        if (then) then();
        return;
    }
    FtpPasswordQuestion question;
    question.id = ++questionId_;
    question.mode = passwordsToAsk_.front();
    const bool site = question.mode == FtpPasswordMode::Site;
    question.user = site ? userName_ : firewallUser_;
    question.saveDefault = (site ? login_->sitePasswordSave : login_->firewallPasswordSave) != 0;
    // The user may take any time to answer: no reply is due meanwhile.
    replyDeadline_ = 0;
    questionOpen_ = true;
    if (!events_.AskPassword(question)) AskThroughNotifier(question);
}

// The program's notifier asks when the events do not: a masked field without the Save box (the
// remembered Save state is kept). The answer comes on the notifier's thread and is posted back.
void FtpConnection::AskThroughNotifier(const FtpPasswordQuestion& question) {
    const bool site = question.mode == FtpPasswordMode::Site;
    std::string prompt = LoadResourceText(site ? IDS_FTP_PASSWORD_PROMPT : IDS_FTP_FIREWALL_PASSWORD_PROMPT);
    if (const size_t at = prompt.find("%s"); at != std::string::npos) prompt.replace(at, 2, question.user);
    Poster post = poster_ ? poster_ : Poster([this](std::function<void(FtpConnection&)> request) { request(*this); });
    GetNotifier().AskAsync(
        Question::Password(std::move(prompt), LoadResourceText(IDS_FTP_PASSWORD_CAPTION)),
        [post = std::move(post), id = question.id, save = question.saveDefault](Answer a) {
            std::optional<FtpPasswordAnswer> answer;
            if (a.button == NoticeAnswer::Ok && a.secret) answer = FtpPasswordAnswer{std::move(*a.secret), save};
            post([id, answer = std::move(answer)](FtpConnection& c) { c.AnswerPassword(id, answer); });
        });
}

void FtpConnection::AnswerPassword(uint64_t id, std::optional<FtpPasswordAnswer> answer) {
    ORV_FTP_ENTRY();
    if (!questionOpen_ || id != questionId_ || status_ != FTP_CONNECTED || passwordsToAsk_.empty()) return;
    questionOpen_ = false;
    if (!answer) {
        passwordsToAsk_.clear();
        afterPasswords_ = nullptr;
        LoginFail();
        return;
    }
    const FtpPasswordMode mode = passwordsToAsk_.front();
    passwordsToAsk_.erase(passwordsToAsk_.begin());
    if (mode == FtpPasswordMode::Site) {
        login_->sitePasswordSave = answer->save ? 1 : 0;
        password_ = std::move(answer->password);
        login_->sitePasswordTyped = 1;
        if (answer->save) events_.OnSetSitePassword(siteItem_, password_);
    } else {
        login_->firewallPasswordSave = answer->save ? 1 : 0;
        firewallPassword_ = std::move(answer->password);
        login_->firewallPasswordTyped = 1;
        if (answer->save) events_.OnSetSiteFirewallPassword(siteItem_, firewallPassword_);
    }
    AskNextPassword();
}

void FtpConnection::OnLoginReply(int code) {
    const int32_t t = firewallType_;
    const bool ok230 = code == 230 || code == 202;
    const auto send = [this](int32_t step, const std::string& command, const std::string& argument) {
        step_ = step;
        if (command == "USER") {
            lastUser_ = argument;
            userStep_ = step;
        }
        SendCommand(command, argument);
    };
    switch (step_) {
    case 0: {
        const bool ok = t == FW_SITE_HOSTNAME ? (code >= 300 && code <= 399)
                        : t == FW_PROXY_OPEN  ? (code >= 200 && code <= 399)
                                              : code == 220;
        if (!ok) return LoginFail();
        return send(1, "USER", userName_);
    }
    case 1:
        if (ok230) return t == FW_USER_REMOTEID_AT_HOST_FIREID ? LoginFail() : LoggedIn();
        if (code == 331)
            return NeedPasswords({FtpPasswordMode::Site}, false, [this, send] { send(2, "PASS", password_); });
        if (code == 332) return send(2, "PASS", password_);
        return LoginFail();
    case 2:
        if (ok230) return LoggedIn();
        if (code == 332) {
            acctSent_ = true;
            return send(3, "ACCT", account_);
        }
        if (code == 530) {
            // A refused password ends that attempt (RFC 959): the login starts again at USER,
            // whose 331 then takes the newly typed password.
            return NeedPasswords({FtpPasswordMode::Site}, true, [this, send] { send(userStep_, "USER", lastUser_); });
        }
        return LoginFail();
    case 3:
        if (acctSent_) {
            // The answer to ACCT: the login is complete or it failed.
            acctSent_ = false;
            return ok230 ? LoggedIn() : LoginFail();
        }
        if (code == 220) return send(4, "USER", firewallUser_);
        return LoginFail();
    case 4:
        if (ok230) {
            if (t == FW_SITE_HOSTNAME) return send(1, "SITE", hostText_);
            if (t == FW_USER_AFTER_LOGON) return send(1, "USER", userName_ + "@" + hostText_);
            if (t == FW_TRANSPARENT || t == FW_USER_FIREID_AT_HOST) return send(1, "USER", userName_);
            return LoginFail();
        }
        if (code == 331)
            return NeedPasswords({FtpPasswordMode::Firewall}, false,
                                 [this, send] { send(5, "PASS", firewallPassword_); });
        if (code == 332) return send(5, "PASS", firewallPassword_);
        return LoginFail();
    case 5:
        if (code >= 200 && code <= 299) {
            if (t == FW_SITE_HOSTNAME) return send(0, "SITE", hostText_);
            if (t == FW_USER_AFTER_LOGON) return send(1, "USER", userName_ + "@" + hostText_);
            if (t == FW_TRANSPARENT || t == FW_USER_FIREID_AT_HOST) return send(1, "USER", userName_);
        }
        return LoginFail();
    case 6:
        if (code == 220) return send(1, "USER", userName_ + "@" + hostText_);
        return LoginFail();
    case 7:
        if (code == 220) return send(0, "Open", hostText_);
        return LoginFail();
    case 8:
        if (code == 220) return send(4, "USER", firewallUser_ + "@" + hostText_);
        return LoginFail();
    case 9:
        if (code == 220) return send(1, "USER", userName_ + "@" + hostText_ + " " + firewallUser_);
        return LoginFail();
    case 10:
        if (code == 220) return send(11, "USER", userName_ + "@" + firewallUser_ + "@" + hostText_);
        return LoginFail();
    case 11:
        if (ok230) return SendRestProbe();
        if (code == 331)
            return NeedPasswords({FtpPasswordMode::Site, FtpPasswordMode::Firewall}, false,
                                 [this, send] { send(2, "PASS", password_ + "@" + firewallPassword_); });
        if (code == 332) return send(2, "PASS", password_ + "@" + firewallPassword_);
        return LoginFail();
    default: return LoginFail();
    }
}

// The probe runs in binary mode: servers refuse REST while the type is ASCII (a resumed text
// transfer has no byte offset), which would turn resuming off for every connection.
void FtpConnection::SendRestProbe() {
    if (!SendCommand("TYPE", "I")) return;
    SetStatus(FTP_REST_PROBE);
}

void FtpConnection::OnRestProbeReply(int code) {
    if (code < 200) return;
    const bool refused = code == 500 || code == 501 || code == 502 || code == 504;
    if (step_ == 0) {
        // Whatever the answer to TYPE I, REST itself decides.
        step_ = 1;
        SendCommand("REST 100");
        return;
    }
    if (step_ == 1 && code == 350) {
        step_ = 2;
        SendCommand("REST 0");
        return;
    }
    if (code == 350 && step_ == 2) return Ready();
    if (refused) {
        // At the second step as well: a server that takes "REST 100" but not "REST 0" cannot
        // resume reliably either.
        restSupported_ = 0;
        return Ready();
    }
    Log("Fail FTP Command: REST\r\n");
    EndOperation(true);
}

void FtpConnection::Ready() {
    events_.PlayConnectSound();
    Log("FTP: Connected: " + hostText_ + "\r\n");
    events_.OnConnectionReady(hostText_);
    SetStatus(FTP_LISTING);
    if (currentFolder_.empty()) {
        step_ = 2;
        cwdSent_.clear();
        SendCommand("PWD");
    } else {
        step_ = 1;
        cwdSent_ = currentFolder_;
        SendCommand("CWD", AppendCharIfMissing(currentFolder_, '/'));
    }
}

// ---------------------------------------------------------------------------------------------
// Listing (status 3)

bool FtpConnection::ListFolder(const std::string& folder) {
    ORV_FTP_ENTRY();
    if (status_ != FTP_READY) return false;
    if (HasLineBreakOrNul(folder)) return RefuseUnsendableFolder(folder);
    SetStatus(FTP_LISTING);
    if (folder.empty()) {
        step_ = 2;
        cwdSent_.clear();
        return SendCommand("PWD");
    }
    step_ = 1;
    cwdSent_ = folder;
    return SendCommand("CWD", AppendCharIfMissing(folder, '/'));
}

bool FtpConnection::OpenLink(const std::string& path) {
    ORV_FTP_ENTRY();
    if (status_ != FTP_READY || path.empty()) return false;
    if (HasLineBreakOrNul(path)) return RefuseUnsendableFolder(path);
    SetStatus(FTP_LISTING);
    openingLink_ = true;
    linkPath_ = path;
    step_ = 1;
    cwdSent_ = path;
    return SendCommand("CWD", AppendCharIfMissing(path, '/'));
}

bool FtpConnection::RefuseUnsendableFolder(const std::string& folder) {
    Log("Fail FTP Command: CWD (line break in argument refused)\r\n");
    // No command can name the folder: said where the user asked for it, not only in the log.
    std::string notice = LoadResourceText(kIdsFolderNameUnsendable);
    if (const size_t at = notice.find("%1"); at != std::string::npos) notice.replace(at, 2, NameForDisplay(folder));
    GetNotifier().Show(NoticeKind::Warning, notice);
    return false;
}

void FtpConnection::ListFail(const std::string& text) {
    Log("Fail FTP Command: " + text + "\r\n");
    // The folder asked for (or the one the server is in) and the server's word on it: a folder
    // the user may not read is said to be so, never shown as an empty list.
    const std::string folder = cwdSent_.empty() ? currentFolder_ : cwdSent_;
    std::string notice = LoadResourceText(kIdsFolderNotListed);
    if (const size_t at = notice.find("%1"); at != std::string::npos) notice.replace(at, 2, NameForDisplay(folder));
    if (const size_t at = notice.find("%2"); at != std::string::npos) notice.replace(at, 2, NameForDisplay(text));
    EndOperation(true);
    GetNotifier().Show(NoticeKind::Warning, notice);
}

void FtpConnection::OnListReply(const std::string& text, int code) {
    if (code == 0) return;
    switch (step_) {
    case 1:
        if (code != 250 && openingLink_ && code >= 500) {
            // The link does not lead to a folder: the caller opens it as a file.
            const std::string path = linkPath_;
            EndOperation(true);
            events_.OnLinkIsFile(siteItem_, path);
            return;
        }
        openingLink_ = false;
        if (code != 250) return ListFail(text);
        step_ = 2;
        SendCommand("PWD");
        return;
    case 2:
        if (code != 257) return ListFail(text);
        currentFolder_ = ParsePwdReply(text);
        // A PWD answer without a quoted name: the absolute folder that was entered is the one
        // listed (an empty name would stand for the server's root). So with a name no command
        // could carry (a line break in it, the folder reached through a link).
        if ((currentFolder_.empty() || HasLineBreakOrNul(currentFolder_)) && !cwdSent_.empty() && cwdSent_[0] == '/' &&
            !HasLineBreakOrNul(cwdSent_)) {
            currentFolder_ = cwdSent_;
            while (currentFolder_.size() > 1 && currentFolder_.back() == '/') currentFolder_.pop_back();
        }
        folderKnown_ = 1;
        step_ = 3;
        RunListing("TYPE", {}, [this](ListingOutcome outcome) {
            if (outcome.complete) return FinishListing(std::move(outcome.items));
            ListFail(outcome.failure);
        });
        return;
    default: return;
    }
}

// ---------------------------------------------------------------------------------------------
// The listing over a data connection, shared by the folder view's listing, the upload's look at
// its target folder and the folder walks of transfers and searches.

void FtpConnection::RunListing(const std::string& typeCommand, const std::string& listArgument, ListingEnding ending) {
    ORV_FTP_ENTRY();
    CloseListSockets();
    listRun_ = true;
    listAborted_ = false;
    listStage_ = 0;
    listArgument_ = listArgument;
    listEnding_ = std::move(ending);
    SendCommand(typeCommand, "A");
}

void FtpConnection::AbortListing() {
    ORV_FTP_ENTRY();
    if (!listRun_) return;
    listAborted_ = true;
    if (listStage_ != 2 || !listSocket_) return;  // the answer to the command that is out ends it
    if (!listSocket_->IsClosed()) {
        transport_.AbortData();
        listSocket_->SetClosed();
    }
    if (listFailure_.empty()) listFailure_ = "LIST (cancelled)";
    if (listFinalSeen_) return ListingFailed(0, listFailure_);
    ArmDeadline();  // the server's answer to the broken transfer is awaited
}

void FtpConnection::OnListingReply(const std::string& text, int code) {
    if (code < 200) return;  // 1xx: the transfer runs
    if (listAborted_ && listStage_ != 2) return ListingFailed(code, "LIST (cancelled)");
    switch (listStage_) {
    case 0: {
        if (code != 200) return ListingFailed(code, text);
        if (passive_) {
            listStage_ = 1;
            SendCommand("PASV");
            return;
        }
        const std::string local = transport_.ControlLocalAddress();
        const int port = local.empty() ? -1 : transport_.ListenData();
        if (port <= 0) return ListingFailed(0, "PORT (cannot listen)");
        listening_ = true;
        listenPort_ = port;
        listStage_ = 1;
        SendCommand("PORT", MakePortArgument(local, port));
        return;
    }
    case 1: {
        if (code != (passive_ ? 227 : 200)) return ListingFailed(code, text);
        std::string host;
        int port = 0;
        if (passive_ && !ParsePasvReply(text, host, port)) return ListingFailed(0, "PASV " + text);
        StartListSocket();
        listStage_ = 2;
        if (!SendCommand("LIST", listArgument_)) return;
        // The data connection goes to the control connection's peer; the address in the reply
        // is not trusted (it could point the client at any host). When it cannot be made, the
        // answer to LIST is still awaited before the listing ends.
        if (passive_ && !transport_.ConnectData(port)) {
            listSocket_->SetClosed();
            listFailure_ = "PASV (cannot connect)";
        }
        return;
    }
    default:
        // Complete only with both the clean end of the data and the final 226 or 250; any other
        // final reply fails the listing, whatever data came.
        if (code == 226 || code == 250) {
            listFinalSeen_ = true;
            if (!listFailure_.empty()) return ListingFailed(0, listFailure_);
            // A server that could not read the folder may still end the transfer as done (with
            // no data): its words say so, and the folder is not shown or fetched as empty.
            if (SaysListingRefused(text)) return ListingFailed(code, text);
            if (listSocket_ && listSocket_->IsClosed()) return CompleteListing();
            return;  // the data connection's close is awaited
        }
        // A failure of our own side (too large, timed out, reset) says more than the reply.
        return ListingFailed(listFailure_.empty() ? code : 0, listFailure_.empty() ? text : listFailure_);
    }
}

void FtpConnection::CompleteListing() {
    ListingOutcome outcome;
    outcome.stage = 2;
    outcome.complete = true;
    listSocket_->ParseListing();
    listFormat_ = listSocket_->ListFormat();
    outcome.items = listSocket_->TakeItems();
    outcome.nulNames = listSocket_->TakeNulNames();
    EndListing(std::move(outcome));
}

void FtpConnection::ListingFailed(int code, const std::string& failure) {
    ListingOutcome outcome;
    outcome.stage = listStage_;
    outcome.code = code;
    outcome.failure = failure;
    EndListing(std::move(outcome));
}

void FtpConnection::EndListing(ListingOutcome outcome) {
    ListingEnding ending = std::move(listEnding_);
    listEnding_ = nullptr;
    listRun_ = false;
    listAborted_ = false;
    CloseListSockets();
    if (ending) ending(std::move(outcome));
}

void FtpConnection::StartListSocket() {
    listSocket_ = std::make_unique<FtpDataSocket>(
        listFormat_, wallClock_ ? ListClock::At(wallClock_()) : ListClock::Now(), settings_.maxListingBytes);
    listFinalSeen_ = false;
    listFailure_.clear();
    dataSinceArm_ = 0;
    listStartMs_ = transport_.NowMs();
}

void FtpConnection::FinishListing(RemoteItemList items) {
    EndOperation(true);
    FilterItems(items);
    auto record = std::make_unique<ListingRecord>();
    record->remotePath = currentFolder_;
    record->siteItem = siteItem_;
    events_.OnTreeNotify(std::move(items), std::move(record));
}

void FtpConnection::SetFilter(const std::string& namePattern, const std::string& include, const std::string& exclude,
                              int64_t dateFrom, int64_t dateTo) {
    namePattern_ = ToLowerAscii(namePattern);
    includePatterns_ = include.empty() ? nullptr : std::make_unique<PatternList>(SplitFilterText(include));
    excludePatterns_ = exclude.empty() ? nullptr : std::make_unique<PatternList>(SplitFilterText(exclude));
    dateFrom_ = dateFrom;
    dateTo_ = dateTo;
}

void FtpConnection::FilterItems(RemoteItemList& items) const {
    // Each pass keeps the entries `reject` does not remove, in order.
    const auto removeIf = [&items](auto&& reject) {
        size_t kept = 0, i = 0;
        for (; i < items.size(); ++i) {
            const int verdict = reject(items[i]);  // 1 remove, 0 keep, -1 stop the pass
            if (verdict < 0) break;
            if (verdict == 0) {
                if (kept != i) items[kept] = std::move(items[i]);
                ++kept;
            }
        }
        for (; i < items.size(); ++i, ++kept)
            if (kept != i) items[kept] = std::move(items[i]);
        items.resize(kept);
    };
    if (includePatterns_ || excludePatterns_) {
        // Folders and links (which may be folders) stay.
        removeIf([this](const RemoteItem& item) {
            return !item.isFolder && !item.isLink &&
                           !IsNameAccepted(ToLowerAscii(item.name), includePatterns_.get(), excludePatterns_.get())
                       ? 1
                       : 0;
        });
    }
    if (!namePattern_.empty()) {
        removeIf([this](const RemoteItem& item) {
            const int r = MatchWildcard(namePattern_, ToLowerAscii(item.name));
            return r == 0 ? 0 : r == 1 ? 1 : -1;
        });
    }
    if (dateFrom_ != 0 && dateTo_ != 0) {
        removeIf([this](const RemoteItem& item) {
            return item.modified != 0 && (item.modified < dateFrom_ || item.modified > dateTo_) ? 1 : 0;
        });
    }
}

bool FtpConnection::IsNameFiltered(const std::string& name, bool folder) const {
    if ((includePatterns_ || excludePatterns_) && !folder &&
        !IsNameAccepted(ToLowerAscii(name), includePatterns_.get(), excludePatterns_.get()))
        return true;
    return !namePattern_.empty() && MatchWildcard(namePattern_, ToLowerAscii(name)) != 0;
}

void FtpConnection::FilterSearchItems(RemoteItemList& items) const {
    RemoteItemList folders, files;
    for (RemoteItem& item : items) (item.isFolder && !item.isLink ? folders : files).push_back(std::move(item));
    FilterItems(files);
    // Each kind stays in listing order; the folders come first.
    items = std::move(folders);
    for (RemoteItem& item : files) items.push_back(std::move(item));
}

// ---------------------------------------------------------------------------------------------
// One-shot commands

void FtpConnection::SendQuote(const std::string& line) {
    ORV_FTP_ENTRY();
    SetStatus(FTP_QUOTE);
    SendCommand(line);
}

void FtpConnection::SendSiteChmod(const std::string& mode, const std::string& name) {
    ORV_FTP_ENTRY();
    SetStatus(FTP_QUOTE);
    SendCommand("SITE chmod", mode + " " + name);
}

void FtpConnection::SendHelp() {
    ORV_FTP_ENTRY();
    SetStatus(FTP_QUOTE);
    SendCommand("HELP");
}

void FtpConnection::CreateProgressWindow(int kind, bool hidden, bool noPause) {
    progress_ = events_.CreateProgressWindow(kind, hidden, noPause);
    if (progress_) progress_->SetRange(0, 100);
}

void FtpConnection::CancelFromProgress() {
    // The progress window has no answer to give to the cancel question; it is always 0.
    cancelAnswer_ = 0;
    Stop();
    cancelled_ = 1;
}

bool FtpConnection::ReportProgress(uint64_t bytes, int64_t total) {
    ORV_FTP_ENTRY();
    const int percent = ProgressPercent(bytes, currentFileSize_, total);
    // Stop/Pause breaks off the running transfer as the progress window's Cancel does.
    if (cancelled_) return false;
    if (!progress_) return true;
    progress_->SetPos(percent);
    if (!progress_->IsCancelled()) return true;
    CancelFromProgress();
    return false;
}

bool FtpConnection::CheckCancel() {
    ORV_FTP_ENTRY();
    if (cancelled_) return true;
    if (!progress_ || !progress_->IsCancelled()) return false;
    CancelFromProgress();
    return true;
}

void FtpConnection::SendNoop() {
    ORV_FTP_ENTRY();
    SendCommand("NOOP");
    lastActivityMs_ = transport_.NowMs();
}

}  // namespace orv::ftp
