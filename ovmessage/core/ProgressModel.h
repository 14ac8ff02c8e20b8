// The progress window's state without a display: its two ranges, the position arithmetic, the
// running / cancelled / stopped states, the status line and the decisions on closing and on the
// session ending. The dialog shows what this model says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::ovmessage {

// Kinds of operation; each picks a status template and a warning on the session's end.
enum ProgressKind : int32_t {
    kKindCompress = 1,
    kKindExtract = 2,
    kKindTest = 3,
    kKindDownload = 9,
    kKindUpload = 10,
    kKindTransfer = 11,
};

// The private messages of the progress window.
enum ProgressMessage : uint32_t {
    WM_OV_PROGRESS_SET_POS = 0x56D9,
    WM_OV_PROGRESS_SET_TOTAL_RANGE = 0x56DA,
    WM_OV_PROGRESS_SET_FILE_RANGE = 0x56DB,
    WM_OV_PROGRESS_SET_STATUS = 0x56DC,
    WM_OV_PROGRESS_IS_CANCELLED = 0x56DD,
    WM_OV_PROGRESS_CLOSE = 0x56DE,
    WM_OV_PROGRESS_STOP = 0x56DF,
    WM_OV_PROGRESS_CANCEL_ANSWER = 0x56E0,  // sent by callers; not handled (answers 0)
};

// What the two bars and percentage texts show.
struct ProgressView {
    int32_t fileRange = 100, filePos = 0;  // the file bar (0..fileRange)
    int32_t totalRange = 100, totalPos = 0;
    int64_t filePercent = 0, totalPercent = 0;
    std::string status;
    bool cancelEnabled = true, pauseEnabled = true;
};

class ProgressModel {
public:
    ProgressModel(int32_t kind, std::string initialStatus);

    int32_t Kind() const { return kind_; }
    bool Cancelled() const { return cancelled_; }
    bool Stopped() const { return stopped_; }
    const ProgressView& View() const { return view_; }

    // InitProgress: both bars to 0, the ranges, the status "Please wait...". The percentage
    // texts and the last pair shown stay as they are.
    void Init(int32_t totalFirst, int32_t totalLast, int32_t fileLow, int32_t fileHigh);

    // The messages; each returns the window's answer. `changed` tells whether the view changed.
    int SetPos(int32_t pos, int32_t fileNumber, bool* changed = nullptr);
    int SetTotalRange(int32_t first, int32_t last);
    int SetFileRange(int32_t low, int32_t high);
    int SetStatus(std::string_view text, int32_t fileNumber, bool* changed = nullptr);
    int IsCancelled() const { return cancelled_ ? 1 : 0; }
    int Stop();

    // Cancel (also Escape and Enter) and Pause; false when they do nothing (stopped).
    bool Cancel();
    bool Pause();
    // The close box: true when the user is to be asked whether to cancel.
    bool CloseAsks() const { return !cancelled_ && !stopped_; }

    // The session is about to end. Returns the text id of a warning to show, with the end
    // refused, or 0 when the session may end.
    unsigned QueryEndSession() const;
    // The session really ends: the operation is cancelled.
    void EndSession() { Cancel(); }

    // The status line for a file number (0 or less: the bare text).
    std::string ComposeStatus(std::string_view text, int32_t fileNumber) const;

private:
    // Sets the status line unless it equals the current one but for letter case.
    bool SetStatusLine(std::string text);
    void UpdateBarRanges();

    int32_t kind_;
    int32_t totalFirst_ = 0, totalLast_ = 1;
    int32_t fileLow_ = 0, fileHigh_ = 1;
    int32_t lastFile_ = -1, lastPos_ = -1;
    bool cancelled_ = false, stopped_ = false;
    ProgressView view_;
};

}  // namespace orv::ovmessage
