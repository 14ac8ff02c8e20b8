// The Image Manager's files and run: candidate paths, targets under each overwrite rule, the
// sound of a JPEG made by the generator in tools/, and each operation's output beside the same
// operation done by jpegtran or ImageMagick on the same file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "batch/ImageManagerFiles.h"
#include "batch/ImageManagerOps.h"
#include "batch/ImageManagerRun.h"
#include "batch/ImageManagerSettings.h"
#include "common/FileTypeCodes.h"
#include "imaging/formats/OpeningFilters.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/profile/Profile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace batch;
using orv::test::ReadFile;
using orv::test::ScratchDir;

// The tests call these tools by absolute path, so PATH plays no part; a run that yields no result
// fails the ASSERT_TRUE around it.
const char* kConvert = "/usr/bin/convert";
const char* kJpegtran = "/usr/bin/jpegtran";
const char* kExiftool = "/usr/bin/exiftool";
const char* kIcc = "/usr/share/color/icc/ghostscript/default_rgb.icc";

std::string S(const std::filesystem::path& p) { return p.string(); }

// The fixed seed makes the fractal the same on each run, so a failing comparison can be repeated.
// The ASSERT ends only this helper, not the test that called it: a test whose picture could not be
// made runs on and fails later, where the file is first needed.
void MakePicture(const std::filesystem::path& path, const std::string& size, const char* kind = "plasma:fractal") {
    ASSERT_TRUE(orv::test::Run({kConvert, "-seed", "7", "-size", size, kind, "-depth", "8", S(path)})) << path;
}

// The published opening filters the save formats are looked up in.
class ImageManagerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Both folders point into the scratch directory, which is still empty here, so no filter
        // files from the machine running the tests come into play.
        db_ = std::make_unique<orv::OpeningFilterDatabase>(
            orv::OpeningFilterDatabase::Folders{dir_.Path(), dir_.Path()}, true);
        db_->LoadOpeningFilters();
    }
    // Googletest calls TearDown before it destroys the fixture's members, so the published table
    // is withdrawn while db_ is still alive and the next test does not start with this one's.
    void TearDown() override { orv::PublishOpeningPatternTable(nullptr); }

    // Plans one file with default optimize settings, no palette and an empty overwrite question,
    // for tests that expect the plan to go ahead. The check is an EXPECT because a fatal assertion
    // cannot be used in a function that returns a value; a refused plan therefore still hands back
    // its job. Tests that expect a refusal call PlanFile themselves.
    FileJob Job(const std::string& source, ImageManagerSettings s) {
        RealTargetFileSystem fs;
        FilePlan plan = PlanFile(source, s, OptimizeSettings{}, CustomPalette{}, fs, {});
        EXPECT_TRUE(plan.proceed) << source << ": " << plan.report.status << " " << plan.report.detail;
        return plan.job;
    }

    // Members are destroyed in reverse order, so db_ goes before the directory it was given; keep
    // dir_ declared first.
    ScratchDir dir_;
    std::unique_ptr<orv::OpeningFilterDatabase> db_;
};

// The extension starts at the last dot of the file name: "a.b.jpg" keeps "a.b", and the dot in
// "my.photos" is not taken for one, so IMG_1 gets its extension appended. Choice 7 leaves .tif as
// it is and a name without an extension bare, but turns the unknown .QZT into .png.
TEST(ImageManagerPaths, CandidatesCutTheFileNameOnly) {
    struct Row {
        const char* source;
        int format;  // Change Format choice
        const char* changed;
        const char* sound;
    } rows[] = {
        {"/p/a.b.jpg", 1, "/p/a.b.png", "/p/a.b.wav"},
        {"/p/my.photos/IMG_1", 0, "/p/my.photos/IMG_1.jpg", "/p/my.photos/IMG_1.wav"},
        {"/p/noext", 7, "/p/noext", "/p/noext.wav"},
        {"/p/photo.QZT", 7, "/p/photo.png", "/p/photo.wav"},
        {"/p/photo.tif", 7, "/p/photo.tif", "/p/photo.wav"},
        {"/p/x.JPG", 6, "/p/x.tga", "/p/x.wav"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ChangeFormatCandidate(r.source, r.format), r.changed) << r.source;
        EXPECT_EQ(SoundCandidate(r.source), r.sound) << r.source;
    }
    // The match ignores case and accepts .JPE; in the second path the ".jpg" belongs to a folder,
    // and the file "b" has no extension.
    EXPECT_TRUE(HasJpegExtension("/a/b.JPE"));
    EXPECT_FALSE(HasJpegExtension("/a.jpg/b"));
}

