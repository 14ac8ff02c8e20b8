/*
 * Finds optical drives, collects a project of folders and files, writes it to disc and reads it
 * back to compare MD5 sums, using libburn, libisofs and libisoburn. Project calls only record
 * paths; the work happens on a worker thread, which writes either an ISO session or a UDF bridge
 * image piped from an external program. The worker holds one process-wide library mutex for its
 * whole run and publishes its phase and block counters for others to poll. The chosen drive is
 * grabbed on demand, kept between queries and released when a run ends. The project must stay
 * unchanged while a worker runs, since the worker reads it without a lock of its own.
 */
#include "output/DiscKit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <unordered_map>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
// The ISO library's header names the drive library's types unqualified; in C++ those live in
// namespace burn. (This file stays out of unity batches for it.)
using namespace burn;  // NOLINT
#include <libisoburn/libisoburn.h>

#include "common/Process.h"
#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "output/BurnSettings.h"
#include "output/BurnTexts.h"
#include "output/DiscTree.h"

// Handed to posix_spawn so the image maker runs with this process's environment.
extern char** environ;

namespace orv::output {

namespace fs = std::filesystem;

namespace {

// One lock for every DiscKit object, because the libraries keep process-wide state such as the
// message queue. It is not recursive: a method holding it must not call another that takes it.
std::mutex& LibraryMutex() {
    static std::mutex m;
    return m;
}

bool InitLibraries() {
    // The static initialiser runs once even with several threads, and its result stays: after a
    // failure, later calls return false without trying again.
    static const bool ok = [] {
        char msg[1024] = {};
        if (!isoburn_initialize(msg, 0)) return false;
        // Messages wait in the queue for the error mapping; nothing is printed.
        burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"), const_cast<char*>("orvix: "));
        // Names are handed over as UTF-8 whatever the process locale says.
        iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
        return true;
    }();
    return ok;
}

// The most telling queued message of the libraries, or "".
std::string TakeLibraryMessage() {
    // Reads until the queue is empty, so that an old message is not taken for the cause of a later
    // failure.
    std::string worst;
    int worstRank = -1;
    for (;;) {
        int code = 0, osErrno = 0;
        char text[BURN_MSGS_MESSAGE_LEN] = {};
        char severity[80] = {};
        if (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text, &osErrno, severity) <= 0) break;
        int rank = 0;
        burn_text_to_sev(severity, &rank, 0);
        std::string line = text;
        // The system's error text gives KitErrorForMessage something to match: EACCES adds
        // "Permission denied", which maps to kKitCannotRead.
        if (osErrno != 0) line += std::string(" (") + std::strerror(osErrno) + ")";
        // With equal severity the later message wins.
        if (rank >= worstRank) {
            worstRank = rank;
            worst = line;
        }
    }
    return worst;
}

bool IsOpticalDeviceName(const std::string& name) { return name.rfind("sr", 0) == 0; }

// The grabbed drive's medium status as the wizard reads it.
bool IsMediumUsable(burn_disc_status s) {
    // A full disc counts as usable, so true does not mean there is room; free space is asked for
    // separately.
    return s == BURN_DISC_BLANK || s == BURN_DISC_APPENDABLE || s == BURN_DISC_FULL;
}

}  // namespace

