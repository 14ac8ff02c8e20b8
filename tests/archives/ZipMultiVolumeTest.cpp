// Multi-volume ZIP sets over removable media: the Zip dialog's record with the multi-volume
// word writes the set across small media (folders behind a drive link that the test's user
// swaps when asked), each volume full before the next disk is asked for; copied into one
// folder the set reads back in 7z, in unzip after zip joins it, and in our own engine, equal to
// the source. A split set that zip makes reads in our engine too. Cancelling, a fixed disk, a
// source on the same medium and the disk choices are checked against what is left on the media.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <random>

#include "archives/ArchiveListing.h"
#include "archives/ZipRun.h"
#include "archives/ZipSpan.h"
#include "common/ResourceText.h"
#include "tests/archives/ArchiveTestUtil.h"
#include "tests/archives/FakeMedia.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// The user at the drive: each disk question is noted and answered by `onDisk` (which may swap
// the medium); messages are noted.
struct DiskUser : orv::Notifier {
    std::vector<std::string> questions, messages;
    std::function<orv::NoticeAnswer()> onDisk;
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { messages.push_back(text); }
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override {
        if (q.buttons == orv::NoticeButtons::OkCancel) {
            questions.push_back(q.text);
            return reply({onDisk ? onDisk() : orv::NoticeAnswer::Cancel, {}});
        }
        messages.push_back(q.text);
        reply({orv::NoticeAnswer::Ok, {}});
    }
};

struct DiskUserScope {
    explicit DiskUserScope(orv::Notifier* n) { orv::SetNotifier(n); }
    ~DiskUserScope() { orv::SetNotifier(nullptr); }
};

std::string NoiseBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(rng());
    return s;
}

// A source tree whose photo does not compress: the set needs several small media.
void MakeMediaSource(const fs::path& src) {
    fs::create_directories(src / "sub" / "deeper");
    WriteFile(src / "photo.raw", NoiseBytes(150 * 1024, 7));
    WriteFile(src / "notes.txt", SampleBytes(20000, 3));
    WriteFile(src / "sub" / "deeper" / "small.txt", "small");
    WriteFile(src / "sub" / "empty.dat", "");
}

// Each file's size and a digest of its bytes, by its path under `root` (nothing when missing).
std::map<std::string, std::string> FilesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) {
            const std::string bytes = ReadFile(it->path());
            files[it->path().lexically_relative(root).generic_string()] =
                std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
        }
    return files;
}

// The Zip dialog's record for the folder `src` (paths stored from the folder's own name).
ZipCommandRecord SetRecord(const fs::path& archive, const fs::path& src, int diskChoice) {
    ZipSettings s;
    s.path = s.relativePath = s.recurse = true;
    ZipCommandRecord r;
    FillZipRecord(r, s, archive, {src}, "", false);
    r.multiVolume = MultiVolumeWordOf(diskChoice);
    r.messageCallback = ZipDialogMessage;
    return r;
}

std::string DiskQuestion(int n) { return ResourceTextWith(602, {std::to_string(n)}); }

// Copies the volumes off the media into one folder under the split names.
fs::path CopyOffMedia(const FakeMedia& media, size_t count, const fs::path& rel, const fs::path& into) {
    fs::create_directories(into);
    const fs::path last = into / rel.filename();
    const auto names = SplitVolumeNames(last, uint32_t(count));
    for (size_t k = 0; k < count; ++k) fs::copy_file(media.Medium(k + 1) / rel, names[k]);
    return last;
}

// Runs a system program quietly; its exit code.
int RunQuietly(const std::vector<std::string>& argv) {
    orv::SpawnOptions options;
    options.searchPath = false;
    options.nullStdio = true;
    return orv::RunProcess(argv, options);
}

// Removable media made of ext2 images the test makes (loop mounts: root only), each mounted at
// a path the test names under one folder; the media are the system's mounts there, each known
// as the system knows it (its file system's UUID), the room each reports the file system's own.
// Whatever is still mounted is unmounted at the end.
class LoopMedia final : public plat::DriveTypes {
public:
    explicit LoopMedia(const fs::path& folder) : folder_(folder) {
        fs::create_directories(folder_);
        folder_ = fs::canonical(folder_);
        plat::SetDriveTypes(this);
    }
    ~LoopMedia() override {
        plat::SetDriveTypes(nullptr);
        while (!mounted_.empty()) Unmount();
    }
    LoopMedia(const LoopMedia&) = delete;
    LoopMedia& operator=(const LoopMedia&) = delete;

    // Makes the next image (image k is the k-th made), a file system of `bytes` bytes.
    void MakeImage(const fs::path& image, size_t bytes) {
        WriteFile(image, std::string(bytes, '\0'));
        RunTool({"/usr/sbin/mkfs.ext2", "-q", "-F", "-m", "0", "-N", "32", image.string()}, image.parent_path());
        images_.push_back(image);
    }
    // Mounts image `k` at `name` under the folder (the last mounted medium leaves first).
    bool Mount(size_t k, const std::string& name) {
        const fs::path point = folder_ / name;
        fs::create_directories(point);
        if (RunQuietly({"/bin/mount", "-o", "loop", images_.at(k - 1).string(), point.string()}) != 0) return false;
        mounted_.push_back(point);
        return true;
    }
    // (A mount still busy is taken off once its last file is closed.)
    void Unmount() {
        if (RunQuietly({"/bin/umount", mounted_.back().string()}) != 0) {
            ADD_FAILURE() << mounted_.back() << " is busy";
            RunQuietly({"/bin/umount", "-l", mounted_.back().string()});
        }
        mounted_.pop_back();
    }
    // Takes the medium out and puts image `k` in, mounted at `name`.
    bool Change(size_t k, const std::string& name) {
        while (!mounted_.empty()) Unmount();
        return Mount(k, name);
    }
    fs::path Point(const std::string& name) const { return folder_ / name; }

    std::optional<plat::RemovableMedium> RemovableMediumOf(const fs::path& path) override {
        const fs::path p = fs::weakly_canonical(fs::absolute(path));
        for (const plat::RemovableMedium& m : RemovableMedia())
            if (p == m.root || p.string().rfind(m.root.string() + "/", 0) == 0) return m;
        return std::nullopt;
    }
    std::vector<plat::RemovableMedium> RemovableMedia() override {
        std::vector<plat::RemovableMedium> media = plat::MountedMedia();
        std::erase_if(media, [&](const plat::RemovableMedium& m) {
            return m.root.string().rfind(folder_.string() + "/", 0) != 0;
        });
        return media;
    }
    std::optional<uint64_t> FreeBytes(const fs::path& root) override {
        return plat::SystemDriveTypes().FreeBytes(root);
    }
    bool Format(plat::RemovableMedium&, std::string& why) override {
        why = "not here";
        return false;
    }

private:
    fs::path folder_;
    std::vector<fs::path> images_, mounted_;
};

