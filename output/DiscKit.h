// The disc-writing kit over the system's libraries for optical drives and ISO 9660 images.
// Drives are the ones the system finds plus the addresses of a setting ("stdio:/path" makes a
// file stand in for a disc). An image is ISO 9660 with Rock Ridge and Joliet, each file recorded
// with its MD5; with the UDF bridge the image comes from genisoimage instead.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/IDiscKit.h"

struct Iso_Image;
namespace burn {
struct burn_drive;
struct burn_drive_info;
struct burn_disc;
}  // namespace burn

namespace orv::output {

class DiscKit : public IDiscKit {
public:
    // `scanSystem` false lists only the extra addresses.
    explicit DiscKit(std::vector<std::string> extraAddresses, bool scanSystem = true);
    ~DiscKit() override;

    int DriveCount() override;
    std::string DriveDescription(int drive) override;
    void SelectDrive(int drive) override;
    bool IsWriter() override;
    bool MediumReady() override;
    void LoadMedium() override;
    uint64_t MediumCapacityBlocks() override;
    uint64_t MediumFreeBlocks() override;
    bool MediumAppendable() override;
    void SetSpeed(int speedChoice) override;
    void SetFinalize(bool finalize) override { finalize_ = finalize; }

    void ClearProject() override;
    void SetUdfBridge(bool udf) override { udf_ = udf; }
    void SetVolumeLabel(const std::string& label) override { label_ = label; }
    bool ImportPreviousSession() override;
    bool CreateFolder(const std::string& parentPath, const std::string& name) override;
    bool AddFile(const std::string& folderPath, const std::string& discName,
                 const std::filesystem::path& source) override;
    int FileCount() override { return static_cast<int>(files_.size()); }
    void LayOut() override {}

    bool StartWriting(std::function<void(bool failed)> done) override;
    BlockCounters WriteCounters() override { return {writeTotal_.load(), writeDone_.load()}; }
    bool StartVerifying(std::function<void(int file, bool failed)> report) override;
    BlockCounters VerifyCounters() override { return {verifyTotal_.load(), verifyDone_.load()}; }
    std::string FileName(int file) override;
    void Abort() override { abort_ = true; }
    int LastError() override { return lastError_.exchange(0); }
    std::string MissingProgram() override { return imageMaker_.string(); }
    int Phase() override { return phase_.load(); }

    // The genisoimage program the UDF bridge runs (tests point it elsewhere).
    void SetImageMaker(std::filesystem::path program) { imageMaker_ = std::move(program); }

private:
    struct Drive {
        std::string address, description;
        bool writer = false;
    };
    struct ProjectFile {
        std::string discPath;
        std::filesystem::path source;
        uint64_t size = 0;
    };

    bool Grab();
    void Release();
    void Fail(int code) { lastError_ = code; }
    void FailFromMessages(int fallback);
    bool Busy() const { return worker_.joinable() && phase_ != kPhaseIdle && phase_ != kPhaseDone; }
    void Join();
    // The tree of the medium's last session (a new one on a blank medium).
    bool ReadImage(Iso_Image*& image);
    bool WriteIso();
    bool WriteUdf();
    bool RunWrite(burn::burn_disc* disc);
    bool Verify(const std::function<void(int, bool)>& report);
    std::vector<std::string> ImageMakerArgs(const std::filesystem::path& listFile) const;

    std::vector<Drive> drives_;
    int current_ = 0;
    burn::burn_drive_info* info_ = nullptr;
    burn::burn_drive* drive_ = nullptr;
    int grabbed_ = -1;

    std::string label_;
    bool udf_ = false, finalize_ = false, import_ = false;
    int speedChoice_ = 2;
    std::vector<std::string> folders_;
    std::vector<ProjectFile> files_;
    std::filesystem::path imageMaker_ = "/usr/bin/genisoimage";

    std::thread worker_;
    std::atomic<bool> abort_{false};
    std::atomic<int> phase_{kPhaseIdle};
    std::atomic<int> lastError_{0};
    std::atomic<uint64_t> writeTotal_{0}, writeDone_{0}, verifyTotal_{0}, verifyDone_{0};
};

}  // namespace orv::output