// Fills drives_ from the library scan, then from device nodes the scan missed, then from the extra
// addresses. The position in drives_ is the drive number the other methods take. If the libraries
// cannot start, the list stays empty.
DiscKit::DiscKit(std::vector<std::string> extraAddresses, bool scanSystem) {
    if (!InitLibraries()) return;
    std::lock_guard<std::mutex> lock(LibraryMutex());
    std::set<std::string> found;
    if (scanSystem) {
        burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        // The scan runs on a thread of the library: asked again until it has ended.
        int scanned = 0;
        while ((scanned = burn_drive_scan(&infos, &count)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (scanned > 0 && infos) {
            for (unsigned int i = 0; i < count; ++i) {
                char adr[BURN_DRIVE_ADR_LEN] = {};
                // A drive without an address is not entered in found either, so the pass over /dev
                // can still list it.
                if (burn_drive_get_adr(&infos[i], adr) <= 0) continue;
                Drive d;
                d.address = adr;
                d.description = std::string(infos[i].vendor) + " " + infos[i].product;
                d.writer = infos[i].write_cdr || infos[i].write_cdrw || infos[i].write_dvdr || infos[i].write_dvdram;
                drives_.push_back(d);
                found.insert(adr);
            }
            // Drives stay unlocked until one is chosen.
            for (unsigned int i = 0; i < count; ++i) burn_drive_info_forget(&infos[i], 0);
            burn_drive_info_free(infos);
        }
        // A drive the scan could not open still shows, with the reason (usually: not in the group
        // that may use optical drives).
        std::error_code ec;
        // The error_code forms end the loop instead of throwing when /dev cannot be read.
        for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!IsOpticalDeviceName(name) || found.count(it->path().string())) continue;
            // Opened only to learn why the scan left it out and closed again at once; O_NONBLOCK
            // lets the open succeed with no disc in the drive. If it does open, the reason shown
            // is "busy".
            const int fd = ::open(it->path().c_str(), O_RDWR | O_NONBLOCK);
            const int err = fd < 0 ? errno : 0;
            if (fd >= 0) ::close(fd);
            Drive d;
            d.address = it->path().string();
            d.description = BurnTextf(48888, d.address.c_str(), err ? std::strerror(err) : "busy");
            d.writer = true;  // unknown: listed so the user sees it
            drives_.push_back(d);
        }
    }
    for (const std::string& adr : extraAddresses) {
        Drive d;
        d.address = adr;
        burn_drive_info* info = nullptr;
        // Grabbed just long enough to read its description, without loading the tray, and released
        // so that Grab can take it later.
        if (isoburn_drive_scan_and_grab(&info, const_cast<char*>(adr.c_str()), 0) > 0 && info) {
            const int role = burn_drive_get_drive_role(info[0].drive);
            // Role 1 is a real optical drive, whose write flags decide; roles 2, 3 and 5 are
            // libburn's file-backed drives that accept writing.
            d.writer = role == 2 || role == 3 || role == 5 ||
                       (role == 1 && (info[0].write_cdr || info[0].write_dvdr || info[0].write_dvdram));
            d.description = std::string(info[0].vendor) + " " + info[0].product + " (" + adr + ")";
            isoburn_drive_release(info[0].drive, 0);
            burn_drive_info_free(info);
        } else {
            d.writer = true;
            // An address that cannot be opened is listed too, with the library's own message as
            // the reason.
            d.description = BurnTextf(48888, adr.c_str(), TakeLibraryMessage().c_str());
        }
        drives_.push_back(d);
    }
}

DiscKit::~DiscKit() {
    // The order matters: the worker holds the library mutex while it runs, so taking the lock
    // before joining would deadlock. The abort flag is set first to make the worker stop early.
    abort_ = true;
    Join();
    std::lock_guard<std::mutex> lock(LibraryMutex());
    Release();
}

void DiscKit::Join() {
    // A finished thread stays joinable until it is joined, and assigning a new one over it would
    // end the program, so both Start methods call this first.
    if (worker_.joinable()) worker_.join();
}

int DiscKit::DriveCount() { return static_cast<int>(drives_.size()); }

std::string DiscKit::DriveDescription(int drive) {
    if (drive < 0 || drive >= DriveCount()) return {};
    return drives_[static_cast<size_t>(drive)].description;
}

void DiscKit::SelectDrive(int drive) {
    if (drive < 0 || drive >= DriveCount() || Busy()) return;
    // Only notes the choice. Grab sees that grabbed_ differs from current_ and changes drives at
    // the next use.
    current_ = drive;
}

bool DiscKit::IsWriter() { return current_ < DriveCount() && drives_[static_cast<size_t>(current_)].writer; }

// Makes drive_ the chosen drive, reusing it when it is already held. The caller must hold the
// library mutex. On failure a kit error is set and no drive is held.
bool DiscKit::Grab() {
    if (drive_ && grabbed_ == current_) return true;
    Release();
    if (current_ >= DriveCount()) {
        Fail(kKitInvalidDisc);
        return false;
    }
    const std::string& adr = drives_[static_cast<size_t>(current_)].address;
    // The last argument asks the drive to load its tray, unlike the grab in the constructor.
    if (isoburn_drive_scan_and_grab(&info_, const_cast<char*>(adr.c_str()), 1) <= 0 || !info_) {
        info_ = nullptr;
        FailFromMessages(kKitInvalidDisc);
        return false;
    }
    // Points into what info_ describes, so info_ has to live until Release.
    drive_ = info_[0].drive;
    grabbed_ = current_;
    return true;
}

void DiscKit::Release() {
    // The drive goes before the info list it came from. With nothing held this does nothing but
    // reset the fields, so it may be called repeatedly.
    if (drive_) isoburn_drive_release(drive_, 0);
    if (info_) burn_drive_info_free(info_);
    drive_ = nullptr;
    info_ = nullptr;
    grabbed_ = -1;
}

void DiscKit::FailFromMessages(int fallback) {
    const std::string message = TakeLibraryMessage();
    // The fallback counts only when the queue was empty; a message that matches no phrase gives
    // kKitInternal instead.
    Fail(message.empty() ? fallback : KitErrorForMessage(message));
}