// The aspect ratio is kept while the longer side is brought to the chosen size. For choice 4,
// 4000x3000 is scaled by 300/4000 = 0.075, which gives 300x225, and 200x100 grows by 1.5 to
// 300x150. A portrait picture is measured by its height: 3000x4000 under choice 1 is scaled by
// 1024/4000 = 0.256 to 768x1024. A picture that keeps its size gets the same flags as one that
// shrinks.
TEST(ImageManagerPaths, PhotoExportSizes) {
    struct Row {
        int choice, w, h, outW, outH;
        uint32_t flags;
    } rows[] = {
        {4, 200, 100, 300, 150, 0x10000},     // enlarging: Lanczos-3
        {4, 4000, 3000, 300, 225, 0x110000},  // shrinking: triangle
        {0, 640, 480, 640, 480, 0x110000},    // its own size
        {1, 3000, 4000, 768, 1024, 0x110000}, {3, 640, 100, 640, 100, 0x110000},
    };
    for (const Row& r : rows) {
        const ExportPlan p = PlanPhotoExport(r.choice, r.w, r.h);
        EXPECT_EQ(p.width, r.outW) << r.choice << " " << r.w << "x" << r.h;
        EXPECT_EQ(p.height, r.outH);
        EXPECT_EQ(p.flags, r.flags);
    }
}

TEST(ImageManagerSettingsTest, StoredChoicesComeBackPerOperation) {
    plat::Profile profile;
    ImageManagerSettings fresh;
    // Nothing has been saved in this profile yet, so what Load returns here are the defaults.
    fresh.Load(profile, kOpSound, 96);
    EXPECT_EQ(fresh.processMode, 1);  // Remove Sound when nothing is stored
    EXPECT_EQ(fresh.keepFileTime, 1);
    EXPECT_EQ(fresh.exportSize, 3);
    EXPECT_EQ(fresh.nameMask, "%f (%n)");

    ImageManagerSettings s = fresh;
    s.operation = kOpResize;
    // The mode, the mask and the file time setting all differ from the defaults checked above, so
    // a Load that fell back to defaults could not pass the checks below.
    s.processMode = 0;
    s.overwriteMode = kOverwriteRename;
    s.targetFolder = "/out";
    s.nameMask = "%f-%n";
    s.closeWhenDone = 1;
    s.keepFileTime = 0;
    s.Save(profile);
    ImageManagerSettings back;
    back.Load(profile, kOpResize, 96);
    EXPECT_EQ(back.processMode, 0);
    EXPECT_EQ(back.overwriteMode, kOverwriteRename);
    EXPECT_EQ(back.targetFolder, "/out");
    EXPECT_EQ(back.nameMask, "%f-%n");
    EXPECT_EQ(back.closeWhenDone, 1);
    EXPECT_EQ(back.keepFileTime, 0);
    // The object is reused on purpose: it still holds mode 0 from the resize, so reading 1 shows
    // that Load writes the default over an old value when the operation has nothing stored.
    back.Load(profile, kOpRotate, 96);  // another operation keeps its own mode
    EXPECT_EQ(back.processMode, 1);
}

// Four paths go in and three come out, because the duplicate A.jpg is dropped. Byte order puts "A"
// (0x41) before "a" (0x61) whatever the locale, where a dictionary order could mix the two cases.
TEST(ImageManagerSettingsTest, RunVisitsFilesInByteOrder) {
    EXPECT_EQ(SortFilesByPath({"/d/b.jpg", "/d/A.jpg", "/d/a.jpg", "/d/A.jpg"}),
              (std::vector<std::string>{"/d/A.jpg", "/d/a.jpg", "/d/b.jpg"}));
}

