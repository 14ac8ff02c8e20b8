/*
 * Takes one burn from the selection to a written disc as a chain of short steps on the
 * user-interface thread, each ending in a timer, a posted message or a question to the user. The
 * tree walk leads to a first medium wait for the space summary, a second wait leads to the filled
 * project and the write, and a good write may lead to the verify. The flags busy_, building_,
 * wait_ and cancelled_ say which step is open, so a tick, message or Cancel is read against them.
 * Work off this thread reports through the sink and, for the walk, a locked list of lines.
 */
#include "output/BurnRun.h"

#include "common/ByteSizeText.h"
#include "common/ResourceText.h"
#include "output/BurnTexts.h"

namespace orv::output {

// Asking moves the kit's selection, which is left on the last drive asked, so a caller must select
// the drive it wants afterwards.
std::vector<int> WriterDrives(IDiscKit& kit) {
    std::vector<int> writers;
    const int count = kit.DriveCount();
    for (int d = 0; d < count; ++d) {
        kit.SelectDrive(d);
        if (kit.IsWriter()) writers.push_back(d);
    }
    return writers;
}

// With writers on kit drives 1 and 3, position 1 gives drive 3, while position 5 or -1 gives drive
// 1. The closing selection also undoes the moves made by WriterDrives.
int ChooseKitDrive(IDiscKit& kit, int writerPosition) {
    const std::vector<int> writers = WriterDrives(kit);
    int choice = 0;
    if (writerPosition >= 0 && static_cast<size_t>(writerPosition) < writers.size())
        choice = writers[static_cast<size_t>(writerPosition)];
    else if (!writers.empty())
        choice = writers.front();
    kit.SelectDrive(choice);
    return choice;
}

// The walk uses this object and the tree it owns, so it must have ended before the members go. The
// stop flag is set first to keep the join short.
BurnRun::~BurnRun() {
    stopTree_ = true;
    JoinTreeBuild();
}

void BurnRun::JoinTreeBuild() {
    if (treeThread_.joinable()) treeThread_.join();
}

void BurnRun::Start(const std::vector<std::filesystem::path>& paths) {
    // An earlier walk must be joined before its tree is replaced and before treeThread_ is
    // assigned, since assigning over a joinable std::thread ends the program. The stop flag is
    // reset only after that, so the old walk still sees its stop.
    JoinTreeBuild();
    busy_ = true;
    cancelled_ = false;
    building_ = true;
    stopTree_ = false;
    // Cancel stops the walk of a large selection.
    page_.EnableCancel(true);
    page_.EnableBack(false);
    Say(LoadResourceText(kTxtProcessing));
    // Pressing "Burn" again after going back builds the same tree anew.
    root_.Clear();
    builtTree_ = std::make_unique<DiscFolder>();
    page_.StartProgressTimer();
    // The paths and the folder are copied, so the walk does not depend on the caller's list or on
    // later changes of the settings. The tree is lent as a plain pointer: builtTree_ must stay
    // untouched until the join.
    treeThread_ = std::thread([this, paths, folder = settings_.discFolder, tree = builtTree_.get()] {
        DiscFolder* target = EnsureDiscFolder(*tree, folder);
        if (!target) target = tree;
        AddSelectionToDiscFolder(
            *target, paths,
            [this](const std::string& line) {
                std::lock_guard lock(treeLinesMutex_);
                treeLines_.push_back(line);
            },
            {}, [this] { return stopTree_.load(); });
        // Posted last and after a stopped walk too, so OnTreeBuilt is the one place where the
        // building step ends.
        sink_.Post(kMsgBurnTreeBuilt);
    });
}

// The lines are swapped out under the lock and shown after it is released, so the walk never waits
// for the page.
void BurnRun::FlushTreeLines() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(treeLinesMutex_);
        lines.swap(treeLines_);
    }
    for (const std::string& line : lines) Say(line);
}

void BurnRun::OnProgressTick() {
    if (building_) {
        FlushTreeLines();
        page_.SetProgress(-1);
        return;
    }
    UpdateProgressText(kit_.Phase());
}