bool DiscKit::MediumReady() {
    // Asked before locking, because the worker keeps the mutex for its whole run and the caller
    // would otherwise wait until the burn is over.
    if (Busy()) return false;
    Join();
    std::lock_guard<std::mutex> lock(LibraryMutex());
    return Grab() && IsMediumUsable(isoburn_disc_get_status(drive_));
}

void DiscKit::LoadMedium() {
    if (Busy()) return;
    Join();
    std::lock_guard<std::mutex> lock(LibraryMutex());
    // The result is not needed here; Grab has already set the error if it failed.
    Grab();
}

uint64_t DiscKit::MediumFreeBlocks() {
    if (Busy()) return 0;
    std::lock_guard<std::mutex> lock(LibraryMutex());
    if (!Grab()) return 0;
    const off_t bytes = isoburn_disc_available_space(drive_, nullptr);
    // Whole blocks only, so 5000 bytes count as 2; zero or a negative answer from the library
    // becomes 0.
    return bytes > 0 ? static_cast<uint64_t>(bytes) / 2048 : 0;
}

uint64_t DiscKit::MediumCapacityBlocks() {
    if (Busy()) return 0;
    uint64_t used = 0;
    {
        std::lock_guard<std::mutex> lock(LibraryMutex());
        if (!Grab()) return 0;
        int lba = 0, nwa = 0;
        // On an appendable disc the next writable address tells how many blocks lie before the
        // free space.
        if (isoburn_disc_get_status(drive_) == BURN_DISC_APPENDABLE &&
            isoburn_disc_track_lba_nwa(drive_, nullptr, 0, &lba, &nwa) > 0 && nwa > 0)
            used = static_cast<uint64_t>(nwa);
    }
    // Called after the block above has given up the mutex, since MediumFreeBlocks takes it again.
    // With a next writable address of 100000 and 200000 free blocks the result is 300000.
    return used + MediumFreeBlocks();
}

bool DiscKit::MediumAppendable() {
    if (Busy()) return false;
    std::lock_guard<std::mutex> lock(LibraryMutex());
    return Grab() && isoburn_disc_get_status(drive_) == BURN_DISC_APPENDABLE;
}

void DiscKit::SetSpeed(int speedChoice) { speedChoice_ = speedChoice; }

void DiscKit::ClearProject() {
    // Drive choice, speed, finalizing and the UDF setting are kept; only the contents, the import
    // flag and the label are reset.
    folders_.clear();
    files_.clear();
    import_ = false;
    label_.clear();
}

bool DiscKit::ImportPreviousSession() {
    // Nothing is read yet. WriteIso loads the disc's tree in either case and empties it unless
    // this flag is set.
    import_ = true;
    return true;
}

bool DiscKit::CreateFolder(const std::string& parentPath, const std::string& name) {
    // A slash would add a level to the path, which is later split at its last slash, and the dot
    // names have a special meaning in paths.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        Fail(kKitInvalidName);
        return false;
    }
    if (parentPath.empty() || parentPath[0] != '/') {
        Fail(kKitInvalidParameters);
        return false;
    }
    // Only recorded here. WriteIso makes folders in this order, so a parent must be added before
    // its children or the write fails with kKitCannotCreate.
    folders_.push_back(JoinDiscPath(parentPath, name));
    return true;
}

bool DiscKit::AddFile(const std::string& folderPath, const std::string& discName, const fs::path& source) {
    if (discName.empty() || discName.find('/') != std::string::npos || discName == "." || discName == "..") {
        Fail(kKitInvalidName);
        return false;
    }
    struct stat st {};
    // Opening the file proves that it can be read, which a plain stat would not, and fstat then
    // looks at that same open file.
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        Fail(kKitCannotRead);
        return false;
    }
    ::close(fd);
    // The size as it is now; it later decides the ISO level and the verify total.
    files_.push_back(ProjectFile{JoinDiscPath(folderPath, discName), source, static_cast<uint64_t>(st.st_size)});
    return true;
}

std::string DiscKit::FileName(int file) {
    if (file < 0 || static_cast<size_t>(file) >= files_.size()) return {};
    // The full disc path, under the same index that Verify hands to its report.
    return files_[static_cast<size_t>(file)].discPath;
}