// The earlier archive `dir`/earlier.zip: a letter and an older copy of the source's notes.
void MakeEarlierArchive(const fs::path& dir) {
    fs::create_directories(dir / "earlier" / "src");
    WriteFile(dir / "earlier" / "src" / "letter.txt", "written before");
    WriteFile(dir / "earlier" / "src" / "notes.txt", "older notes");
    const auto old = fs::last_write_time(dir / "earlier" / "src" / "notes.txt") - std::chrono::hours(2);
    fs::last_write_time(dir / "earlier" / "src" / "notes.txt", old);
    ZipSettings s;
    s.path = s.relativePath = s.recurse = true;
    ZipCommandRecord r;
    FillZipRecord(r, s, dir / "earlier.zip", {dir / "earlier" / "src"}, "", false);
    ASSERT_EQ(dzipS(r), kZipOk) << r.errorDetail;
}

// A folder that takes no new file while the object lives: immutable for root (who passes any
// permission), read-only for anyone else.
class LockedFolder {
public:
    explicit LockedFolder(fs::path folder) : folder_(std::move(folder)) { locked_ = Set(true); }
    ~LockedFolder() {
        if (locked_) Set(false);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    bool Locked() const { return locked_; }

private:
    bool Set(bool on) {
        if (::geteuid() != 0) {
            std::error_code ec;
            fs::permissions(folder_, on ? fs::perms(0555) : fs::perms(0755), ec);
            return !ec;
        }
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    fs::path folder_;
    bool locked_ = false;
};

// HOME set to a folder of the test's while the object lives.
class HomeFolder {
public:
    explicit HomeFolder(const fs::path& home) {
        if (const char* was = std::getenv("HOME")) was_ = was;
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
    }
    ~HomeFolder() {
        if (was_)
            ::setenv("HOME", was_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    std::optional<std::string> was_;
};

// Extracts every entry with our engine.
int ExtractWholeSet(const fs::path& archive, const fs::path& out) {
    UnzipCommandRecord r;
    InitUnzipCommand(r);
    r.function = kUnzipExtract;
    r.zipFile = archive.string();
    r.fileSpec = "*.*";
    r.index = -1;
    r.destination = out.string();
    r.noDirectoryNames = 0;
    r.overwrite = 1;
    r.noPrompt = 1;
    return dunzipS(r);
}

}  // namespace

TEST(MultiVolumeZip, SetAcrossSmallMediaReadsBackIn7zUnzipAndOurEngine) {
    ORV_NEED_TOOL("/usr/bin/7z");
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/unzip");
    ScratchDir dir;
    MakeMediaSource(dir / "src");
    // (Not a multiple of 64 KiB: zip 3.0 joins such sets wrongly, its own included.)
    constexpr uint64_t kCapacity = 60000;
    FakeMedia media(dir / "media", std::vector<uint64_t>(6, kCapacity));
    DiskUser user;
    user.onDisk = [&] {
        media.InsertNext();
        return orv::NoticeAnswer::Ok;
    };
    DiskUserScope scope(&user);
    const fs::path rel = fs::path("backup") / "set.zip";
    ZipCommandRecord r = SetRecord(media.Drive() / rel, dir / "src", 0);
    ASSERT_EQ(dzipS(r), kZipOk) << r.errorDetail;

    // 150 KiB of noise over 60 kB media: three volumes, the next disk asked for only when one
    // is full (short of it by less than one local header at most).
    const size_t used = media.Inserted();
    ASSERT_EQ(used, 3u);
    EXPECT_EQ(user.questions, (std::vector<std::string>{DiskQuestion(2), DiskQuestion(3)}));
    EXPECT_TRUE(user.messages.empty());
    for (size_t k = 1; k < used; ++k) {
        const uint64_t size = fs::file_size(media.Medium(k) / rel);
        EXPECT_LE(size, kCapacity) << k;
        EXPECT_GT(size, kCapacity - 64) << k;
    }
    for (size_t k = 1; k <= used; ++k)  // nothing but the volume (no temporary left behind)
        EXPECT_EQ(FilesUnder(media.Medium(k)).size(), 1u) << k;
    EXPECT_EQ(SpannedVolumeCount(media.Medium(used) / rel), used);

    const fs::path last = CopyOffMedia(media, used, rel, dir / "copied");
    const auto source = FilesUnder(dir / "src");
    // 7z reads the split set as it lies.
    RunTool({"/usr/bin/7z", "x", "-y", "-bd", "-o" + (dir / "by7z").string(), last.string()}, dir.Path());
    EXPECT_EQ(FilesUnder(dir / "by7z" / "src"), source);
    // unzip reads it once zip has joined it.
    RunTool({"/usr/bin/zip", "-q", "-s", "0", last.string(), "--out", (dir / "joined.zip").string()}, dir.Path());
    RunTool({"/usr/bin/unzip", "-q", (dir / "joined.zip").string(), "-d", (dir / "byunzip").string()}, dir.Path());
    EXPECT_EQ(FilesUnder(dir / "byunzip" / "src"), source);
    // Our engine lists and extracts it (the archive view's way in).
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, last, kArchiveDetect));
    EXPECT_EQ(ExtractWholeSet(last, dir / "byengine"), kUnzipOk);
    EXPECT_EQ(FilesUnder(dir / "byengine" / "src"), source);

    // A volume missing beside the last: the set is not read, and the message says where the
    // volumes belong.
    fs::remove(SplitVolumeNames(last, uint32_t(used))[1]);
    UnzipCommandRecord count;
    InitUnzipCommand(count);
    count.function = kUnzipCount;
    count.zipFile = last.string();
    EXPECT_EQ(dunzipS(count), kUnzipOpenError);
    EXPECT_NE(count.errorDetail.find("set.z01, set.z02"), std::string::npos) << count.errorDetail;
}

TEST(MultiVolumeZip, SplitSetMadeByZipIsListedAndExtracted) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    MakeMediaSource(dir / "src");
    fs::create_directories(dir / "split");
    RunTool({"/usr/bin/zip", "-q", "-r", "-s", "64k", (dir / "split" / "s.zip").string(), "src"}, dir.Path());
    ASSERT_TRUE(fs::exists(dir / "split" / "s.z02"));
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, dir / "split" / "s.zip", kArchiveDetect));
    EXPECT_EQ(ExtractWholeSet(dir / "split" / "s.zip", dir / "out"), kUnzipOk);
    EXPECT_EQ(FilesUnder(dir / "out" / "src"), FilesUnder(dir / "src"));
}

// Cancel at the second disk, after first answering OK without changing it: the same disk is
// not written twice, the cancelled set leaves no end volume (nothing reads as an archive), and
// no temporary file stays on the medium in the drive. An older file of the archive's name is
// replaced (the user's answer to the replace question); added to, it is no archive.
TEST(MultiVolumeZip, CancelledSetLeavesNoCompleteArchive) {
    ORV_NEED_TOOL("/usr/bin/unzip");
    ScratchDir dir;
    MakeMediaSource(dir / "src");
    FakeMedia media(dir / "media", {64 * 1024, 64 * 1024});
    WriteFile(media.Medium(1) / "set.zip", "an older file of the same name");
    DiskUser user;
    int asked = 0;
    user.onDisk = [&] { return ++asked == 1 ? orv::NoticeAnswer::Ok : orv::NoticeAnswer::Cancel; };
    DiskUserScope scope(&user);
    ZipCommandRecord r = SetRecord(media.Drive() / "set.zip", dir / "src", 0);
    EXPECT_EQ(dzipS(r), kZipStructureInvalid);
    EXPECT_TRUE(user.questions.empty());
    EXPECT_EQ(ReadFile(media.Medium(1) / "set.zip"), "an older file of the same name");
    r.replace = true;
    EXPECT_EQ(dzipS(r), kZipAppCancelled);
    // (The second time with the reason.)
    EXPECT_EQ(user.questions,
              (std::vector<std::string>{DiskQuestion(2), ResourceTextWith(65376, {"1"}) + "\n" + DiskQuestion(2)}));
    EXPECT_EQ(media.Inserted(), 1u);
    EXPECT_EQ(FilesUnder(media.Medium(1)).size(), 1u);
    EXPECT_EQ(SpannedVolumeCount(media.Medium(1) / "set.zip"), 0u);
    int code = 0;
    Capture({"/usr/bin/unzip", "-t", (media.Medium(1) / "set.zip").string()}, &code);
    EXPECT_NE(code, 0);
}