void BurnRun::OnTreeBuilt() {
    if (!building_) return;
    // After the join the tree belongs to this thread alone, and the flush below catches lines
    // added since the last tick.
    JoinTreeBuild();
    building_ = false;
    page_.StopProgressTimer();
    FlushTreeLines();
    // The flag is read even if the walk had finished, so a Cancel pressed between its end and this
    // message still ends the run.
    if (stopTree_) {
        Say(BurnerErrorText(kKitAborted));
        GiveUp();
        return;
    }
    root_ = std::move(*builtTree_);
    builtTree_.reset();
    page_.ShowDiscTree(root_);
    const DiscTreeTotals totals = TotalsOf(root_);
    totalBytes_ = totals.bytes;
    totalItems_ = totals.items;
    handed_ = 0;
    kit_.LoadMedium();
    BeginMediumWait(Wait::Summary);
}

void BurnRun::BeginMediumWait(Wait what) {
    wait_ = what;
    retries_ = 0;
    // Cancel ends a wait for the medium.
    page_.EnableCancel(true);
    CheckMedium();
}

// The first question comes at once, then up to seven more at 6000 ms each, so a drive that stays
// unready is given up after about 42 seconds.
void BurnRun::CheckMedium() {
    if (kit_.DriveCount() == 0) {
        MediumAnswered(false);  // no drive at all: nothing to wait for
    } else if (kit_.MediumReady()) {
        MediumAnswered(true);
    } else if (retries_ < kMediumWaitRetries) {
        ++retries_;
        page_.SetProgressText(BurnTextf(kTxtWaitingMedium, retries_, kMediumWaitRetries));
        page_.StartMediumWait(kMediumWaitMs);
    } else {
        MediumAnswered(false);
    }
}

void BurnRun::OnMediumWaitTick() {
    // A tick that arrives after the wait or the run has ended is dropped.
    if (wait_ == Wait::None || !busy_) return;
    CheckMedium();
}

void BurnRun::MediumAnswered(bool ready) {
    page_.SetProgressText({});
    const Wait what = wait_;
    if (what == Wait::Summary) {
        // A Yes starts a new round of retries with wait_ still at Summary. A No does not end the
        // run: only the sizes are left out, and the second wait decides.
        if (!ready && kit_.DriveCount() > 0 && page_.AskRetryMedium()) {
            retries_ = 0;
            CheckMedium();
            return;
        }
        wait_ = Wait::None;
        if (ready) {
            ReadMediumInfo();
            Say(FormatByteSize(totalBytes_) + "/" + FormatByteSize(free_) + "/" + FormatByteSize(capacity_));
        } else {
            Say(LoadResourceText(kTxtNotReady));
        }
        PrepareWriting();
    } else if (what == Wait::Write) {
        wait_ = Wait::None;
        if (ready) {
            ContinueWriting();
        } else {
            Say(LoadResourceText(kTxtDeviceNotReady));
            GiveUp();
        }
    }
}

// Blocks are 2048 bytes, so 1000 blocks count as 2,048,000. Appendable is read first because the
// reserve taken off the free space depends on it.
void BurnRun::ReadMediumInfo() {
    capacity_ = kit_.MediumCapacityBlocks() * 2048;
    appendable_ = kit_.MediumAppendable();
    free_ = FreeAfterReserve(kit_.MediumFreeBlocks() * 2048, appendable_);
}

void BurnRun::PrepareWriting() {
    Say(LoadResourceText(kTxtPreparing));
    BeginMediumWait(Wait::Write);
}

