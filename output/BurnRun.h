// One run of the Burn wizard's Status page: the disc tree from the selection, the medium check,
// the project handed to the kit, writing with progress and Cancel, then the optional verify.
// Everything here runs on the user-interface thread except the walk of the selection, which runs
// on a thread of the run's own (Cancel stops it); that thread's end and the kit's reports come
// back through the page's MessageSink.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/MessageSink.h"
#include "output/BurnSettings.h"
#include "output/DiscTree.h"
#include "output/IDiscKit.h"

namespace orv::output {

// The page's private messages.
inline constexpr MessageId kMsgBurnStartVerify = 0x0483;
inline constexpr MessageId kMsgBurnWriteDone = 0x4E35;     // wParam: failed
inline constexpr MessageId kMsgBurnVerifyReport = 0x4E36;  // wParam: failed, lParam: file or -1
inline constexpr MessageId kMsgBurnTreeBuilt = 0x4E37;

// Seconds between two questions to a drive whose medium is not ready, and how often it is asked
// again before the run gives up.
inline constexpr int kMediumWaitMs = 6000;
inline constexpr int kMediumWaitRetries = 7;

// What the run needs of its page.
class IBurnPage {
public:
    virtual ~IBurnPage() = default;
    virtual void AppendStatus(const std::string& line) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    // Thousandths done, or -1 for one step of activity.
    virtual void SetProgress(int permille) = 0;
    virtual bool AskRetryMedium() = 0;  // Yes/No
    virtual bool AskWriteAnyway() = 0;  // OK/Cancel, the space warning
    virtual void EnableCancel(bool enable) = 0;
    virtual void EnableBack(bool enable) = 0;
    virtual void CancelReadsClose() = 0;
    virtual void StartProgressTimer() = 0;  // OnProgressTick every 100 ms
    virtual void StopProgressTimer() = 0;
    virtual void StartMediumWait(int ms) = 0;  // OnMediumWaitTick once, ms later
    virtual void StopMediumWait() = 0;
    // The disc tree is complete (the page mirrors its folders).
    virtual void ShowDiscTree(const DiscFolder& root) {}
};

// Kit drive numbers of the writers, in the kit's order (each drive is selected to ask).
std::vector<int> WriterDrives(IDiscKit& kit);
// The kit drive for a position among the writers: that writer, else the first, else drive 0.
int ChooseKitDrive(IDiscKit& kit, int writerPosition);

class BurnRun {
public:
    BurnRun(IDiscKit& kit, const BurnSettings& settings, IBurnPage& page, MessageSink& sink)
        : kit_(kit), settings_(settings), page_(page), sink_(sink) {}
    ~BurnRun();

    // Builds the tree from the selection (off this thread; the run goes on when its message
    // comes) and goes on to the medium and the write.
    void Start(const std::vector<std::filesystem::path>& paths);
    void OnMediumWaitTick();
    void OnProgressTick();
    // A message the run posted to its page's sink.
    void OnMessage(const PostedMessage& message);
    // Cancel pressed: true when the wizard may close; while busy it stops the run instead.
    bool QueryCancel();

    bool Busy() const { return busy_; }
    bool BuildingTree() const { return building_; }
    const DiscFolder& Root() const { return root_; }
    uint64_t TotalBytes() const { return totalBytes_; }
    uint64_t FreeBytes() const { return free_; }

private:
    enum class Wait { None, Summary, Write };

    void Say(const std::string& line) { page_.AppendStatus(line); }
    void BeginMediumWait(Wait what);
    void CheckMedium();
    void MediumAnswered(bool ready);
    void ReadMediumInfo();
    void PrepareWriting();
    void ContinueWriting();
    void GiveUp();
    void AddFolderToProject(const DiscFolder& folder, const std::string& discPath);
    void CreateProjectFolderPath(const std::string& path);
    void ShowAddProgress();
    void ShowBurnerError(int code);
    // The kit's failure as the page says it.
    std::string KitErrorText(int code);
    void UpdateProgressText(int phase);
    void OnWriteDone(bool failed);
    void OnStartVerify();
    void OnVerifyReport(int file, bool failed);
    void EndWithBack();
    void OnTreeBuilt();
    void FlushTreeLines();
    void JoinTreeBuild();

    IDiscKit& kit_;
    const BurnSettings& settings_;
    IBurnPage& page_;
    MessageSink& sink_;

    bool busy_ = false;
    bool cancelled_ = false;
    DiscFolder root_;
    uint64_t totalBytes_ = 0;
    uint64_t capacity_ = 0;
    uint64_t free_ = 0;
    bool appendable_ = false;
    uint64_t handed_ = 0;
    uint64_t totalItems_ = 0;
    Wait wait_ = Wait::None;
    int retries_ = 0;

    // The walk of the selection: its thread, the tree it fills (its own until the message), the
    // status lines it met, and Cancel's stop.
    std::thread treeThread_;
    std::unique_ptr<DiscFolder> builtTree_;
    std::mutex treeLinesMutex_;
    std::vector<std::string> treeLines_;
    std::atomic<bool> stopTree_{false};
    bool building_ = false;
};

}  // namespace orv::output
