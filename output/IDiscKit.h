// The disc-writing kit as the Burn wizard sees it: drives, the medium, the image project, and
// the write and verify runs on the kit's own threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace orv::output {

// Kit error codes (LastError); 0 is none.
enum DiscKitError {
    kKitNoError = 0,
    kKitTrackNotPrepared = 1,
    kKitCannotRead = 2,
    kKitCannotCreate = 3,
    kKitAborted = 4,
    kKitTooManyFiles = 5,
    kKitNoAvTrack = 6,
    kKitInvalidWriteMode = 7,
    kKitInvalidParameters = 8,
    kKitInternal = 9,
    kKitInvalidName = 10,
    kKitInvalidDisc = 11,
    kKitDiscReadError = 12,
    // A program the kit runs is not installed (MissingProgram names it).
    kKitMissingProgram = 13,
};

// What the kit is doing (Phase).
enum DiscKitPhase {
    kPhaseIdle = 0,
    kPhasePreparing = 1,
    kPhaseDone = 2,
    kPhaseWriting = 4,
    kPhaseVerifying = 9,
    kPhaseClosing = 10,
};

struct BlockCounters {
    uint64_t total = 0;  // blocks of 2048 bytes
    uint64_t done = 0;
};

class IDiscKit {
public:
    virtual ~IDiscKit() = default;

    // Drives, in the kit's order.
    virtual int DriveCount() = 0;
    virtual std::string DriveDescription(int drive) = 0;
    virtual void SelectDrive(int drive) = 0;
    // The current drive.
    virtual bool IsWriter() = 0;
    virtual bool MediumReady() = 0;
    virtual void LoadMedium() = 0;
    virtual uint64_t MediumCapacityBlocks() = 0;
    virtual uint64_t MediumFreeBlocks() = 0;
    virtual bool MediumAppendable() = 0;
    // BurnSpeed: the drive's maximum, half of it, or its lowest listed speed.
    virtual void SetSpeed(int speedChoice) = 0;
    virtual void SetFinalize(bool finalize) = 0;

    // The image project.
    virtual void ClearProject() = 0;
    virtual void SetUdfBridge(bool udf) = 0;
    virtual void SetVolumeLabel(const std::string& label) = 0;
    // The previous session's files join the project's root.
    virtual bool ImportPreviousSession() = 0;
    // Disc paths are absolute with "/" between names.
    virtual bool CreateFolder(const std::string& parentPath, const std::string& name) = 0;
    // The file goes into folderPath under discName.
    virtual bool AddFile(const std::string& folderPath, const std::string& discName,
                         const std::filesystem::path& source) = 0;
    virtual int FileCount() = 0;
    virtual void LayOut() = 0;

    // Runs. The callbacks are called on the kit's thread: once for writing (failed flag), and for
    // verifying once per file (its number) and then with -1 at the end.
    virtual bool StartWriting(std::function<void(bool failed)> done) = 0;
    virtual BlockCounters WriteCounters() = 0;
    virtual bool StartVerifying(std::function<void(int file, bool failed)> report) = 0;
    virtual BlockCounters VerifyCounters() = 0;
    // The disc path of a project file, for verify reports.
    virtual std::string FileName(int file) = 0;
    virtual void Abort() = 0;
    // The code of the last failure; reading it clears it.
    virtual int LastError() = 0;
    // After kKitMissingProgram: the program that is not there.
    virtual std::string MissingProgram() { return {}; }
    virtual int Phase() = 0;
};

}  // namespace orv::output