// With x.jpg and "x (2).jpg" both taken, renaming must arrive at "x (3).jpg". No "x (1).jpg"
// exists, and yet it is not chosen, so numbering starts at 2. A target that is given up still
// reports the path that was in the way.
TEST(ImageManagerTargets, OverwriteRules) {
    ScratchDir dir;
    const std::string x = S(dir / "x.jpg");
    orv::test::WriteFile(x, "old");
    orv::test::WriteFile(dir / "x (2).jpg", "old");
    RealTargetFileSystem fs;
    int asked = 0;
    struct Row {
        const char* name;
        int mode;
        bool answer;
        TargetKind kind;
        std::string path;
        const char* text;
    } rows[] = {
        {"overwrite all", kOverwriteAll, false, TargetKind::Write, x, "Overwrite"},
        {"do not overwrite", kOverwriteNever, false, TargetKind::GiveUp, x, "Skipped"},
        {"prompt, yes", kOverwritePrompt, true, TargetKind::Write, x, ""},
        {"prompt, no", kOverwritePrompt, false, TargetKind::GiveUp, x, "Skipped"},
        {"auto rename", kOverwriteRename, false, TargetKind::Write, S(dir / "x (3).jpg"), ""},
    };
    for (const Row& r : rows) {
        ImageManagerSettings s;
        s.overwriteMode = r.mode;
        // Counts its calls, so the test can tell a rule that decided alone from one that asked.
        const TargetDecision d = ResolveTargetPath(x, s, fs, [&](const std::string&) {
            ++asked;
            return r.answer;
        });
        EXPECT_EQ(d.kind, r.kind) << r.name;
        EXPECT_EQ(d.path, r.path) << r.name;
        EXPECT_EQ(d.text, r.text) << r.name;
    }
    // Only the two prompt rows may ask; the other three rules have to settle the matter without
    // the user.
    EXPECT_EQ(asked, 2);

    // A file nobody may read and a dangling link are there all the same.
    const std::string locked = S(dir / "locked.png"), dangling = S(dir / "dangling.png");
    // With mode 0 the file cannot be opened by an ordinary user, so an existence check made by
    // opening it would call the name free.
    orv::test::WriteFile(locked, "x");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // A check that follows links would find nothing at the other end and report the name as free.
    // The link itself occupies the name, so under this rule the target must be given up.
    ASSERT_EQ(::symlink("/nonexistent/target", dangling.c_str()), 0);
    ImageManagerSettings never;
    never.overwriteMode = kOverwriteNever;
    for (const std::string& p : {locked, dangling})
        EXPECT_EQ(ResolveTargetPath(p, never, fs, {}).kind, TargetKind::GiveUp) << p;

    // A mask that would leave the folder is not used; a mask without %n falls back as well.
    ImageManagerSettings rename;
    rename.overwriteMode = kOverwriteRename;
    // Without %n each attempt would produce the same name, and "../" would place the file outside
    // the target folder; a mask with %n twice is turned down too. In each case the result is the
    // name the default mask gives.
    for (const char* mask : {"../%f%n", "%f", "%n%n%f"}) {
        rename.nameMask = mask;
        EXPECT_EQ(ResolveTargetPath(x, rename, fs, {}).path, S(dir / "x (3).jpg")) << mask;
    }
}

TEST(ImageManagerTargets, TargetFolderIsMadeOrTheFileFails) {
    ScratchDir dir;
    RealTargetFileSystem fs;
    ImageManagerSettings s;
    // Neither "out" nor "deeper" exists, so both levels have to be created. That happens while the
    // path is being resolved, before any picture is written. The source need not exist: only its
    // file name goes into the target.
    s.targetFolder = S(dir / "out/deeper");
    TargetDecision d = ResolveTargetPath("/src/my.photos/IMG_1.jpg", s, fs, {});
    EXPECT_EQ(d.kind, TargetKind::Write);
    EXPECT_EQ(d.path, S(dir / "out/deeper/IMG_1.jpg"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "out/deeper"));

    // A plain file where a folder is needed makes creating "file/sub" impossible, even for a user
    // whom permissions would not stop. The result is Fail rather than GiveUp, and the text names
    // the folder.
    orv::test::WriteFile(dir / "file", "x");
    s.targetFolder = S(dir / "file/sub");
    d = ResolveTargetPath("/src/a.jpg", s, fs, {});
    EXPECT_EQ(d.kind, TargetKind::Fail);
    EXPECT_NE(d.text.find("file/sub"), std::string::npos) << d.text;
}

