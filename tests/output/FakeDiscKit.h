// A disc kit in memory for the Burn run's tests: drives with fixed answers, a project that
// records what the run handed over, and runs finished by the test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "output/IDiscKit.h"

namespace orv::output::test {

// Stands in for a disc drive and its burning library, entirely in memory. Setup calls are logged
// in order, while questions about the medium are answered from the drive that SelectDrive chose,
// so a selection has to come first. Starting a write or a verify returns at once: it stores the
// callback and moves the phase. The test then plays the hardware by setting the counters and phase
// and calling the stored callback itself.
struct FakeDrive {
    std::string description;
    bool writer = true;
    int readyAfter = 0;  // MediumReady answers false this many times first
    uint64_t capacityBlocks = 1000000, freeBlocks = 1000000;
    bool appendable = false;
};

class FakeDiscKit : public IDiscKit {
public:
    std::vector<FakeDrive> drives;
    // While this is -1, the cast to size_t gives a huge index, and at() throws std::out_of_range
    // instead of reading a wrong drive.
    int current = -1;
    std::vector<std::string> calls;  // setup calls, in order
    std::vector<std::string> files;  // disc paths handed over
    std::vector<std::string> folders;
    std::function<void(bool)> writeDone;
    std::function<void(int, bool)> verifyReport;
    bool refuseWrite = false;
    int lastError = 0;
    int phase = kPhaseIdle;
    BlockCounters write, verify;
    int readyQuestions = 0;

    int DriveCount() override { return static_cast<int>(drives.size()); }
    std::string DriveDescription(int d) override { return drives.at(static_cast<size_t>(d)).description; }
    void SelectDrive(int d) override { current = d; }
    bool IsWriter() override { return drives.at(static_cast<size_t>(current)).writer; }
    bool MediumReady() override {
        ++readyQuestions;
        FakeDrive& d = drives.at(static_cast<size_t>(current));
        // Counts down in the stored drive itself, so selecting the drive again does not restart
        // the wait. With readyAfter = 2 the answers are false, false, true, and readyQuestions
        // ends at 3.
        if (d.readyAfter > 0) {
            --d.readyAfter;
            return false;
        }
        return true;
    }
    void LoadMedium() override { calls.push_back("load"); }
    uint64_t MediumCapacityBlocks() override { return drives.at(static_cast<size_t>(current)).capacityBlocks; }
    uint64_t MediumFreeBlocks() override { return drives.at(static_cast<size_t>(current)).freeBlocks; }
    bool MediumAppendable() override { return drives.at(static_cast<size_t>(current)).appendable; }
    void SetSpeed(int s) override { calls.push_back("speed " + std::to_string(s)); }
    void SetFinalize(bool f) override { calls.push_back(f ? "finalize" : "no finalize"); }
    void ClearProject() override {
        calls.push_back("clear");
        // The recorded project is emptied but the call log stays, so a test can still see what
        // came before the clear.
        files.clear();
        folders.clear();
    }
    void SetUdfBridge(bool u) override { calls.push_back(u ? "udf" : "no udf"); }
    void SetVolumeLabel(const std::string& l) override { calls.push_back("label " + l); }
    bool ImportPreviousSession() override {
        calls.push_back("import");
        return true;
    }
    bool CreateFolder(const std::string& parent, const std::string& name) override {
        folders.push_back(parent + "|" + name);
        return true;
    }
    bool AddFile(const std::string& folder, const std::string& name, const std::filesystem::path&) override {
        // The root already ends in a slash: "/" with "a.jpg" gives "/a.jpg", while "/x" gives
        // "/x/a.jpg".
        files.push_back(folder + (folder == "/" ? "" : "/") + name);
        return true;
    }
    int FileCount() override { return static_cast<int>(files.size()); }
    void LayOut() override { calls.push_back("layout"); }
    bool StartWriting(std::function<void(bool)> done) override {
        if (refuseWrite) {
            // A refused start drops the callback and leaves the phase as it was; the reason waits
            // in LastError.
            lastError = kKitTrackNotPrepared;
            return false;
        }
        writeDone = std::move(done);
        phase = kPhaseWriting;
        return true;
    }
    BlockCounters WriteCounters() override { return write; }
    bool StartVerifying(std::function<void(int, bool)> report) override {
        verifyReport = std::move(report);
        phase = kPhaseVerifying;
        return true;
    }
    BlockCounters VerifyCounters() override { return verify; }
    std::string FileName(int f) override { return files.at(static_cast<size_t>(f)); }
    void Abort() override {
        // Aborting neither calls writeDone nor changes the phase, so the test must still end the
        // run.
        calls.push_back("abort");
        lastError = kKitAborted;
    }
    int LastError() override {
        // Reading the error also clears it, so a second call returns 0 until something fails
        // again.
        const int e = lastError;
        lastError = 0;
        return e;
    }
    int Phase() override { return phase; }
};

}  // namespace orv::output::test