void BurnRun::ContinueWriting() {
    // Cancel stays off while the project is filled, and each early exit below turns it on again
    // through GiveUp.
    page_.EnableCancel(false);
    if (totalBytes_ > free_ && !page_.AskWriteAnyway()) {
        GiveUp();
        return;
    }
    kit_.ClearProject();
    kit_.SetUdfBridge(settings_.udf != 0);
    if (!settings_.name.empty()) kit_.SetVolumeLabel(settings_.name);
    kit_.SetSpeed(settings_.speed);
    kit_.SetFinalize(settings_.finalize != 0);
    // A failed import is reported but does not stop the burn.
    if (settings_.importAll != 0 && appendable_ && !kit_.ImportPreviousSession()) ShowBurnerError(kit_.LastError());
    AddFolderToProject(root_, "/");
    page_.EnableCancel(true);
    if (kit_.FileCount() == 0) {
        Say(LoadResourceText(kTxtNoIsoFile));
        GiveUp();
        return;
    }
    kit_.LayOut();
    page_.StartProgressTimer();
    MessageSink& sink = sink_;
    // The callback captures the sink and not the run, so it touches none of the run's state.
    const bool started = kit_.StartWriting([&sink](bool failed) { sink.Post(kMsgBurnWriteDone, failed ? 1 : 0); });
    if (!started) {
        ShowBurnerError(kit_.LastError());
        page_.StopProgressTimer();
        GiveUp();
        return;
    }
    Say(LoadResourceText(kTxtStartBurning));
}

// Ends a run outside writing and verifying. It leaves the progress timer alone, so a caller that
// started it must stop it first.
void BurnRun::GiveUp() {
    wait_ = Wait::None;
    page_.StopMediumWait();
    busy_ = false;
    cancelled_ = false;
    page_.EnableCancel(true);
    page_.EnableBack(true);
}

// Goes depth first, making each folder before its files and subfolders. A file the kit refuses is
// reported and still counted, so the count keeps moving.
void BurnRun::AddFolderToProject(const DiscFolder& folder, const std::string& discPath) {
    CreateProjectFolderPath(discPath);
    for (const DiscFileEntry& e : folder.Files()) {
        if (!kit_.AddFile(discPath, e.name, e.source)) ShowBurnerError(kit_.LastError());
        ++handed_;
        ShowAddProgress();
        page_.SetProgress(-1);
    }
    for (const auto& sub : folder.Subfolders()) AddFolderToProject(*sub, JoinDiscPath(discPath, sub->Name()));
}

// For "/a/b" it makes "a" below "/", then "b" below "/a", yet counts one item for the whole path.
// The root is neither made nor counted. After a failure the deeper names are skipped, as their
// parent is lacking.
void BurnRun::CreateProjectFolderPath(const std::string& path) {
    if (path.empty() || path == "/" || path[0] != '/') return;
    ++handed_;
    ShowAddProgress();
    page_.SetProgress(-1);
    // Each folder of the path is made below its parent; one that exists already is kept.
    std::string parent = "/";
    for (const std::string& name : DiscPathNames(path)) {
        if (!kit_.CreateFolder(parent, name)) {
            ShowBurnerError(kit_.LastError());
            return;
        }
        parent = JoinDiscPath(parent, name);
    }
}

void BurnRun::ShowAddProgress() {
    if (totalItems_ == 0) return;
    const uint64_t shown = handed_ < totalItems_ ? handed_ : totalItems_;
    Say(BurnTextf(kTxtAddProgress, static_cast<long>(shown), static_cast<long>(totalItems_)));
}

void BurnRun::ShowBurnerError(int code) { Say(KitErrorText(code)); }

std::string BurnRun::KitErrorText(int code) {
    if (code == kKitMissingProgram) return BurnTextf(kTxtMissingProgram, kit_.MissingProgram().c_str());
    return BurnerErrorText(static_cast<unsigned>(code));
}

// The argument picks the counters and the text, while the kit's phase at this moment decides
// whether the bar moves. The end handlers can thus refresh the last text without moving the bar of
// an idle kit. After Cancel nothing is shown until cancelled_ is cleared.
void BurnRun::UpdateProgressText(int phase) {
    if (cancelled_) return;
    std::string text;
    int permille = -1;
    if (phase == kPhaseVerifying) {
        const BlockCounters c = kit_.VerifyCounters();
        text = ProgressText(true, c.done, c.total);
        permille = ProgressPermille(c.done, c.total);
    } else if (phase == kPhasePreparing || phase == kPhaseWriting || phase == kPhaseClosing) {
        const BlockCounters c = kit_.WriteCounters();
        text = ProgressText(false, c.done, c.total);
        permille = ProgressPermille(c.done, c.total);
    }
    const int now = kit_.Phase();
    if (now != kPhaseIdle && now != kPhaseDone) page_.SetProgress(permille);
    if (!text.empty()) page_.SetProgressText(text);
}