TEST_F(ImageManagerFiles, SoundIsExtractedAndRemovedKeepingTheProfile) {
    const auto plain = dir_ / "plain.jpg", photo = dir_ / "photo.JPG", wave = dir_ / "made.wav";
    MakePicture(plain, "61x47");
    // The generator puts the sound and the ICC profile into a copy of plain.jpg and also writes
    // the bare sound as made.wav. The test then has a reference for each half: the wave for
    // extracting and plain.jpg for removing.
    ASSERT_TRUE(orv::test::Run({"/usr/bin/python3", S(orv::test::SourceDir() / "tools/make-sound-jpeg.py"), S(plain),
                                S(photo), S(wave), "--icc", kIcc, "--seconds", "9"}));

    // Extract: photo.wav beside it, byte for byte the sound that went in.
    ImageManagerSettings s;
    s.operation = kOpSound;
    // For the sound operation, mode 0 extracts and mode 1 removes.
    s.processMode = 0;
    FileReport r = RunFileJob(Job(S(photo), s));
    ASSERT_EQ(r.outcome, FileOutcome::Done) << r.status << r.detail;
    EXPECT_EQ(r.to, S(dir_ / "photo.wav"));
    EXPECT_EQ(ReadFile(dir_ / "photo.wav"), ReadFile(wave));

    // Remove in place, keeping the file time to the nanosecond.
    const auto iccBefore = orv::test::Run({kExiftool, "-b", "-ICC_Profile", S(photo)});
    // The first entry is the access time and the second the modification time. They differ in both
    // seconds and nanoseconds, so swapping them or rounding to whole seconds shows up.
    const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
    s.processMode = 1;
    r = RunFileJob(Job(S(photo), s));
    ASSERT_EQ(r.outcome, FileOutcome::Done) << r.status << r.detail;
    struct stat st {};  // before anything reads the file again
    ASSERT_EQ(::stat(photo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(st.st_atim.tv_nsec, 123456789);
    const std::string after = ReadFile(photo);
    // FPXR is the signature of the segments that carry the sound. ICC profiles sit in segments
    // with the same APP2 marker, so removal has to go by signature and not by marker, which is why
    // the profile is compared next.
    EXPECT_EQ(after.find("FPXR"), std::string::npos);
    // Without this check, a profile missing both before and after would count as preserved.
    ASSERT_TRUE(iccBefore && !iccBefore->empty());
    EXPECT_EQ(orv::test::Run({kExiftool, "-b", "-ICC_Profile", S(photo)}), iccBefore);
    // With "-copy none" jpegtran drops the extra segments from both files and leaves the coded
    // picture. Equal output shows that removing the sound did not decode and compress the picture
    // again.
    EXPECT_EQ(orv::test::Run({kJpegtran, "-copy", "none", S(photo)}),
              orv::test::Run({kJpegtran, "-copy", "none", S(plain)}));

    // Once removed there is none; a plain JPEG and a PNG are refused before any target.
    RealTargetFileSystem fs;
    struct Row {
        std::filesystem::path source;
        const char* status;
    } rows[] = {{photo, kTextNoSound}, {plain, kTextNoSound}};
    for (const Row& row : rows) {
        // The settings still say "remove", and the refusal comes from planning, so no job runs and
        // neither file is touched.
        FilePlan plan = PlanFile(S(row.source), s, {}, {}, fs, {});
        EXPECT_FALSE(plan.proceed);
        EXPECT_EQ(plan.report.status, row.status) << row.source;
        EXPECT_EQ(plan.report.outcome, FileOutcome::Failed);
    }
    MakePicture(dir_ / "a.png", "8x8");
    EXPECT_EQ(PlanFile(S(dir_ / "a.png"), s, {}, {}, fs, {}).report.status, std::string(kTextNotJpeg));
}

TEST_F(ImageManagerFiles, DamagedJpegSegmentsAreNotFiltered) {
    const std::string bytes = "\xFF\xD8\xFF\xE2\x00\x40FPXR";  // a segment longer than the file
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Damage is a result of its own, apart from a file that simply has no sound, and
    // RemoveJpegSound answers it with an empty buffer, not a partly filtered file.
    EXPECT_EQ(ReadJpegSound(span, nullptr), SoundScan::Damaged);
    EXPECT_TRUE(RemoveJpegSound(span).empty());
}

// Neither side of 61x47 fills whole blocks: 61 is 3 x 16 + 13 and 47 is 2 x 16 + 15. Such edges
// cannot be turned without loss, so they are either left in place or cut off, and the rows with
// and without trim cover both.
TEST_F(ImageManagerFiles, LosslessRotationsMatchJpegtran) {
    // 61 x 47 is no multiple of the 16-pixel blocks; 64 x 48 is.
    struct Row {
        const char* size;
        int choice;
        bool trim;
        std::vector<std::string> args;
    } rows[] = {
        {"61x47", kRotateRight, false, {"-rotate", "90"}},
        {"61x47", kRotateRight, true, {"-rotate", "90", "-trim"}},
        {"61x47", kRotateLeft, true, {"-rotate", "270", "-trim"}},
        {"64x48", kRotate180, false, {"-rotate", "180"}},
        {"61x47", kMirror, false, {"-flip", "horizontal"}},
        {"64x48", kFlipVertical, false, {"-flip", "vertical"}},
    };
    for (const Row& r : rows) {
        const auto src = dir_ / (std::string(r.size) + ".jpg");
        // Several rows share a size, so each source picture is made once and then reused.
        if (!std::filesystem::exists(src)) MakePicture(src, r.size);
        const auto out = dir_ / "out";
        // The output takes the source's name, and four rows use 61x47.jpg. A file left by an
        // earlier row would bring the overwrite rule into play or be mistaken for this row's
        // result.
        std::filesystem::remove_all(out);
        ImageManagerSettings s;
        s.operation = kOpRotate;
        s.processMode = 0;
        s.rotateChoice = r.choice;
        s.trimEdges = r.trim;
        s.targetFolder = S(out);
        const FileReport rep = RunFileJob(Job(S(src), s));
        ASSERT_EQ(rep.outcome, FileOutcome::Done) << rep.status;
        // With "-copy all" the extra segments are kept, so the comparison covers the whole file
        // byte by byte and not just the picture. If jpegtran fails, the empty string cannot match
        // a written file.
        std::vector<std::string> argv{kJpegtran, "-copy", "all"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        argv.push_back(S(src));
        EXPECT_EQ(ReadFile(out / src.filename()), orv::test::Run(argv).value_or(""))
            << r.size << " " << r.choice << " " << r.trim;
    }
}

// The largest difference of two pictures' RGB bytes, as ImageMagick decodes them.
int MaxDifference(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string x = orv::test::DecodeRgb(a), y = orv::test::DecodeRgb(b);
    // Two bytes differ by at most 255, so 256 lies beyond any real result. Pictures of different
    // sizes, or ones that could not be decoded, thus fail every limit used here.
    if (x.size() != y.size() || x.empty()) return 256;
    int worst = 0;
    // The casts to uint8_t come first because char may be signed: 200 and 100 differ by 100, but
    // read as signed chars they would be -56 and 100 and seem to differ by 156.
    for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(int(uint8_t(x[i])) - int(uint8_t(y[i]))));
    return worst;
}

// The mean difference of two pictures' RGB bytes.
double MeanDifference(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string x = orv::test::DecodeRgb(a), y = orv::test::DecodeRgb(b);
    if (x.size() != y.size() || x.empty()) return 256;
    double sum = 0;
    // The sum runs over single colour bytes, so the mean is in levels per channel, not per pixel.
    for (size_t i = 0; i < x.size(); ++i) sum += std::abs(int(uint8_t(x[i])) - int(uint8_t(y[i])));
    return sum / double(x.size());
}

TEST_F(ImageManagerFiles, DecodedRotationsAndResizesMatchImageMagick) {
    const auto png = dir_ / "alpha.png", gif = dir_ / "g.gif";
    // Alpha climbs from 0 in the left column to 36/37 in the right, so the picture has many partly
    // transparent pixels to carry through the rotation.
    ASSERT_TRUE(orv::test::Run({kConvert, "-seed", "3", "-size", "37x23", "plasma:fractal", "-alpha", "set", "-channel",
                                "A", "-fx", "i/w", "-depth", "8", S(png)}));
    MakePicture(gif, "29x31");
    const auto opaque = dir_ / "opaque.png";
    MakePicture(opaque, "37x23");
    for (const auto& src : {opaque, png, gif}) {
        ImageManagerSettings s;
        s.operation = kOpRotate;
        s.processMode = 0;
        s.rotateChoice = kRotateRight;
        s.targetFolder = S(dir_ / "rot");
        ASSERT_EQ(RunFileJob(Job(S(src), s)).outcome, FileOutcome::Done);
        // Both PNG sources share ref.png; that works because each pass writes its reference just
        // before comparing with it.
        const auto ref = dir_ / ("ref" + src.extension().string());
        ASSERT_TRUE(orv::test::Run({kConvert, S(src), "-rotate", "90", S(ref)}));
        // A quarter turn only moves pixels and needs no resampling, so no difference is allowed.
        EXPECT_EQ(MaxDifference(dir_ / "rot" / src.filename(), ref), 0) << src;
    }

    // Resizes near ImageMagick's filters on average: Lanczos-3 (quality 0) within two levels,
    // triangle (quality 1) within four.
    const auto photo = dir_ / "photo.png";
    MakePicture(photo, "300x200", "gradient:red-blue");
    struct Row {
        int quality;
        const char* filter;
        double tolerance;
    } rows[] = {{0, "Lanczos", 2.0}, {1, "Triangle", 4.0}};
    for (const Row& r : rows) {
        ImageManagerSettings s;
        s.operation = kOpResize;
        s.processMode = 0;
        s.resize.widthText = "120";
        s.resize.heightText = "80";
        s.resize.resampleQuality = r.quality;
        // Each quality gets its own folder because both outputs are called photo.png.
        s.targetFolder = S(dir_ / ("size" + std::to_string(r.quality)));
        ASSERT_EQ(RunFileJob(Job(S(photo), s)).outcome, FileOutcome::Done);
        const auto ref = dir_ / "ref-size.png";
        // The "!" makes ImageMagick use exactly 120x80 without adjusting it to the aspect ratio,
        // so the two pictures have equal byte counts and can be compared.
        ASSERT_TRUE(orv::test::Run({kConvert, S(photo), "-filter", r.filter, "-resize", "120x80!", S(ref)}));
        EXPECT_LE(MeanDifference(dir_ / ("size" + std::to_string(r.quality)) / "photo.png", ref), r.tolerance)
            << r.filter;
    }

    // A JPEG made a fifth of its size comes out at the size asked for, near ImageMagick's Lanczos-3.
    const auto big = dir_ / "big.jpg";
    MakePicture(big, "600x400", "gradient:yellow-navy");
    ImageManagerSettings small;
    small.operation = kOpResize;
    small.processMode = 0;
    small.resize.widthText = "120";
    small.resize.heightText = "80";
    small.targetFolder = S(dir_ / "small");
    ASSERT_EQ(RunFileJob(Job(S(big), small)).outcome, FileOutcome::Done);
    const auto bigRef = dir_ / "ref-big.png";
    ASSERT_TRUE(orv::test::Run({kConvert, S(big), "-filter", "Lanczos", "-resize", "120x80!", S(bigRef)}));
    // The output has been compressed as JPEG again while the reference is a PNG, so the limit of
    // two levels has to cover that loss as well as the difference between filters.
    EXPECT_LE(MeanDifference(dir_ / "small" / "big.jpg", bigRef), 2.0);

    // A zero width is refused for this file only.
    ImageManagerSettings zero;
    zero.operation = kOpResize;
    zero.processMode = 0;
    zero.resize.widthText = "0";
    zero.targetFolder = S(dir_ / "zero");
    // Planning accepts the zero width, as Job expects; the refusal comes when the job runs. It is
    // reported in state, with status left empty.
    const FileReport rep = RunFileJob(Job(S(photo), zero));
    EXPECT_EQ(rep.outcome, FileOutcome::Failed);
    EXPECT_EQ(rep.state, kTextInvalidSettings);
    EXPECT_TRUE(rep.status.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "zero/photo.png"));
}

TEST_F(ImageManagerFiles, ExportFixAndUnreadableFiles) {
    const auto small = dir_ / "small.jpg", big = dir_ / "big.png";
    MakePicture(small, "200x100");
    MakePicture(big, "900x600");
    ImageManagerSettings s;
    s.operation = kOpExport;
    s.processMode = 0;
    s.exportSize = 4;
    s.targetFolder = S(dir_ / "export");
    // Choice 4 makes the longer side 300: the small picture grows by 1.5 and the big one shrinks
    // to a third.
    for (const auto& [src, size] : {std::pair{small, "300x150"}, std::pair{big, "300x200"}}) {
        ASSERT_EQ(RunFileJob(Job(S(src), s)).outcome, FileOutcome::Done);
        EXPECT_EQ(orv::test::Run({"/usr/bin/identify", "-format", "%wx%h", S(dir_ / "export" / src.filename())}), size);
    }

    // Fix stretches a dull picture's levels and says so on the status line only.
    const auto dull = dir_ / "dull.png";
    // The grey levels run only from 0x60 to 0x80, about 0.38 to 0.50 of full scale. The check
    // below wants a minimum under 0.1 and a maximum over 0.9, which this picture cannot meet
    // unless its levels are stretched.
    ASSERT_TRUE(orv::test::Run({kConvert, "-size", "40x40", "gradient:#606060-#808080", S(dull)}));
    s.operation = kOpFix;
    s.targetFolder = S(dir_ / "fix");
    const FileReport fix = RunFileJob(Job(S(dull), s));
    ASSERT_EQ(fix.outcome, FileOutcome::Done);
    EXPECT_EQ(fix.state, kTextOk);
    EXPECT_TRUE(fix.status.empty());
    // The expression yields 1 only if both conditions hold, so a single string comparison covers
    // both ends of the range.
    EXPECT_EQ(orv::test::Run(
                  {"/usr/bin/identify", "-format", "%[fx:minima.r<0.1 && maxima.r>0.9]", S(dir_ / "fix/dull.png")}),
              "1");

    // A truncated JPEG and a file that vanished before its turn fail with a reason; a PSD is no
    // format the batch writes.
    const auto cut = dir_ / "cut.jpg";
    orv::test::WriteFile(cut, ReadFile(small).substr(0, 200));
    s.operation = kOpResize;
    // The plan still goes ahead for the cut file; the error appears only when the job opens it.
    FileJob job = Job(S(cut), s);
    EXPECT_EQ(RunFileJob(job).status, kTextErrorOpening);
    // Pointing a finished plan at a missing path has the same effect as deleting the file between
    // planning and running.
    job.source = S(dir_ / "gone.png");
    EXPECT_EQ(RunFileJob(job).status, kTextErrorOpening);
    // Cut inside its picture data, a JPEG decodes to its first rows and grey below: no resize
    // of it is written, and the report says why.
    const auto photo = dir_ / "photo.jpg", half = dir_ / "half.jpg";
    ASSERT_TRUE(orv::test::Run({kConvert, "-size", "400x300", "plasma:fractal", "-quality", "95", S(photo)}));
    const std::string whole = ReadFile(photo);
    // At quality 95 the picture data makes up most of the file, so half the bytes reach well past
    // the headers. Unlike the 200-byte file above, this one can be partly decoded, and that
    // partial picture must not be taken for a success.
    orv::test::WriteFile(half, whole.substr(0, whole.size() / 2));
    s.targetFolder = S(dir_ / "resized");
    const FileReport cutReport = RunFileJob(Job(S(half), s));
    EXPECT_EQ(cutReport.outcome, FileOutcome::Failed);
    EXPECT_EQ(cutReport.status, kTextErrorOpening);
    EXPECT_FALSE(cutReport.detail.empty());
    // The failure must also leave nothing under the target name, or a damaged copy could pass for
    // a finished one.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "resized" / "half.jpg"));
    MakePicture(dir_ / "p.psd", "8x8");
    RealTargetFileSystem fs;
    EXPECT_EQ(PlanFile(S(dir_ / "p.psd"), s, {}, {}, fs, {}).report.status, kTextInvalidFormat);
}

TEST_F(ImageManagerFiles, ChangeFormatWritesEachType) {
    const auto src = dir_ / "src.png";
    // The left ten columns are fully transparent and the rest fully opaque. The width of 33 also
    // tests row padding: at three bytes a pixel a BMP row has 99 bytes and is padded to 100, yet
    // the picture must still read as 33 wide.
    ASSERT_TRUE(orv::test::Run(
        {kConvert, "-size", "33x21", "plasma:fractal", "-alpha", "set", "-channel", "A", "-fx", "i<10?0:1", S(src)}));
    struct Row {
        int format;
        const char* ext;
        const char* magick;
    } rows[] = {{0, ".jpg", "JPEG"}, {1, ".png", "PNG"}, {2, ".gif", "GIF"}, {3, ".bmp", "BMP"},
                {4, ".tif", "TIFF"}, {5, ".pcx", "PCX"}, {6, ".tga", "TGA"}};
    // The source's time is kept ("Keep file time"); each copy gets a new file's bits.
    ASSERT_TRUE(orv::test::Run({"/usr/bin/touch", "-d", "2011-02-03 04:05:06", S(src)}));
    const auto source = std::filesystem::last_write_time(src);
    // With a umask of 027, for example, this comes to 0640.
    const unsigned newFileBits = 0644 & ~plat::UmaskForNewFiles();
    for (const Row& r : rows) {
        ImageManagerSettings s;
        s.operation = kOpChangeFormat;
        s.processMode = 0;
        s.keepFileTime = 1;
        s.targetFolder = S(dir_ / "conv");
        // The chosen format travels in OptimizeSettings, so this test calls PlanFile directly; the
        // fixture's Job would plan with the defaults.
        OptimizeSettings o;
        o.formatIndex = r.format;
        o.ApplyFormatRules();
        o.UpdateDerivedSettings();
        RealTargetFileSystem fs;
        FilePlan plan = PlanFile(S(src), s, o, {}, fs, {});
        ASSERT_TRUE(plan.proceed);
        EXPECT_EQ(plan.job.target, S(dir_ / "conv" / (std::string("src") + r.ext)));
        const FileReport rep = RunFileJob(plan.job);
        ASSERT_EQ(rep.outcome, FileOutcome::Done) << r.ext << " " << rep.detail;
        const std::string seen =
            orv::test::Run({"/usr/bin/identify", "-format", "%m %wx%h", S(plan.job.target)}).value_or("");
        // Only as many characters as the expected name has are compared, so "BMP3 33x21" passes
        // for "BMP". The next check takes what follows the space; if identify gave nothing, npos +
        // 1 wraps to 0 and the empty string fails the comparison without throwing.
        EXPECT_EQ(seen.substr(0, std::strlen(r.magick)), r.magick);  // BMP reads as BMP3
        EXPECT_EQ(seen.substr(seen.find(' ') + 1), "33x21") << r.ext;
        struct stat st {};
        ASSERT_EQ(::stat(plan.job.target.c_str(), &st), 0);
        // The mask removes the file type bits from st_mode and leaves the permissions with the
        // setuid, setgid and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, newFileBits) << r.ext;
        EXPECT_EQ(std::filesystem::last_write_time(plan.job.target), source) << r.ext;
    }
}

// Skipped files are not failures, so a run of five skips still closes the dialog, while a single
// failure keeps it open even though closing was asked for. A cancel counts as both processed and
// failed: cancelled at file 2 of 5, the run has two processed, one failure and three files left.
TEST(ImageManagerRunTest, FailuresStopsAndClosing) {
    const std::vector<std::string> five{"/1", "/2", "/3", "/4", "/5"};
    struct Row {
        const char* name;
        std::vector<FileReport> reports;  // per processed file
        size_t processed;
        int failures;
        bool closes;
    } rows[] = {
        {"second of three fails",
         {Report(FileOutcome::Done, "OK"), Report(FileOutcome::Failed, "Error"), Report(FileOutcome::Done, "OK")},
         3,
         1,
         false},
        {"all skipped", std::vector<FileReport>(5, Report(FileOutcome::GivenUp, "Skipped")), 5, 0, true},
        {"cancel at file 2 of 5",
         {Report(FileOutcome::Done, "OK"), ReportConfirmResult(kConfirmCancel, {})},
         2,
         1,
         false},
    };
    for (const Row& r : rows) {
        // Turning one side into a std::string compares the text and not two pointers. This row has
        // three reports and so gets three files.
        ImageManagerRun run(r.name == std::string("second of three fails")
                                ? std::vector<std::string>(five.begin(), five.begin() + 3)
                                : five);
        size_t k = 0;
        // The loop tests whether there is an index, not its value, so file 0 does not end it.
        while (auto i = run.NextFile()) {
            // If the run handed out more files than the row has reports, as when a cancel was
            // ignored, this stops the test before it reads past the end.
            ASSERT_LT(k, r.reports.size()) << r.name;
            run.Finish(*i, r.reports[k++]);
        }
        EXPECT_EQ(run.Processed(), r.processed) << r.name;
        EXPECT_EQ(run.Failures(), r.failures) << r.name;
        EXPECT_EQ(run.ClosesDialog(true), r.closes) << r.name;
        EXPECT_EQ(run.Unprocessed().size(), run.Files().size() - r.processed) << r.name;
    }
    // The stop button takes effect at the next file.
    ImageManagerRun run(five);
    ASSERT_EQ(run.NextFile(), 0u);
    // The stop arrives while file 0 is in progress. That file is still finished and counted, and
    // only the next request for a file comes back empty, which leaves files 1 to 4 unprocessed.
    run.RequestStop();
    run.Finish(0, Report(FileOutcome::Done, "OK"));
    EXPECT_FALSE(run.NextFile());
    EXPECT_EQ(run.Unprocessed(), (std::vector<size_t>{1, 2, 3, 4}));
}

// Of these codes only the one reported as "Cancel" ends the run. "Skip" counts as a failure but
// lets the run go on, unlike a file skipped by the overwrite rule, and code 7 counts as done with
// no status text.
TEST(ImageManagerRunTest, ConfirmResults) {
    struct Row {
        int code;
        FileOutcome outcome;
        const char* status;
        bool stops;
    } rows[] = {{99, FileOutcome::Done, "OK", false},
                {98, FileOutcome::Failed, "Error", false},
                {2, FileOutcome::Failed, "Cancel", true},
                {3, FileOutcome::Failed, "Skip", false},
                {7, FileOutcome::Done, "", false}};
    for (const Row& r : rows) {
        const FileReport rep = ReportConfirmResult(r.code, "/t/x.png");
        EXPECT_EQ(rep.outcome, r.outcome) << r.code;
        EXPECT_EQ(rep.status, r.status) << r.code;
        EXPECT_EQ(rep.stopRun, r.stops) << r.code;
    }
    // The path handed in comes back as the place the file was written to, here for a result that
    // counts as done.
    EXPECT_EQ(ReportConfirmResult(99, "/t/x.png").to, "/t/x.png");
}

}  // namespace
