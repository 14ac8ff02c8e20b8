// Multi-volume ZIP sets over removable media: the Zip dialog's record with the multi-volume
// word writes the set across small media (folders behind a drive link that the test's user
// swaps when asked), each volume full before the next disk is asked for; copied into one
// folder the set reads back in 7z, in unzip after zip joins it, and in our own engine, equal to
// the source. A split set that zip makes reads in our engine too. Cancelling, a fixed disk, a
// source on the same medium and the disk choices are checked against what is left on the media.
#include <gtest/gtest.h>

#include <unistd.h>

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
// no temporary file stays on the medium in the drive.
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
    EXPECT_EQ(dzipS(r), kZipAppCancelled);
    EXPECT_EQ(user.questions, (std::vector<std::string>{DiskQuestion(2), DiskQuestion(2)}));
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
    const std::string formatFailed = LoadResourceText(65103) + "\nNot authorized to perform operation";
    const Row rows[] = {
        {"keep files", 0, false, true, false, kZipOk, {}, true},
        {"delete files", 1, false, true, false, kZipOk, {}, false},
        {"format refused: says why, keeps the files", 2, false, true, false, kZipOk, {formatFailed}, true},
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

// Real small file systems: ext2 images the test makes, mounted one at a time at the drive's
// mount point (loop mounts: root only), the room each reports being the file system's own. The
// set fills real disks and reads back from copies of them.
TEST(MultiVolumeZip, SetAcrossLoopMountedImages) {
    if (::geteuid() != 0) ORV_SKIP_FOR_THIS_USER() << "loop mounts need root";
    ORV_NEED_TOOL("/usr/sbin/mkfs.ext2");
    ORV_NEED_TOOL("/usr/bin/7z");
    ScratchDir dir;
    MakeMediaSource(dir / "src");
    const fs::path point = dir / "drive";
    fs::create_directories(point);
    std::vector<fs::path> images;
    for (int k = 1; k <= 4; ++k) {
        images.push_back(dir / ("disk" + std::to_string(k) + ".img"));
        WriteFile(images.back(), std::string(160 * 1024, '\0'));
        RunTool({"/usr/sbin/mkfs.ext2", "-q", "-F", "-m", "0", images.back().string()}, dir.Path());
    }
    auto run = [](const std::vector<std::string>& argv) {
        orv::SpawnOptions options;
        options.searchPath = false;
        options.nullStdio = true;
        return orv::RunProcess(argv, options);
    };
    auto mount = [&](size_t k) { return run({"/bin/mount", "-o", "loop", images.at(k - 1).string(), point.string()}); };
    struct Unmount {
        std::function<void()> f;
        ~Unmount() { f(); }
    } unmount{[&] { run({"/bin/umount", point.string()}); }};
    if (mount(1) != 0) ORV_SKIP_MISSING() << "no loop device can be mounted here";

    // The drive at the mount point is removable; its room is what the file system says.
    struct LoopDrive final : plat::DriveTypes {
        fs::path point;
        std::optional<plat::RemovableMedium> RemovableMediumOf(const fs::path& path) override {
            const std::string p = fs::absolute(path).lexically_normal().string();
            if (p != point.string() && p.rfind(point.string() + "/", 0) != 0) return std::nullopt;
            return plat::RemovableMedium{point, "/dev/loop"};
        }
        std::optional<uint64_t> FreeBytes(const fs::path& root) override {
            return plat::SystemDriveTypes().FreeBytes(root);
        }
        bool Format(const plat::RemovableMedium&, std::string& why) override {
            why = "not here";
            return false;
        }
    } drive;
    drive.point = point;
    plat::SetDriveTypes(&drive);
    struct Restore {
        ~Restore() { plat::SetDriveTypes(nullptr); }
    } restore;
    size_t inserted = 1;
    DiskUser user;
    user.onDisk = [&] {
        run({"/bin/umount", point.string()});
        return mount(++inserted) == 0 ? orv::NoticeAnswer::Ok : orv::NoticeAnswer::Cancel;
    };
    DiskUserScope scope(&user);
    ZipCommandRecord r = SetRecord(point / "set.zip", dir / "src", 0);
    ASSERT_EQ(dzipS(r), kZipOk) << r.errorDetail;
    ASSERT_GE(inserted, 2u);
    run({"/bin/umount", point.string()});

    // Each disk's volume copied off under the split names reads in 7z and in our engine.
    fs::create_directories(dir / "copied");
    const auto names = SplitVolumeNames(dir / "copied" / "set.zip", uint32_t(inserted));
    for (size_t k = 1; k <= inserted; ++k) {
        ASSERT_EQ(mount(k), 0);
        fs::copy_file(point / "set.zip", names[k - 1]);
        run({"/bin/umount", point.string()});
    }
    const auto source = FilesUnder(dir / "src");
    RunTool({"/usr/bin/7z", "x", "-y", "-bd", "-o" + (dir / "by7z").string(), names.back().string()}, dir.Path());
    EXPECT_EQ(FilesUnder(dir / "by7z" / "src"), source);
    EXPECT_EQ(ExtractWholeSet(names.back(), dir / "byengine"), kUnzipOk);
    EXPECT_EQ(FilesUnder(dir / "byengine" / "src"), source);
}