void BurnRun::EndWithBack() {
    busy_ = false;
    cancelled_ = false;
    page_.EnableBack(true);
    page_.EnableCancel(true);
}

void BurnRun::OnWriteDone(bool failed) {
    page_.StopProgressTimer();
    if (failed) {
        const int code = kit_.LastError();
        Say(code != 0 ? KitErrorText(code) : LoadResourceText(kTxtFailed));
        EndWithBack();
        UpdateProgressText(kPhasePreparing);
        return;
    }
    Say(LoadResourceText(kTxtCompleted));
    if (cancelled_) {
        EndWithBack();
        UpdateProgressText(kPhasePreparing);
    } else if (settings_.verify != 0) {
        // busy_ stays true across this message, because OnStartVerify ignores it once the run has
        // ended.
        sink_.Post(kMsgBurnStartVerify);
    } else {
        busy_ = false;
        cancelled_ = false;
        page_.EnableCancel(true);
        page_.CancelReadsClose();
        UpdateProgressText(kPhasePreparing);
        page_.SetProgress(1000);
    }
}

void BurnRun::OnStartVerify() {
    if (!busy_) return;
    Say(LoadResourceText(kTxtStartVerify));
    kit_.SetSpeed(settings_.speed);
    kit_.LayOut();
    page_.StartProgressTimer();
    MessageSink& sink = sink_;
    const bool started =
        kit_.StartVerifying([&sink](int file, bool failed) { sink.Post(kMsgBurnVerifyReport, failed ? 1 : 0, file); });
    if (!started) {
        ShowBurnerError(kit_.LastError());
        page_.StopProgressTimer();
        EndWithBack();
    }
}

// A file number of 0 or more reports one file and leaves the run going; a negative one ends the
// verify.
void BurnRun::OnVerifyReport(int file, bool failed) {
    if (file >= 0) {
        const std::string name = kit_.FileName(file);
        Say(failed ? BurnTextf(kTxtFileVerifyFailed, name.c_str()) : BurnTextf(kTxtFileVerified, name.c_str()));
        UpdateProgressText(kPhaseVerifying);
        return;
    }
    page_.StopProgressTimer();
    if (failed) {
        const int code = kit_.LastError();
        Say(code != 0 ? KitErrorText(code) : LoadResourceText(kTxtVerifyDone));
        EndWithBack();
        return;
    }
    Say(LoadResourceText(kTxtVerifyNoError));
    UpdateProgressText(kPhaseVerifying);
    // Kept before the flag is cleared, because it decides between offering Back and turning Cancel
    // into Close.
    const bool wasCancelled = cancelled_;
    busy_ = false;
    cancelled_ = false;
    page_.EnableCancel(true);
    if (wasCancelled)
        page_.EnableBack(true);
    else {
        page_.CancelReadsClose();
        page_.SetProgress(1000);
    }
}

void BurnRun::OnMessage(const PostedMessage& message) {
    switch (message.id) {
    case kMsgBurnWriteDone: OnWriteDone(message.wParam != 0); break;
    case kMsgBurnStartVerify: OnStartVerify(); break;
    case kMsgBurnVerifyReport: OnVerifyReport(static_cast<int>(message.lParam), message.wParam != 0); break;
    case kMsgBurnTreeBuilt: OnTreeBuilt(); break;
    default: break;
    }
}

// Only the medium wait can end at once. A walk or a kit job is merely told to stop, and busy_
// holds until its final message arrives.
bool BurnRun::QueryCancel() {
    if (!busy_) return true;
    if (building_) {
        // The walk ends at its next entry; the run ends when its message comes.
        stopTree_ = true;
        return false;
    }
    if (wait_ != Wait::None) {
        // Waiting for the medium: the run ends here.
        Say(BurnerErrorText(kKitAborted));
        GiveUp();
        return false;
    }
    kit_.Abort();
    cancelled_ = true;
    return false;
}

}  // namespace orv::output