// What each medium's files become, and the runs refused before anything is written.
TEST(MultiVolumeZip, DiskChoicesAndRefusals) {
    ORV_NEED_TOOL("/usr/bin/unzip");
    struct Row {
        const char* name;
        int choice;
        bool allowFormat;
        bool onDrive;       // the archive lies on the removable drive
        bool sourceOnDisk;  // the items lie on the same medium
        int result;
        std::vector<std::string> messages;
        bool oldFileKept;
    };
    const Row rows[] = {
        {"keep files", 0, false, true, false, kZipOk, {}, true},
        {"delete files", 1, false, true, false, kZipOk, {}, false},
        {"format allowed", 2, true, true, false, kZipOk, {}, false},
        {"fixed disk", 0, false, false, false, kZipBadMultiVolume, {LoadResourceText(603)}, true},
        {"source on the same medium", 0, false, true, true, kZipBadMultiVolume, {LoadResourceText(604)}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        FakeMedia media(dir / "media", {1 << 20});
        media.allowFormat = row.allowFormat;
        fs::create_directories(media.Medium(1) / "old");
        WriteFile(media.Medium(1) / "old" / "letter.txt", "keep me?");
        const fs::path src = row.sourceOnDisk ? media.Drive() / "old" : dir / "src";
        if (!row.sourceOnDisk) MakeMediaSource(src);
        DiskUser user;
        DiskUserScope scope(&user);
        const fs::path archive = (row.onDrive ? media.Drive() : dir / "fixed") / "set.zip";
        ZipCommandRecord r = SetRecord(archive, src, row.choice);
        EXPECT_EQ(dzipS(r), row.result) << r.errorDetail;
        EXPECT_EQ(user.messages, row.messages);
        EXPECT_TRUE(user.questions.empty());  // all fits on the first disk
        EXPECT_EQ(fs::exists(media.Medium(1) / "old" / "letter.txt"), row.oldFileKept);
        if (row.result == kZipOk) {  // one volume is a plain archive
            int code = -1;
            Capture({"/usr/bin/unzip", "-tq", (media.Medium(1) / "set.zip").string()}, &code);
            EXPECT_EQ(code, 0);
        } else {
            EXPECT_FALSE(fs::exists(archive));
        }
    }
}

// Each disk mounted at a path of its own, as a desktop mounts sticks by label: the next disk is
// taken wherever it is mounted. The disk just written, offered again, is asked for again; a
// formatted disk, back at a new path under a new identity, is written there.
TEST(MultiVolumeZip, NextDiskIsTakenWhereverItIsMounted) {
    struct Row {
        const char* name;
        int choice;
        bool oldFileKept;
        int formats;
    };
    const Row rows[] = {
        {"keep files", 0, true, 0},
        {"delete files", 1, false, 0},
        {"format disk", 2, false, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        MakeMediaSource(dir / "src");
        FakeMedia media(dir / "media", std::vector<uint64_t>(4, 60000), true);
        media.allowFormat = true;
        WriteFile(media.Medium(2) / "old.txt", "on the second disk before");
        DiskUser user;
        user.onDisk = [&] {
            // The first answer leaves the written disk in; then each next disk goes in.
            if (user.questions.size() == 1) return orv::NoticeAnswer::Ok;
            if (media.Inserted() == 4) return orv::NoticeAnswer::Cancel;
            media.InsertNext();
            return orv::NoticeAnswer::Ok;
        };
        DiskUserScope scope(&user);
        const fs::path rel = fs::path("backup") / "set.zip";
        ZipCommandRecord r = SetRecord(media.Drive() / rel, dir / "src", row.choice);
        ASSERT_EQ(dzipS(r), kZipOk) << r.errorDetail;
        ASSERT_EQ(media.Inserted(), 3u);
        EXPECT_EQ(user.questions,
                  (std::vector<std::string>{DiskQuestion(2), ResourceTextWith(65376, {"1"}) + "\n" + DiskQuestion(2),
                                            DiskQuestion(3)}));
        EXPECT_TRUE(user.messages.empty());
        EXPECT_EQ(fs::exists(media.Medium(2) / "old.txt"), row.oldFileKept);
        EXPECT_EQ(media.formats, row.formats);
        const fs::path last = CopyOffMedia(media, 3, rel, dir / "copied");
        EXPECT_EQ(ExtractWholeSet(last, dir / "byengine"), kUnzipOk);
        EXPECT_EQ(FilesUnder(dir / "byengine" / "src"), FilesUnder(dir / "src"));
    }
}

// Add To, Update and Freshen of an archive already on the removable disk keep its entries (and
// Freshen adds none); Replace drops them. An earlier set over several disks is read disk by disk
// first, then written again from its first disk.
TEST(MultiVolumeZip, ArchiveOnTheDiskKeepsItsEntries) {
    auto makeEarlier = [](const fs::path& dir) { MakeEarlierArchive(dir); };
    const std::string newNotes = std::to_string(SampleBytes(20000, 3).size()) + ":" +
                                 std::to_string(std::hash<std::string>{}(SampleBytes(20000, 3)));
    const std::string letter = "14:" + std::to_string(std::hash<std::string>{}(std::string("written before")));
    struct Row {
        const char* name;
        int action;  // 0 Add, 1 Update, 2 Freshen
        bool replace;
        bool letterKept, otherSourceFiles;
    };
    const Row rows[] = {
        {"add to", 0, false, true, true},
        {"update", 1, false, true, true},
        {"freshen", 2, false, true, false},
        {"replace", 0, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        makeEarlier(dir.Path());
        MakeMediaSource(dir / "src");
        FakeMedia media(dir / "media", {1 << 20});
        fs::copy_file(dir / "earlier.zip", media.Medium(1) / "set.zip");
        DiskUser user;
        DiskUserScope scope(&user);
        ZipSettings s;
        s.path = s.relativePath = s.recurse = true;
        s.action = row.action;
        ZipCommandRecord r;
        FillZipRecord(r, s, media.Drive() / "set.zip", {dir / "src"}, "", row.replace);
        r.multiVolume = MultiVolumeWordOf(0);
        r.messageCallback = ZipDialogMessage;
        ASSERT_EQ(dzipS(r), kZipOk) << r.errorDetail;
        EXPECT_TRUE(user.questions.empty());
        EXPECT_EQ(ExtractWholeSet(media.Medium(1) / "set.zip", dir / "out"), kUnzipOk);
        const auto files = FilesUnder(dir / "out" / "src");
        EXPECT_EQ(files.count("letter.txt") ? files.at("letter.txt") : "", row.letterKept ? letter : "");
        EXPECT_EQ(files.count("notes.txt") ? files.at("notes.txt") : "", newNotes);
        EXPECT_EQ(files.count("photo.raw"), row.otherSourceFiles ? 1u : 0u);
    }

    // Cancelled at the second disk, the first written over: the entries are kept aside, and
    // the user is told where.
    {
        ScratchDir dir;
        makeEarlier(dir.Path());
        MakeMediaSource(dir / "src");
        FakeMedia media(dir / "media", {100000, 100000});
        fs::copy_file(dir / "earlier.zip", media.Medium(1) / "set.zip");
        DiskUser user;
        DiskUserScope scope(&user);
        ZipCommandRecord r = SetRecord(media.Drive() / "set.zip", dir / "src", 0);
        EXPECT_EQ(dzipS(r), kZipAppCancelled);
        EXPECT_EQ(user.questions, (std::vector<std::string>{DiskQuestion(2)}));
        const fs::path aside = dir / "set (unfinished set).zip";
        EXPECT_EQ(user.messages,
                  (std::vector<std::string>{"The set was not finished. The archive's entries, the "
                                            "earlier ones with the new, are kept in " +
                                            aside.string() + "\n" + ResourceTextWith(33301, {r.zipFile})}));
        EXPECT_EQ(ReadFile(media.Medium(1) / "set.zip"), ReadFile(dir / "earlier.zip"));
        EXPECT_EQ(ExtractWholeSet(aside, dir / "out"), kUnzipOk);
        EXPECT_EQ(FilesUnder(dir / "out" / "src").at("letter.txt"), letter);
        EXPECT_EQ(FilesUnder(dir / "out" / "src").at("photo.raw"), FilesUnder(dir / "src").at("photo.raw"));
    }

    // An earlier set of three full disks, the last in the drive: Add To (deleting the disks'
    // files to make room) asks for disks 1 and 2 to read it, then for disk 1 again to write the
    // new set.
    ScratchDir dir;
    MakeMediaSource(dir / "src");
    FakeMedia media(dir / "media", std::vector<uint64_t>(5, 60000));
    DiskUser user;
    user.onDisk = [&] {
        if (user.questions.size() > 12) return orv::NoticeAnswer::Cancel;
        for (size_t k = 1; k <= 5; ++k)
            if (user.questions.back() == DiskQuestion(int(k))) media.Insert(k);
        return orv::NoticeAnswer::Ok;
    };
    DiskUserScope scope(&user);
    ZipCommandRecord first = SetRecord(media.Drive() / "set.zip", dir / "src", 0);
    ASSERT_EQ(dzipS(first), kZipOk) << first.errorDetail;
    ASSERT_EQ(media.Inserted(), 3u);
    fs::create_directories(dir / "more");
    WriteFile(dir / "more" / "added.txt", "added later");
    user.questions.clear();
    ZipCommandRecord again = SetRecord(media.Drive() / "set.zip", dir / "more", 1);
    ASSERT_EQ(dzipS(again), kZipOk) << again.errorDetail;
    ASSERT_GE(user.questions.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(user.questions.begin(), user.questions.begin() + 5),
              (std::vector<std::string>{DiskQuestion(1), DiskQuestion(2), DiskQuestion(1), DiskQuestion(2),
                                        DiskQuestion(3)}));
    const size_t used = media.Inserted();
    const fs::path last = CopyOffMedia(media, used, "set.zip", dir / "copied");
    EXPECT_EQ(SpannedVolumeCount(last), used);
    EXPECT_EQ(ExtractWholeSet(last, dir / "out"), kUnzipOk);
    EXPECT_EQ(FilesUnder(dir / "out" / "src"), FilesUnder(dir / "src"));
    EXPECT_EQ(ReadFile(dir / "out" / "more" / "added.txt"), "added later");
}

// A run stopped after its first volume was written over the earlier archive's place, and a disk
// that could not be formatted. What lies on each disk and beside the items afterwards, and what
// the user is told: the earlier archive back on the first disk when that disk is in the drive,
// else that disk's file named as a volume of the unfinished set; a disk not formatted is written
// on as it is only when the user says so (its files kept), and Cancel there stops the run.
TEST(MultiVolumeZip, StoppedRunSaysWhatLiesOnTheDisks) {
    const std::string formatQuestion =
        LoadResourceText(65103) + "\nNot authorized to perform operation\n" + LoadResourceText(33300);
    struct Row {
        const char* name;
        int choice;
        uint64_t capacity;  // of each of the two disks
        // What the user does at each question (0 Cancel, 1 OK, 2 put disk 2 in then OK, 3 put
        // disk 2 in then Cancel, 4 put disk 2 in, formatting refused from then on, then OK).
        std::vector<int> does;
        bool formatRefused;  // from the first disk on
        std::vector<std::string> questions;
        int result;
        const char* disk1;  // "earlier", "volume", "new set" (a complete archive), "earlier kept"
        bool letterOnDisk1, unfinishedAside, oldOnDisk2;
        std::vector<std::string> messages;
    };
    const Row rows[] = {
        {"delete files, Cancel at disk 2: the earlier archive goes back",
         1,
         100000,
         {0},
         false,
         {"Q2"},
         kZipAppCancelled,
         "earlier",
         false,
         true,
         true,
         {"ASIDE\nBACK"}},
        {"delete files, disk 2 put in, Cancel: disk 1 holds a volume",
         1,
         100000,
         {3},
         false,
         {"Q2"},
         kZipAppCancelled,
         "volume",
         false,
         true,
         true,
         {"ASIDE\nVOLUME1"}},
        {"format refused on disk 2, Cancel: disk 2 untouched",
         2,
         100000,
         {4, 0},
         false,
         {"Q2", "FORMAT"},
         kZipAppCancelled,
         "volume",
         false,
         true,
         true,
         {"ASIDE\nVOLUME1"}},
        {"format refused on disk 2, OK: written as it is, its files kept",
         2,
         100000,
         {4, 1},
         false,
         {"Q2", "FORMAT"},
         kZipOk,
         "volume",
         false,
         false,
         true,
         {}},
        {"format refused on disk 1, OK: written as it is, its files kept",
         2,
         1 << 20,
         {1},
         true,
         {"FORMAT"},
         kZipOk,
         "new set",
         true,
         false,
         true,
         {}},
        {"format refused on disk 1, Cancel: nothing changed",
         2,
         1 << 20,
         {0},
         true,
         {"FORMAT"},
         kZipAppCancelled,
         "earlier",
         true,
         false,
         true,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        MakeEarlierArchive(dir.Path());
        const std::string earlier = ReadFile(dir / "earlier.zip");
        MakeMediaSource(dir / "src");
        FakeMedia media(dir / "media", {row.capacity, row.capacity});
        media.allowFormat = !row.formatRefused;
        fs::copy_file(dir / "earlier.zip", media.Medium(1) / "set.zip");
        WriteFile(media.Medium(1) / "letter.txt", "beside the archive");
        WriteFile(media.Medium(2) / "old.txt", "on the second disk before");
        const fs::path archive = media.Drive() / "set.zip";
        DiskUser user;
        size_t answered = 0;
        user.onDisk = [&] {
            const int does = answered < row.does.size() ? row.does[answered] : 0;
            ++answered;
            if (does >= 2) media.Insert(2);
            if (does == 4) media.allowFormat = false;
            return does == 1 || does == 2 || does == 4 ? orv::NoticeAnswer::Ok : orv::NoticeAnswer::Cancel;
        };
        DiskUserScope scope(&user);
        ZipCommandRecord r = SetRecord(archive, dir / "src", row.choice);
        EXPECT_EQ(dzipS(r), row.result) << r.errorDetail;

        std::vector<std::string> questions;
        for (const std::string& q : row.questions) questions.push_back(q == "Q2" ? DiskQuestion(2) : formatQuestion);
        EXPECT_EQ(user.questions, questions);
        const fs::path aside = dir / "set (unfinished set).zip";
        std::vector<std::string> messages;
        for (std::string m : row.messages) {
            auto put = [&m](const std::string& key, const std::string& text) {
                if (const size_t at = m.find(key); at != std::string::npos) m.replace(at, key.size(), text);
            };
            put("ASIDE", ResourceTextWith(65371, {aside.string()}));
            put("BACK", ResourceTextWith(33301, {archive.string()}));
            put("VOLUME1", ResourceTextWith(33302, {"1", archive.string()}));
            messages.push_back(m);
        }
        EXPECT_EQ(user.messages, messages);

        // The first disk.
        const std::string disk1 = row.disk1;
        const fs::path onDisk1 = media.Medium(1) / "set.zip";
        if (disk1 == "earlier") EXPECT_EQ(ReadFile(onDisk1), earlier);
        if (disk1 == "volume") {
            EXPECT_TRUE(fs::exists(onDisk1));
            EXPECT_EQ(SpannedVolumeCount(onDisk1), 0u) << "the first volume of a set has no end record";
        }
        if (disk1 == "new set") {
            EXPECT_EQ(ExtractWholeSet(onDisk1, dir / "fromdisk"), kUnzipOk);
            EXPECT_EQ(ReadFile(dir / "fromdisk" / "src" / "letter.txt"), "written before");
            EXPECT_EQ(FilesUnder(dir / "fromdisk" / "src")["photo.raw"], FilesUnder(dir / "src")["photo.raw"]);
        }
        EXPECT_EQ(fs::exists(media.Medium(1) / "letter.txt"), row.letterOnDisk1);
        // The second disk: its file kept unless it was emptied for a volume.
        EXPECT_EQ(fs::exists(media.Medium(2) / "old.txt"), row.oldOnDisk2);
        if (row.result == kZipOk && row.capacity < (1u << 20)) {
            const fs::path last = CopyOffMedia(media, 2, "set.zip", dir / "copied");
            EXPECT_EQ(ExtractWholeSet(last, dir / "fromset"), kUnzipOk);
            EXPECT_EQ(ReadFile(dir / "fromset" / "src" / "letter.txt"), "written before");
        }
        // Beside the items: every entry, the earlier with the new, when the set was not finished.
        EXPECT_EQ(fs::exists(aside), row.unfinishedAside);
        if (row.unfinishedAside) {
            EXPECT_EQ(ExtractWholeSet(aside, dir / "out"), kUnzipOk);
            EXPECT_EQ(ReadFile(dir / "out" / "src" / "letter.txt"), "written before");
            EXPECT_EQ(FilesUnder(dir / "out" / "src")["photo.raw"], FilesUnder(dir / "src")["photo.raw"]);
        }
        EXPECT_FALSE(fs::exists(dir / "set (earlier archive).zip"));
    }
}

// Replace over an earlier set of two disks, stopped at the new set's second disk: the earlier
// set is read off both disks first and kept whole beside the items, and the first disk's file is
// named as a volume of the unfinished set; the earlier set's last disk is not touched.
TEST(MultiVolumeZip, StoppedReplaceOverASetKeepsTheWholeEarlierSet) {
    ScratchDir dir;
    fs::create_directories(dir / "old" / "src");
    WriteFile(dir / "old" / "src" / "old.raw", NoiseBytes(70000, 11));
    WriteFile(dir / "old" / "src" / "letter.txt", "written before");
    fs::create_directories(dir / "new" / "src");
    WriteFile(dir / "new" / "src" / "new.raw", NoiseBytes(70000, 12));
    FakeMedia media(dir / "media", {60000, 60000});
    DiskUser user;
    bool stopAtDisk2 = false;
    user.onDisk = [&] {
        if (stopAtDisk2 && user.questions.back() == DiskQuestion(2)) return orv::NoticeAnswer::Cancel;
        for (size_t k = 1; k <= 2; ++k)
            if (user.questions.back() == DiskQuestion(int(k))) media.Insert(k);
        return orv::NoticeAnswer::Ok;
    };
    DiskUserScope scope(&user);
    ZipCommandRecord first = SetRecord(media.Drive() / "set.zip", dir / "old" / "src", 0);
    ASSERT_EQ(dzipS(first), kZipOk) << first.errorDetail;
    ASSERT_EQ(media.Inserted(), 2u);
    const std::string lastVolume = ReadFile(media.Medium(2) / "set.zip");
    ASSERT_EQ(SpannedVolumeCount(media.Medium(2) / "set.zip"), 2u);

    user.questions.clear();
    stopAtDisk2 = true;
    ZipCommandRecord again = SetRecord(media.Drive() / "set.zip", dir / "new" / "src", 1);
    again.replace = true;
    EXPECT_EQ(dzipS(again), kZipAppCancelled);
    EXPECT_EQ(user.questions, (std::vector<std::string>{DiskQuestion(1), DiskQuestion(1), DiskQuestion(2)}));
    const fs::path aside = dir / "new" / "set (earlier archive).zip";
    EXPECT_EQ(user.messages,
              std::vector<std::string>{ResourceTextWith(65373, {aside.string()}) + "\n" +
                                       ResourceTextWith(33302, {"1", (media.Drive() / "set.zip").string()})});
    EXPECT_EQ(SpannedVolumeCount(aside), 1u);
    EXPECT_EQ(ExtractWholeSet(aside, dir / "out"), kUnzipOk);
    EXPECT_EQ(FilesUnder(dir / "out" / "src"), FilesUnder(dir / "old" / "src"));
    EXPECT_EQ(SpannedVolumeCount(media.Medium(1) / "set.zip"), 0u);
    EXPECT_EQ(ReadFile(media.Medium(2) / "set.zip"), lastVolume);
}

// A run stopped on the first disk, before its volume is there, after "Delete existing files" or
// "Format disk" took the earlier archive off it (by Cancel or by a write error): the archive
// goes back on the disk as it was. With another disk in the drive by then, it is kept beside
// the items and the user told where. "Keep existing files" never took it off.
namespace {
struct FirstDiskStop {
    enum Kind { kCancel, kWriteError, kCancelDiskTakenOut } kind = kCancel;
    FakeMedia* media = nullptr;
    bool stopped = false;
    std::optional<struct rlimit> was;  // the file size limit before a write error was made
};
// The run's status callback, called as the whole archive is made and after each write to a
// volume: the stop comes once the first volume is being written on the first disk.
int StopOnTheFirstDisk(const std::string&, uint32_t, void* user) {
    auto& stop = *static_cast<FirstDiskStop*>(user);
    if (stop.stopped) return 1;
    bool writing = false;
    for (const auto& e : fs::directory_iterator(stop.media->Medium(1)))
        writing |= e.path().filename() != "set.zip" && e.path().filename() != "letter.txt";
    if (!writing) return 0;
    switch (stop.kind) {
    case FirstDiskStop::kCancel: stop.stopped = true; return 1;
    case FirstDiskStop::kWriteError: {  // files grow to 16 KiB at most: the volume's next write fails
        if (stop.was) return 0;
        struct rlimit small {};
        ::getrlimit(RLIMIT_FSIZE, &small);
        stop.was = small;
        small.rlim_cur = 16 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        return 0;
    }
    case FirstDiskStop::kCancelDiskTakenOut:
        stop.stopped = true;
        stop.media->Insert(2);
        return 1;
    }
    return 0;
}
}  // namespace

TEST(MultiVolumeZip, StopOnTheFirstDiskKeepsTheEarlierArchive) {
    struct Row {
        const char* name;
        int choice;
        FirstDiskStop::Kind stop;
        bool replace;
        int result;
        bool backOnDisk;  // else kept beside the items
    };
    const Row rows[] = {
        {"keep files, cancel", 0, FirstDiskStop::kCancel, false, kZipAppCancelled, true},
        {"delete files, cancel", 1, FirstDiskStop::kCancel, false, kZipAppCancelled, true},
        {"format disk, cancel", 2, FirstDiskStop::kCancel, false, kZipAppCancelled, true},
        {"delete files, write error", 1, FirstDiskStop::kWriteError, false, kZipWriteFailure, true},
        {"format disk, write error", 2, FirstDiskStop::kWriteError, false, kZipWriteFailure, true},
        {"replace, delete files, cancel", 1, FirstDiskStop::kCancel, true, kZipAppCancelled, true},
        {"replace, format disk, write error", 2, FirstDiskStop::kWriteError, true, kZipWriteFailure, true},
        {"delete files, disk taken out, cancel", 1, FirstDiskStop::kCancelDiskTakenOut, false, kZipAppCancelled, false},
        {"format disk, disk taken out, cancel", 2, FirstDiskStop::kCancelDiskTakenOut, false, kZipAppCancelled, false},
    };
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        MakeEarlierArchive(dir.Path());
        const std::string earlier = ReadFile(dir / "earlier.zip");
        ASSERT_LT(earlier.size(), 16u * 1024);
        MakeMediaSource(dir / "src");
        FakeMedia media(dir / "media", {1 << 20, 1 << 20});
        media.allowFormat = true;
        fs::copy_file(dir / "earlier.zip", media.Medium(1) / "set.zip");
        WriteFile(media.Medium(1) / "letter.txt", "beside the archive");
        DiskUser user;
        DiskUserScope scope(&user);
        ZipCommandRecord r = SetRecord(media.Drive() / "set.zip", dir / "src", row.choice);
        r.replace = row.replace;
        FirstDiskStop stop;
        stop.kind = row.stop;
        stop.media = &media;
        r.statusCallback = StopOnTheFirstDisk;
        r.statusUser = &stop;
        const int result = dzipS(r);
        if (stop.was) ::setrlimit(RLIMIT_FSIZE, &*stop.was);
        EXPECT_EQ(result, row.result) << r.errorDetail;
        EXPECT_TRUE(user.questions.empty());
        const fs::path aside = dir / "set (earlier archive).zip";
        if (row.backOnDisk) {
            EXPECT_EQ(ReadFile(media.Medium(1) / "set.zip"), earlier);
            EXPECT_TRUE(user.messages.empty());
            EXPECT_FALSE(fs::exists(aside));
            // Nothing else of the run is left on the disk.
            std::string names;
            for (const auto& [name, digest] : FilesUnder(media.Medium(1))) names += name + " ";
            EXPECT_EQ(names, row.choice == 0 ? "letter.txt set.zip " : "set.zip ");
        } else {
            EXPECT_FALSE(fs::exists(media.Medium(1) / "set.zip"));
            EXPECT_EQ(ReadFile(aside), earlier);
            EXPECT_EQ(user.messages, std::vector<std::string>{ResourceTextWith(65373, {aside.string()})});
        }
    }
    std::signal(SIGXFSZ, oldHandler);
}

// An earlier set over three disks, its first disk emptied for the new set's first volume and the
// run cancelled there: the earlier set, read from its disks and joined, is kept beside the items.
TEST(MultiVolumeZip, StopOnTheFirstDiskKeepsAnEarlierSetJoined) {
    ScratchDir dir;
    MakeMediaSource(dir / "src");
    FakeMedia media(dir / "media", std::vector<uint64_t>(3, 60000));
    DiskUser user;
    user.onDisk = [&] {
        for (size_t k = 1; k <= 3; ++k)
            if (user.questions.back() == DiskQuestion(int(k))) media.Insert(k);
        return orv::NoticeAnswer::Ok;
    };
    DiskUserScope scope(&user);
    ZipCommandRecord first = SetRecord(media.Drive() / "set.zip", dir / "src", 0);
    ASSERT_EQ(dzipS(first), kZipOk) << first.errorDetail;
    ASSERT_EQ(media.Inserted(), 3u);
    fs::create_directories(dir / "more");
    WriteFile(dir / "more" / "added.txt", "added later");
    user.questions.clear();
    ZipCommandRecord again = SetRecord(media.Drive() / "set.zip", dir / "more", 1);
    FirstDiskStop stop;
    stop.media = &media;
    again.statusCallback = StopOnTheFirstDisk;
    again.statusUser = &stop;
    EXPECT_EQ(dzipS(again), kZipAppCancelled);
    EXPECT_EQ(user.questions, (std::vector<std::string>{DiskQuestion(1), DiskQuestion(2), DiskQuestion(1)}));
    EXPECT_FALSE(fs::exists(media.Medium(1) / "set.zip"));
    const fs::path aside = dir / "set (earlier archive).zip";
    EXPECT_EQ(user.messages, std::vector<std::string>{ResourceTextWith(65373, {aside.string()})});
    EXPECT_EQ(SpannedVolumeCount(aside), 1u);
    EXPECT_EQ(ExtractWholeSet(aside, dir / "out"), kUnzipOk);
    EXPECT_EQ(FilesUnder(dir / "out" / "src"), FilesUnder(dir / "src"));
    EXPECT_FALSE(fs::exists(dir / "out" / "more"));
}

// Cancelled at the second disk, the first written over: the archive's entries are kept beside
// the items; where that folder takes no file, in the home folder; where neither does, on the
// disk in the drive; and where nothing takes it, the user is told so.
TEST(MultiVolumeZip, UnfinishedSetIsKeptWhereAFolderTakesIt) {
    {
        ScratchDir probe;
        LockedFolder lock(probe.Path());
        if (!lock.Locked()) ORV_SKIP_MISSING() << "a folder cannot be made to refuse new files here";
    }
    struct Row {
        const char* name;
        bool lockItems, lockHome, lockDisk;
        const char* keptIn;  // "items", "home", "disk" or "" (nowhere)
    };
    const Row rows[] = {
        {"beside the items", false, false, false, "items"},
        {"the items' folder takes no file: the home folder", true, false, false, "home"},
        {"nor does the home folder: the disk in the drive", true, true, false, "disk"},
        {"nothing takes it: said so", true, true, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        MakeEarlierArchive(dir.Path());
        fs::create_directories(dir / "desk");
        MakeMediaSource(dir / "desk" / "src");
        HomeFolder home(dir / "home");
        FakeMedia media(dir / "media", {100000, 100000});
        fs::copy_file(dir / "earlier.zip", media.Medium(1) / "set.zip");
        DiskUser user;
        std::optional<LockedFolder> lockedDisk;
        user.onDisk = [&] {
            if (row.lockDisk) lockedDisk.emplace(media.Medium(1));
            return orv::NoticeAnswer::Cancel;
        };
        DiskUserScope scope(&user);
        std::optional<LockedFolder> lockedItems, lockedHome;
        if (row.lockItems) lockedItems.emplace(dir / "desk");
        if (row.lockHome) lockedHome.emplace(dir / "home");
        ZipCommandRecord r = SetRecord(media.Drive() / "set.zip", dir / "desk" / "src", 0);
        EXPECT_EQ(dzipS(r), kZipAppCancelled);
        lockedItems.reset();
        lockedHome.reset();
        lockedDisk.reset();
        EXPECT_EQ(user.questions, (std::vector<std::string>{DiskQuestion(2)}));
        const std::string where = row.keptIn;
        if (where.empty()) {
            ASSERT_EQ(user.messages.size(), 1u);
            const std::string said = LoadResourceText(65372);
            EXPECT_EQ(user.messages[0].rfind(said.substr(0, said.find("%s")), 0), 0u) << user.messages[0];
            // The locked disk keeps the first volume, and the message names it.
            EXPECT_NE(user.messages[0].find(ResourceTextWith(33302, {"1", r.zipFile})), std::string::npos)
                << user.messages[0];
            continue;
        }
        const fs::path aside = (where == "items"  ? dir / "desk"
                                : where == "home" ? dir / "home"
                                                  : media.Drive()) /
                               "set (unfinished set).zip";
        // The disk was in the drive: the earlier archive is back on it.
        EXPECT_EQ(user.messages, std::vector<std::string>{ResourceTextWith(65371, {aside.string()}) + "\n" +
                                                          ResourceTextWith(33301, {r.zipFile})});
        EXPECT_EQ(ReadFile(media.Medium(1) / "set.zip"), ReadFile(dir / "earlier.zip"));
        EXPECT_EQ(ExtractWholeSet(aside, dir / "out"), kUnzipOk);
        EXPECT_EQ(ReadFile(dir / "out" / "src" / "letter.txt"), "written before");
        EXPECT_EQ(FilesUnder(dir / "out" / "src")["photo.raw"], FilesUnder(dir / "desk" / "src")["photo.raw"]);
    }
}

// A disk the run cannot take is asked for again with the reason: the full first disk of the
// earlier set, its files kept, has too little room for the new set's first volume.
TEST(MultiVolumeZip, DiskAskedForAgainSaysWhy) {
    ScratchDir dir;
    MakeMediaSource(dir / "src");
    constexpr uint64_t kCapacity = 60000;
    FakeMedia media(dir / "media", std::vector<uint64_t>(7, kCapacity));
    DiskUser user;
    size_t fresh = 4;  // the first empty disk once the earlier set is written
    user.onDisk = [&] {
        if (user.questions.size() > 12) return orv::NoticeAnswer::Cancel;
        const std::string& q = user.questions.back();
        for (size_t k = 1; k <= 3; ++k)
            if (q == DiskQuestion(int(k))) {
                media.Insert(k);
                return orv::NoticeAnswer::Ok;
            }
        if (fresh > 7) return orv::NoticeAnswer::Cancel;
        media.Insert(fresh++);  // asked again: an empty disk
        return orv::NoticeAnswer::Ok;
    };
    DiskUserScope scope(&user);
    ZipCommandRecord first = SetRecord(media.Drive() / "set.zip", dir / "src", 0);
    ASSERT_EQ(dzipS(first), kZipOk) << first.errorDetail;
    ASSERT_EQ(media.Inserted(), 3u);
    const uint64_t freeOnFirst = kCapacity - fs::file_size(media.Medium(1) / "set.zip");
    fs::create_directories(dir / "more");
    WriteFile(dir / "more" / "added.txt", "added later");
    user.questions.clear();
    ZipCommandRecord again = SetRecord(media.Drive() / "set.zip", dir / "more", 0);
    // (The earlier set's disks are full: each volume of the new set goes on an empty disk.)
    ASSERT_EQ(dzipS(again), kZipOk) << again.errorDetail;
    ASSERT_GE(user.questions.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(user.questions.begin(), user.questions.begin() + 4),
        (std::vector<std::string>{DiskQuestion(1), DiskQuestion(2), DiskQuestion(1),
                                  ResourceTextWith(65375, {std::to_string(freeOnFirst)}) + "\n" + DiskQuestion(1)}));
}

// A medium is its file system, wherever it is mounted: the identity of each mounted image is
// the UUID that blkid reads from it, the same when the image comes back at another path, and
// another image at the first path is another medium.
TEST(MultiVolumeZip, MountedMediumIsKnownByItsFileSystem) {
    if (::geteuid() != 0) ORV_SKIP_FOR_THIS_USER() << "loop mounts need root";
    ORV_NEED_TOOL("/usr/sbin/mkfs.ext2");
    ORV_NEED_TOOL("/usr/sbin/blkid");
    ScratchDir dir;
    LoopMedia media(dir / "mnt");
    media.MakeImage(dir / "one.img", 100 * 1024);
    media.MakeImage(dir / "two.img", 100 * 1024);
    if (!media.Mount(1, "A")) ORV_SKIP_MISSING() << "no loop device can be mounted here";
    auto uuid = [&](const char* image) {
        std::string out = Capture({"/usr/sbin/blkid", "-p", "-s", "UUID", "-o", "value", (dir / image).string()});
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return "uuid:" + out;
    };
    auto idAt = [&](const std::string& point) {
        auto m = media.RemovableMediumOf(media.Point(point) / "set.zip");
        return m ? m->id : std::string("none");
    };
    const std::string one = uuid("one.img"), two = uuid("two.img");
    ASSERT_NE(one, two);
    EXPECT_EQ(idAt("A"), one);
    ASSERT_TRUE(media.Change(2, "A"));
    EXPECT_EQ(idAt("A"), two);
    ASSERT_TRUE(media.Change(1, "B"));
    EXPECT_EQ(idAt("B"), one);
}

// Real small file systems: ext2 images the test makes, mounted one at a time at the drive's
// mount point, the room each reports being the file system's own. The set fills real disks
// and reads back from copies of them.
TEST(MultiVolumeZip, SetAcrossLoopMountedImages) {
    if (::geteuid() != 0) ORV_SKIP_FOR_THIS_USER() << "loop mounts need root";
    ORV_NEED_TOOL("/usr/sbin/mkfs.ext2");
    ORV_NEED_TOOL("/usr/bin/7z");
    ScratchDir dir;
    MakeMediaSource(dir / "src");
    LoopMedia media(dir / "mnt");
    for (int k = 1; k <= 4; ++k) media.MakeImage(dir / ("disk" + std::to_string(k) + ".img"), 160 * 1024);
    if (!media.Mount(1, "drive")) ORV_SKIP_MISSING() << "no loop device can be mounted here";
    const fs::path point = media.Point("drive");

    size_t inserted = 1;
    DiskUser user;
    user.onDisk = [&] { return media.Change(++inserted, "drive") ? orv::NoticeAnswer::Ok : orv::NoticeAnswer::Cancel; };
    DiskUserScope scope(&user);
    ZipCommandRecord r = SetRecord(point / "set.zip", dir / "src", 0);
    ASSERT_EQ(dzipS(r), kZipOk) << r.errorDetail;
    ASSERT_GE(inserted, 2u);

    // Each disk's volume copied off under the split names reads in 7z and in our engine.
    fs::create_directories(dir / "copied");
    const auto names = SplitVolumeNames(dir / "copied" / "set.zip", uint32_t(inserted));
    for (size_t k = 1; k <= inserted; ++k) {
        ASSERT_TRUE(media.Change(k, "drive"));
        fs::copy_file(point / "set.zip", names[k - 1]);
    }
    const auto source = FilesUnder(dir / "src");
    RunTool({"/usr/bin/7z", "x", "-y", "-bd", "-o" + (dir / "by7z").string(), names.back().string()}, dir.Path());
    EXPECT_EQ(FilesUnder(dir / "by7z" / "src"), source);
    EXPECT_EQ(ExtractWholeSet(names.back(), dir / "byengine"), kUnzipOk);
    EXPECT_EQ(FilesUnder(dir / "byengine" / "src"), source);
}

// Sticks as a desktop mounts them, each at a path of its own name: ext2 images mounted each
// under its own folder. An archive already on the first disk is added to with the multi-volume
// word: the set keeps the earlier entry, and each next disk is taken where it is mounted, asked
// for once. It reads back in 7z, in unzip once zip joined it, and disk by disk from the mounts
// as the archive view reads it, where a wrong middle disk offered first is asked for again.
TEST(MultiVolumeZip, SetAcrossImagesMountedAtPathsOfTheirOwn) {
    if (::geteuid() != 0) ORV_SKIP_FOR_THIS_USER() << "loop mounts need root";
    ORV_NEED_TOOL("/usr/sbin/mkfs.ext2");
    ORV_NEED_TOOL("/usr/bin/7z");
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/unzip");
    ScratchDir dir;
    // Files of noise a quarter of a disk each: every volume holds the start of some entry.
    fs::create_directories(dir / "src");
    for (uint32_t k = 0; k < 10; ++k)
        WriteFile(dir / "src" / ("part" + std::to_string(k) + ".raw"), NoiseBytes(24 * 1024, 100 + k));
    fs::create_directories(dir / "earlier");
    WriteFile(dir / "earlier" / "letter.txt", "written before the set");
    LoopMedia media(dir / "mnt");
    for (int k = 1; k <= 6; ++k) media.MakeImage(dir / ("disk" + std::to_string(k) + ".img"), 100 * 1024);
    auto label = [](size_t k) { return "DISK" + std::to_string(k); };
    if (!media.Mount(1, label(1))) ORV_SKIP_MISSING() << "no loop device can be mounted here";
    const fs::path rel = fs::path("backup") / "set.zip";
    fs::create_directories(media.Point(label(1)) / "backup");
    RunTool({"/usr/bin/zip", "-q", "-r", (media.Point(label(1)) / rel).string(), "earlier"}, dir.Path());

    size_t inserted = 1;
    DiskUser user;
    user.onDisk = [&] {
        if (inserted == 6) return orv::NoticeAnswer::Cancel;
        ++inserted;
        return media.Change(inserted, label(inserted)) ? orv::NoticeAnswer::Ok : orv::NoticeAnswer::Cancel;
    };
    DiskUserScope scope(&user);
    // (The user reaches the first disk through a link.)
    fs::create_directory_symlink(media.Point(label(1)), dir / "stick");
    ZipCommandRecord r = SetRecord(dir / "stick" / rel, dir / "src", 0);
    ASSERT_EQ(dzipS(r), kZipOk) << r.errorDetail;
    const size_t used = inserted;
    ASSERT_GE(used, 4u);  // two middle disks at least
    std::vector<std::string> asked;
    for (size_t k = 2; k <= used; ++k) asked.push_back(DiskQuestion(int(k)));
    EXPECT_EQ(user.questions, asked);

    const auto bySource = FilesUnder(dir / "src");

    fs::create_directories(dir / "copied");
    const auto names = SplitVolumeNames(dir / "copied" / "set.zip", uint32_t(used));
    for (size_t k = 1; k <= used; ++k) {
        ASSERT_TRUE(media.Change(k, label(k)));
        fs::copy_file(media.Point(label(k)) / rel, names[k - 1]);
    }
    RunTool({"/usr/bin/7z", "x", "-y", "-bd", "-o" + (dir / "by7z").string(), names.back().string()}, dir.Path());
    EXPECT_EQ(FilesUnder(dir / "by7z" / "src"), bySource);
    EXPECT_EQ(FilesUnder(dir / "by7z" / "earlier"), FilesUnder(dir / "earlier"));
    RunTool({"/usr/bin/zip", "-q", "-s", "0", names.back().string(), "--out", (dir / "joined.zip").string()},
            dir.Path());
    RunTool({"/usr/bin/unzip", "-q", (dir / "joined.zip").string(), "-d", (dir / "byunzip").string()}, dir.Path());
    EXPECT_EQ(FilesUnder(dir / "byunzip" / "src"), bySource);
    EXPECT_EQ(FilesUnder(dir / "byunzip" / "earlier"), FilesUnder(dir / "earlier"));

    // Read from the mounts with the last disk in: asked for disk 2, the user first puts in disk
    // 3, a middle disk of the same set, which is not taken.
    ASSERT_TRUE(media.Change(used, label(used)));
    std::vector<size_t> offered = {1, 3, 2};
    for (size_t k = 3; k < used; ++k) offered.push_back(k);
    std::vector<uint32_t> disksAsked;
    size_t next = 0;
    auto insert = [&](uint32_t disk, uint32_t count) {
        EXPECT_EQ(count, used);
        disksAsked.push_back(disk);
        if (next == offered.size()) return false;
        const size_t k = offered[next++];
        return media.Change(k, label(k));
    };
    std::string detail;
    const fs::path read = CopyVolumesFromMedia(media.Point(label(used)) / rel, dir / "read", insert, detail);
    ASSERT_FALSE(read.empty()) << detail;
    std::vector<uint32_t> wanted = {1, 2, 2};
    for (uint32_t k = 3; k < used; ++k) wanted.push_back(k);
    EXPECT_EQ(disksAsked, wanted);
    ListingContext listing;
    ASSERT_TRUE(ListArchive(listing, read, kArchiveDetect));
    EXPECT_EQ(ExtractWholeSet(read, dir / "byengine"), kUnzipOk);
    EXPECT_EQ(FilesUnder(dir / "byengine" / "src"), bySource);
    EXPECT_EQ(FilesUnder(dir / "byengine" / "earlier"), FilesUnder(dir / "earlier"));
}