// Starts the write and returns at once. A false return means nothing was started and done will not
// be called; otherwise done runs once on the worker thread, with true for a failure.
bool DiscKit::StartWriting(std::function<void(bool failed)> done) {
    if (Busy()) {
        Fail(kKitInvalidParameters);
        return false;
    }
    Join();
    if (files_.empty()) {
        Fail(kKitTrackNotPrepared);
        return false;
    }
    abort_ = false;
    writeTotal_ = 0;
    writeDone_ = 0;
    // Set before the thread exists, so a poll right after this call does not see the phase of the
    // last run.
    phase_ = kPhasePreparing;
    worker_ = std::thread([this, done = std::move(done)] {
        bool ok = false;
        {
            std::lock_guard<std::mutex> lock(LibraryMutex());
            ok = udf_ ? WriteUdf() : WriteIso();
            // A cancelled run may fail with some other code, or with none when WriteIso stops
            // between files, so the abort code is put in last.
            if (!ok && abort_) lastError_ = kKitAborted;
            // The next look at the medium sees what was written.
            Release();
        }
        phase_ = kPhaseDone;
        // Runs after the mutex is free and the phase is done. It is still on the worker thread, so
        // it must not call a method that joins the worker: a thread cannot join itself.
        done(!ok);
    });
    return true;
}

// Calls report once for each file checked, then once more with -1 for the whole run, all on the
// worker thread.
bool DiscKit::StartVerifying(std::function<void(int file, bool failed)> report) {
    if (Busy()) {
        Fail(kKitInvalidParameters);
        return false;
    }
    Join();
    abort_ = false;
    uint64_t total = 0;
    // Sizes are rounded up to blocks: 1 byte counts as 1 block, 2048 as 1 and 2049 as 2, while an
    // empty file adds none.
    for (const ProjectFile& f : files_) total += (f.size + 2047) / 2048;
    verifyTotal_ = total;
    verifyDone_ = 0;
    phase_ = kPhaseVerifying;
    worker_ = std::thread([this, report = std::move(report)] {
        bool ok = false;
        {
            std::lock_guard<std::mutex> lock(LibraryMutex());
            ok = Verify(report);
            Release();
        }
        phase_ = kPhaseDone;
        report(-1, !ok);
    });
    return true;
}

namespace {

// libisofs and libisoburn objects released at scope end.
struct ReadOpts {
    isoburn_read_opts* p = nullptr;
    ReadOpts() {
        isoburn_ropt_new(&p, 0);
        // ACLs and extended attributes of the disc's files are not loaded, as neither writing nor
        // verifying uses them.
        isoburn_ropt_set_extensions(p, isoburn_ropt_noacl | isoburn_ropt_noea);
        isoburn_ropt_set_input_charset(p, const_cast<char*>("UTF-8"));
    }
    ~ReadOpts() { isoburn_ropt_destroy(&p, 0); }
};
struct ImageRef {
    IsoImage* p = nullptr;
    ~ImageRef() {
        // The pointer stays null if reading the image failed, and then there is nothing to give
        // back.
        if (p) iso_image_unref(p);
    }
};

IsoDir* DirAt(IsoImage* image, const std::string& path) {
    IsoNode* node = nullptr;
    // Null stands both for a missing path and for one that is not a folder, so the cast below is
    // reached only for real folders.
    if (iso_tree_path_to_node(image, path.c_str(), &node) != 1 || !node) return nullptr;
    return iso_node_get_type(node) == LIBISO_DIR ? reinterpret_cast<IsoDir*>(node) : nullptr;
}

// Every file below the folder by its disc path, the tree walked once.
void CollectFiles(IsoDir* dir, const std::string& path, std::unordered_map<std::string, IsoFile*>& out) {
    IsoDirIter* it = nullptr;
    // A folder that cannot be listed adds nothing, so Verify reports its files as failed.
    if (iso_dir_get_children(dir, &it) < 0) return;
    IsoNode* node = nullptr;
    while (iso_dir_iter_next(it, &node) == 1) {
        // Built with the same JoinDiscPath as the project's paths, so Verify can look a file up by
        // its discPath.
        const std::string at = JoinDiscPath(path, iso_node_get_name(node));
        if (iso_node_get_type(node) == LIBISO_FILE)
            out.emplace(at, reinterpret_cast<IsoFile*>(node));
        else if (iso_node_get_type(node) == LIBISO_DIR)
            CollectFiles(reinterpret_cast<IsoDir*>(node), at, out);
    }
    iso_dir_iter_free(it);
}

// Removes a node with everything below it (through `boss` when that iterator holds it). The
// library's own tree removal takes every node that is no folder for one and walks its bytes as
// a folder's children (a crash): a folder is emptied here and each node removed on its own.
int RemoveTree(IsoNode* node, IsoDirIter* boss) {
    if (iso_node_get_type(node) == LIBISO_DIR) {
        IsoDirIter* it = nullptr;
        if (iso_dir_get_children(reinterpret_cast<IsoDir*>(node), &it) < 0) return -1;
        IsoNode* child = nullptr;
        // Children are removed through this iterator, since taking a node out behind its back
        // would leave it pointing at a removed node. The first negative result ends the loop.
        int r = 1;
        while (r >= 0 && iso_dir_iter_next(it, &child) == 1) r = RemoveTree(child, it);
        iso_dir_iter_free(it);
        if (r < 0) return r;
    }
    // By now a folder is empty, so removing the node alone is enough.
    return boss ? iso_dir_iter_remove(boss) : iso_node_remove(node);
}

void RemoveAllChildren(IsoImage* image) {
    // The root itself stays, because new entries are added below it.
    IsoDir* root = iso_image_get_root(image);
    IsoDirIter* it = nullptr;
    if (iso_dir_get_children(root, &it) < 0) return;
    IsoNode* node = nullptr;
    while (iso_dir_iter_next(it, &node) == 1) RemoveTree(node, it);
    iso_dir_iter_free(it);
}

int SpeedFor(burn_drive* drive, int choice) {
    if (choice == kSpeedHigh) return 0;  // the drive's maximum
    if (choice == kSpeedMedium) {
        const int max = burn_drive_get_write_speed(drive);
        // Half of the drive's top speed, so 5540 gives 2770. If no useful speed is known, 0 leaves
        // the drive at its maximum.
        return max > 1 ? max / 2 : 0;
    }
    return -1;  // the lowest speed the drive lists
}

}  // namespace

// Burns a prepared disc for both WriteIso and WriteUdf and returns only when the drive is idle
// again. The caller holds the library mutex and still owns the disc afterwards.
bool DiscKit::RunWrite(burn_disc* disc) {
    burn_write_opts* opts = burn_write_opts_new(drive_);
    burn_write_opts_set_perform_opc(opts, 0);
    // A bridge image is made whole, without a previous session, so nothing can follow it.
    burn_write_opts_set_multi(opts, finalize_ || udf_ ? 0 : 1);
    burn_drive_set_speed(drive_, 0, SpeedFor(drive_, speedChoice_));
    if (udf_) {
        char reasons[BURN_REASONS_LEN] = {};
        // For the bridge image libburn picks a write type that suits medium and track; if none
        // does, the write is given up before it touches the disc.
        if (burn_write_opts_auto_write_type(opts, disc, reasons, 0) == BURN_WRITE_NONE) {
            burn_write_opts_free(opts);
            FailFromMessages(kKitInvalidWriteMode);
            return false;
        }
        // On overwritable media the image begins at the very start, as it is a whole disc and not
        // an added session.
        burn_write_opts_set_start_byte(opts, 0);
        burn_disc_write(opts, disc);
    } else {
        isoburn_disc_write(opts, disc);
    }
    burn_write_opts_free(opts);
    bool cancelled = false;
    // The write runs on a thread of the library, so its state is polled every 50 ms and copied
    // into the counters that the progress text is made from.
    for (;;) {
        burn_progress p{};
        const burn_drive_status s = burn_drive_get_status(drive_, &p);
        // The only way out of the loop, even after a cancel, so the options and the source are not
        // taken away from a drive still at work.
        if (s == BURN_DRIVE_IDLE) break;
        if (s == BURN_DRIVE_WRITING || s == BURN_DRIVE_WRITING_SYNC) {
            phase_ = kPhaseWriting;
            if (p.sectors > 0) writeTotal_ = static_cast<uint64_t>(p.sectors);
            if (p.sector >= 0) writeDone_ = static_cast<uint64_t>(p.sector);
        } else if (s == BURN_DRIVE_CLOSING_SESSION || s == BURN_DRIVE_CLOSING_TRACK) {
            phase_ = kPhaseClosing;
        }
        // The cancel is sent once; the loop then goes on until the drive has stopped.
        if (abort_ && !cancelled) {
            burn_drive_cancel(drive_);
            cancelled = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Tested before the drive's own result, so an abort counts as one even if the last sectors
    // were already written.
    if (abort_) {
        Fail(kKitAborted);
        return false;
    }
    if (!isoburn_drive_wrote_well(drive_)) {
        FailFromMessages(kKitCannotCreate);
        return false;
    }
    // A write quicker than a look at the drive's status leaves the counters unread: the whole
    // is the disc's own sector count.
    if (writeTotal_.load() == 0)
        if (const int sectors = burn_disc_get_sectors(disc); sectors > 0) writeTotal_ = static_cast<uint64_t>(sectors);
    // The last poll usually falls short of the end; with both counters equal the progress reads as
    // complete.
    writeDone_ = writeTotal_.load();
    return true;
}

// Loads the disc's tree into image, which the caller must release. A blank medium gives an empty
// tree, so a first session takes the same way as a later one.
bool DiscKit::ReadImage(IsoImage*& image) {
    if (!Grab()) return false;
    ReadOpts ropts;
    if (isoburn_read_image(drive_, ropts.p, &image) <= 0 || !image) {
        FailFromMessages(kKitDiscReadError);
        return false;
    }
    return true;
}

// Loads the tree on the disc, merges the project into it, then has libisoburn generate the session
// while RunWrite burns it. The library mutex must be held.
bool DiscKit::WriteIso() {
    ImageRef image;
    if (!ReadImage(image.p)) return false;
    if (!import_) RemoveAllChildren(image.p);
    // The volume id field has 32 bytes. With an empty label the image keeps the id it has.
    if (!label_.empty()) iso_image_set_volume_id(image.p, CutUtf8Bytes(label_, 32).c_str());
    iso_tree_set_follow_symlinks(image.p, 0);
    // The files' ACLs and extended attributes stay on this computer: the disc's AAIP fields
    // carry the MD5s only.
    iso_image_set_ignore_aclea(image.p, 1 | 2);
    // The biggest file decides below which ISO level is needed.
    uint64_t largest = 0;
    // Each folder is looked up once: a path lookup walks every name of each folder on the way,
    // and a selection of many files in few folders would walk them again for each file.
    std::unordered_map<std::string, IsoDir*> dirs;
    const auto dirAt = [&](const std::string& path) -> IsoDir* {
        const auto it = dirs.find(path);
        if (it != dirs.end()) return it->second;
        IsoDir* dir = DirAt(image.p, path);
        // Only folders that were found are remembered, so one that is added later is still found
        // by a later lookup.
        if (dir) dirs.emplace(path, dir);
        return dir;
    };
    for (const std::string& path : folders_) {
        // "/Docs/Old" splits into "/Docs" and "Old"; "/Docs" has its last slash at 0, so its
        // parent is the root.
        const size_t cut = path.find_last_of('/');
        IsoDir* parent = dirAt(cut == 0 ? "/" : path.substr(0, cut));
        if (!parent) {
            Fail(kKitCannotCreate);
            return false;
        }
        if (DirAt(image.p, path)) continue;  // an imported folder of that name
        const int r = iso_image_add_new_dir(image.p, parent, path.substr(cut + 1).c_str(), nullptr);
        if (r < 0) {
            Fail(KitErrorForMessage(iso_error_to_msg(r)));
            return false;
        }
    }
    for (const ProjectFile& f : files_) {
        // No error is set here; the worker in StartWriting puts in kKitAborted.
        if (abort_) return false;
        const size_t cut = f.discPath.find_last_of('/');
        IsoDir* parent = dirAt(cut == 0 ? "/" : f.discPath.substr(0, cut));
        const std::string name = f.discPath.substr(cut + 1);
        if (!parent) {
            Fail(kKitCannotCreate);
            return false;
        }
        // A file of the previous session, or one added before under this name, gives way to
        // the new one.
        int r = iso_tree_add_new_node(image.p, parent, name.c_str(), f.source.c_str(), nullptr);
        // The old node is removed and the add is tried once more.
        if (r == ISO_NODE_NAME_NOT_UNIQUE) {
            IsoNode* old = nullptr;
            if (iso_dir_get_node(parent, name.c_str(), &old) == 1 && old) {
                if (iso_node_get_type(old) == LIBISO_DIR) dirs.clear();  // its folders go with it
                RemoveTree(old, nullptr);
            }
            r = iso_tree_add_new_node(image.p, parent, name.c_str(), f.source.c_str(), nullptr);
        }
        if (r < 0) {
            Fail(KitErrorForMessage(std::string(iso_error_to_msg(r)) + " " + f.source.string()));
            return false;
        }
        largest = std::max(largest, f.size);
    }
    isoburn_imgen_opts* opts = nullptr;
    isoburn_igopt_new(&opts, 0);
    // Level 2 holds a file in a single extent, which ends just below 4 GiB. From 4294965248 bytes
    // on, level 3 is chosen, which may split a file over several.
    isoburn_igopt_set_level(opts, largest >= (uint64_t(4) << 30) - 2048 ? 3 : 2);
    // Each file's MD5 is kept on the disc through the AAIP extension (without it the sums are
    // made but not recorded), so a verify reads the disc once and compares with them.
    isoburn_igopt_set_extensions(opts, isoburn_igopt_rockridge | isoburn_igopt_joliet | isoburn_igopt_aaip |
                                           isoburn_igopt_session_md5 | isoburn_igopt_file_md5);
    // Permits deeper folders and longer Joliet names than the strict standards do.
    isoburn_igopt_set_relaxed(opts, isoburn_igopt_allow_deep_paths | isoburn_igopt_joliet_longer_paths |
                                        isoburn_igopt_joliet_long_names | isoburn_igopt_always_gmt);
    isoburn_igopt_set_out_charset(opts, const_cast<char*>("UTF-8"));
    burn_disc* disc = nullptr;
    // Takes no image argument: it uses the one that ReadImage left attached to the drive, which is
    // the tree changed above.
    const int prepared = isoburn_prepare_disc(drive_, &disc, opts);
    isoburn_igopt_destroy(&opts, 0);
    if (prepared <= 0 || !disc) {
        FailFromMessages(kKitTrackNotPrepared);
        return false;
    }
    const bool ok = RunWrite(disc);
    // Only after a good write: on overwritable media this makes the new session the one that is
    // found when the disc is mounted.
    if (ok && isoburn_activate_session(drive_) <= 0) {
        FailFromMessages(kKitCannotCreate);
        isoburn_sync_after_write(drive_, nullptr, 0);
        burn_disc_free(disc);
        return false;
    }
    // The cancel comes before the sync, which waits for the image generation to end; after a
    // failed write nobody reads its data any more.
    if (!ok) isoburn_cancel_prepared_write(drive_, nullptr, 0);
    isoburn_sync_after_write(drive_, nullptr, 0);
    burn_disc_free(disc);
    return ok;
}

// The size query and the real run both use this list, so the announced size belongs to the image
// that is written.
std::vector<std::string> DiscKit::ImageMakerArgs(const fs::path& listFile) const {
    std::vector<std::string> args = {
        imageMaker_.string(), "-quiet",         "-udf",  "-J",           "-R", "-iso-level", "3",
        "-joliet-long",       "-input-charset", "utf-8", "-graft-points"};
    if (!label_.empty()) {
        args.push_back("-V");
        args.push_back(CutUtf8Bytes(label_, 32));
    }
    args.push_back("-path-list");
    // The names go through a file and not the command line, whose length is limited.
    args.push_back(listFile.string());
    return args;
}

namespace {
// A graft point's side: "=" and "\" escaped with "\".
std::string GraftEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        // Without this an equals sign in a name would be taken for the one that separates disc
        // path and source.
        if (c == '=' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}
}  // namespace

// Writes the project as an ISO and UDF bridge image: the image maker first tells the size, then
// runs again with its output piped straight to the drive, so no image is stored on this computer.
bool DiscKit::WriteUdf() {
    // Without the image maker nothing can be written: say which program is missing.
    if (::access(imageMaker_.c_str(), X_OK) != 0) {
        Fail(kKitMissingProgram);
        return false;
    }
    if (!Grab()) return false;
    // The list of graft points goes through a file of the private temporary folder; a name with
    // a line break cannot be listed.
    const fs::path list = MakeTempFile("burn", ".lst");
    // Deletes the list on each way out of the function. It lives to the end, past the wait for the
    // image maker, which reads the list.
    struct RemoveList {
        fs::path p;
        ~RemoveList() {
            std::error_code ec;
            fs::remove(p, ec);
        }
    } removeList{list};
    {
        // The stream is closed at the end of this block, so the list is complete on file before
        // the image maker opens it.
        std::ofstream out(list, std::ios::binary | std::ios::trunc);
        for (const std::string& folder : folders_) {
            if (folder.find('\n') != std::string::npos) continue;
            // An empty folder is grafted from an empty folder of our own.
            out << GraftEscaped(folder.substr(1)) << "/=" << GraftEscaped(ProgramTempFolder().string())
                << "/burn-empty\n";
        }
        for (const ProjectFile& f : files_) {
            if (f.discPath.find('\n') != std::string::npos || f.source.string().find('\n') != std::string::npos) {
                Fail(kKitInvalidName);
                return false;
            }
            // Disc paths lose their leading slash: "/Docs/a=b.txt" from "/tmp/x.txt" becomes the
            // line Docs/a\=b.txt=/tmp/x.txt.
            out << GraftEscaped(f.discPath.substr(1)) << '=' << GraftEscaped(f.source.string()) << '\n';
        }
        if (!out) {
            Fail(kKitCannotCreate);
            return false;
        }
    }
    std::error_code ec;
    // Has to exist before the image maker runs, as the folder lines above name it as their source.
    fs::create_directories(ProgramTempFolder() / "burn-empty", ec);
    std::vector<std::string> args = ImageMakerArgs(list);
    std::vector<std::string> sizeArgs = args;
    // Placed right after the program name; the program then only prints the image's size in blocks
    // and writes no image.
    sizeArgs.insert(sizeArgs.begin() + 1, "-print-size");
    int code = -1;
    const std::optional<std::string> sizeText = RunProcessCapture(sizeArgs, &code);
    uint64_t blocks = 0;
    if (!sizeText || code != 0 || std::sscanf(sizeText->c_str(), "%" SCNu64, &blocks) != 1 || blocks == 0) {
        // No output or no exit code means the program did not run properly; a failed run or a
        // useless size is blamed on the sources.
        Fail(code == -1 || !sizeText ? kKitInternal : kKitCannotRead);
        return false;
    }
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child, which gets only the copy
    // made below as its standard output. Holding the read end itself, it would not notice that the
    // reader has gone.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        Fail(kKitInternal);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // These pointers lead into args, so args must not change before the spawn; the list has to end
    // with a null.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // Our copy of the write end is closed next, so that the reader sees the end of the data when
    // the image maker exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        Fail(kKitInternal);
        return false;
    }
    // The track length is fixed in advance from the size query: 1000 blocks announce 2048000
    // bytes.
    burn::burn_source* source = burn_fd_source_new(pipeFds[0], -1, static_cast<off_t>(blocks * 2048));
    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_track* track = burn_track_create();
    burn_disc_add_session(disc, session, BURN_POS_END);
    burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    burn_track_set_source(track, source);
    burn_session_add_track(session, track, BURN_POS_END);
    const bool ok = RunWrite(disc);
    // Each call gives back the reference taken here; RunWrite has waited until the drive no longer
    // uses them.
    burn_source_free(source);
    burn_track_free(track);
    burn_session_free(session);
    burn_disc_free(disc);
    ::close(pipeFds[0]);
    // After a failed write the image maker may still be at work, so it is told to stop before the
    // wait below, which also collects its exit status.
    if (!ok) ::kill(pid, SIGTERM);
    const int status = WaitProcess(pid);
    // The drive can report a good write although the image maker failed, for instance on a source
    // it could not read, so its exit status counts too.
    if (ok && status != 0) {
        Fail(kKitCannotRead);
        return false;
    }
    return ok;
}

// Hashes each project file as read from the disc and compares the sum with the recorded one,
// reporting in project order. One bad file does not end the run; it only makes the result false.
// The library mutex must be held.
bool DiscKit::Verify(const std::function<void(int, bool)>& report) {
    ImageRef image;
    if (!ReadImage(image.p)) return false;
    bool allGood = true;
    std::vector<char> buffer(size_t(1) << 20);
    std::unordered_map<std::string, IsoFile*> written;
    // The tree is walked once up front, so each file then costs one hash lookup instead of a path
    // search.
    CollectFiles(iso_image_get_root(image.p), "/", written);
    for (size_t i = 0; i < files_.size(); ++i) {
        if (abort_) {
            // The files not yet reached get no report of their own; the closing call with -1 still
            // comes.
            Fail(kKitAborted);
            return false;
        }
        const ProjectFile& f = files_[i];
        bool good = false;
        const auto found = written.find(f.discPath);
        // A file missing on the disc skips the comparison and is reported as failed.
        if (found != written.end()) {
            IsoFile* file = found->second;
            char recorded[16] = {};
            const bool haveRecorded = iso_file_get_md5(image.p, file, recorded, 0) == 1;
            // Without a recorded sum (an image made elsewhere), the source file is the reference.
            if (!haveRecorded) {
                void* ctx = nullptr;
                std::ifstream in(f.source, std::ios::binary);
                if (in && iso_md5_start(&ctx) == 1) {
                    while (in) {
                        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                        // The last read usually comes up short and puts the stream in a failed
                        // state, but its bytes still belong to the sum, so the count decides and
                        // not the state.
                        if (in.gcount() > 0) iso_md5_compute(ctx, buffer.data(), static_cast<int>(in.gcount()));
                    }
                    iso_md5_end(&ctx, recorded);
                }
            }
            IsoStream* stream = iso_file_get_stream(file);
            void* ctx = nullptr;
            if (stream && iso_stream_open(stream) == 1) {
                if (iso_md5_start(&ctx) == 1) {
                    bool readOk = true;
                    uint64_t bytes = 0;
                    for (;;) {
                        const int n = iso_stream_read(stream, buffer.data(), buffer.size());
                        // A negative count is a read error and 0 is the end of the file; both
                        // leave the loop, but only the error spoils the result.
                        if (n < 0) readOk = false;
                        if (n <= 0) break;
                        iso_md5_compute(ctx, buffer.data(), n);
                        bytes += static_cast<uint64_t>(n);
                        verifyDone_ += static_cast<uint64_t>(n) / 2048;
                        if (abort_) break;
                    }
                    char sum[16] = {};
                    // Also frees the context, so it runs after a read error or an abort as well.
                    iso_md5_end(&ctx, sum);
                    // A sum over part of the file proves nothing, so a read error or an abort
                    // fails the file before the 16 bytes are compared.
                    good = readOk && !abort_ && std::memcmp(sum, recorded, 16) == 0;
                }
                iso_stream_close(stream);
            }
        }
        if (!good) allGood = false;
        report(static_cast<int>(i), !good);
    }
    return allGood;
}

}  // namespace orv::output
