// Optimise scripts: scripts written by the generator in tools/ read with every field and written
// back byte for byte; damaged scripts refused without a change.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "../imaging/ImagingTestSupport.h"
#include "batch/OptimizeScript.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace batch;

// Runs the generator with the output path first and the given options after it. A failed run is
// recorded without ending the test, and the path is returned either way, so the file behind it may
// not exist.
std::filesystem::path Generate(const orv::test::ScratchDir& dir, const std::string& name,
                               std::vector<std::string> args) {
    std::filesystem::path out = dir / name;
    std::vector<std::string> argv = {"/usr/bin/python3", (orv::test::SourceDir() / "tools/opt-script-gen.py").string(),
                                     out.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_TRUE(orv::test::Run(argv)) << name;
    return out;
}

class BatchOptimizeScript : public ::testing::Test {
protected:
    // Each test builds its scripts with python3, so the check comes before any test body runs.
    void SetUp() override {
        if (!orv::test::HaveTool("/usr/bin/python3")) ORV_SKIP_MISSING() << "python3 missing";
    }
    // gtest builds a new fixture object for each test, so two tests never share this member.
    orv::test::ScratchDir dir;
};

TEST_F(BatchOptimizeScript, EveryFieldReadAndWrittenBackByteExact) {
    const auto path = Generate(dir, "full.opt",
                               {"--block-seed",
                                "5",
                                "--path",
                                "/home/u/Color Tables/warm.pal",
                                "--mask",
                                "%f-small",
                                "--add-colors",
                                "2",
                                "--quality",
                                "61",
                                "--color-count-index",
                                "4",
                                "--palette-type",
                                "5",
                                "--dithering",
                                "1",
                                "--index-mode",
                                "1",
                                "--format-index",
                                "2",
                                "--transparency",
                                "1",
                                "--interlace",
                                "1",
                                "--optimized",
                                "1",
                                "--matte-color",
                                "0x123456",
                                "--progressive",
                                "1"});
    OptimizeSettings s;
    CustomPalette custom;
    ASSERT_EQ(LoadOptimizeScriptFile(path, s, custom), FileResult::Ok);
    EXPECT_EQ(s.addColors, 2);
    EXPECT_EQ(s.quality, 61);
    EXPECT_EQ(s.colorCountIndex, 4);
    // Neither this count nor the depth below was given to the generator. Both follow from colour
    // count index 4: 2 to the power 4 is 16 colours, which fit in 4 bits.
    EXPECT_EQ(s.colorCount, 16);
    EXPECT_EQ(s.bitDepth, 4);
    EXPECT_EQ(s.paletteType, kPaletteLoaded);
    EXPECT_EQ(s.dithering, 1);
    EXPECT_EQ(s.indexMode, 1);
    EXPECT_EQ(s.formatIndex, kFormatGif);
    EXPECT_EQ(s.transparency, 1);
    EXPECT_EQ(s.interlace, 1);
    EXPECT_EQ(s.optimized, 1);
    EXPECT_EQ(s.matteColor, 0x123456);
    EXPECT_EQ(s.progressive, 1);
    EXPECT_EQ(s.nameMask, "%f-small");
    EXPECT_EQ(custom.loadedPath, "/home/u/Color Tables/warm.pal");
    // Fatal, because the palette conversion below needs the block.
    ASSERT_TRUE(custom.hasBlock);
    img::LogPalette pal;
    ASSERT_TRUE(custom.ToLogPalette(pal));
    EXPECT_EQ(pal.palNumEntries, 256);
    // An entry away from index 0 also shows whether the block was read at the right offset, since
    // a shifted read would mix neighbouring bytes.
    EXPECT_EQ(pal.palPalEntry[10], (img::PaletteEntry{15, 25, 35, 2}));

    ASSERT_EQ(SaveOptimizeScriptFile(dir / "back.opt", s, custom), FileResult::Ok);
    // Comparing whole files also covers bytes that none of the field checks above look at.
    EXPECT_EQ(orv::test::ReadFile(dir / "back.opt"), orv::test::ReadFile(path));
}

TEST_F(BatchOptimizeScript, WithoutBlockPathOrMaskTheCurrentOnesStay) {
    const auto path = Generate(dir, "bare.opt", {"--quality", "90", "--matte-color", "-1", "--format-index", "0"});
    // Without a block the script opens with four zero bytes. The expected string is built by count
    // because a literal would end at its first zero.
    EXPECT_EQ(orv::test::ReadFile(path).substr(0, 4), std::string(4, '\0'));
    OptimizeSettings s;
    // The mask and path get recognisable values before the load, so keeping them can be told from
    // resetting them.
    s.nameMask = "keep %n";
    CustomPalette custom;
    custom.loadedPath = "/keep.pal";
    ASSERT_EQ(LoadOptimizeScriptFile(path, s, custom), FileResult::Ok);
    EXPECT_EQ(s.quality, 90);
    EXPECT_EQ(s.matteColor, kNoMatte);
    EXPECT_EQ(s.nameMask, "keep %n");
    EXPECT_EQ(custom.loadedPath, "/keep.pal");
    EXPECT_FALSE(custom.hasBlock);
}

TEST_F(BatchOptimizeScript, DamagedScriptsChangeNothing) {
    // Has a block, a path and a mask, so the cuts made from it below fall inside each of these
    // parts.
    const auto good =
        Generate(dir, "good.opt",
                 {"--block-seed", "1", "--path", "/p.pal", "--mask", "m", "--quality", "10", "--format-index", "3"});
    // Lengths that do not match the data: 0x80000000 is negative when read as a signed 32-bit
    // number, 0xFFFFFFFF is then -1, and a path length of 60 stands before a path of 6 characters.
    // The last script has a mask of 5000 characters.
    std::vector<std::filesystem::path> bad = {
        Generate(dir, "p1033.opt", {"--block-seed", "1", "--palette-length", "1033"}),
        Generate(dir, "p2g.opt", {"--palette-length", "0x80000000"}),
        Generate(dir, "pmax.opt", {"--palette-length", "0xFFFFFFFF"}),
        Generate(dir, "n2g.opt", {"--path", "/p.pal", "--path-length", "0x80000000"}),
        Generate(dir, "npast.opt", {"--path", "/p.pal", "--path-length", "60"}),
        Generate(dir, "mlong.opt", {"--mask", std::string(5000, 'x')}),
    };
    orv::test::WriteFile(dir / "three.opt", "\0\0\0");
    bad.push_back(dir / "three.opt");
    const std::string whole = orv::test::ReadFile(good);
    // Takes every proper prefix, from the empty file up to one byte short. The full length is left
    // out because that script must load.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        auto p = dir / ("cut" + std::to_string(cut) + ".opt");
        orv::test::WriteFile(p, whole.substr(0, cut));
        bad.push_back(p);
    }
    // Quality 44 and the path below differ from the 10 and "/p.pal" in the good script, so a load
    // that applied some fields before failing would show.
    OptimizeSettings before;
    before.quality = 44;
    CustomPalette customBefore;
    customBefore.loadedPath = "/before.pal";
    for (const auto& p : bad) {
        // Fresh copies for each file keep one load from hiding or causing a difference in the
        // next.
        OptimizeSettings s = before;
        CustomPalette custom = customBefore;
        ASSERT_EQ(LoadOptimizeScriptFile(p, s, custom), FileResult::ReadError) << p;
        ASSERT_EQ(s, before) << p;
        ASSERT_FALSE(custom.hasBlock) << p;
        ASSERT_EQ(custom.loadedPath, customBefore.loadedPath) << p;
    }
    OptimizeSettings s = before;
    CustomPalette custom;
    // On Linux a folder can be opened for reading and only the read fails, hence a different
    // result from the file that does not exist.
    EXPECT_EQ(LoadOptimizeScriptFile(dir.Path(), s, custom), FileResult::ReadError) << "a folder as the script";
    EXPECT_EQ(LoadOptimizeScriptFile(dir / "none.opt", s, custom), FileResult::CannotOpen);
    EXPECT_EQ(s, before);
    // The uncut script still loads into the same objects, which shows that the refusals above come
    // from the damage and not from the base script.
    EXPECT_EQ(LoadOptimizeScriptFile(good, s, custom), FileResult::Ok);
    EXPECT_EQ(s.formatIndex, kFormatBmp);
}

TEST_F(BatchOptimizeScript, AnUnwritableFolderIsReportedAndLeftAlone) {
    // Permission bits do not stop root from creating files, so the save below would succeed.
    if (geteuid() == 0) ORV_SKIP_FOR_THIS_USER() << "root writes anywhere";
    const auto locked = dir / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    // Mode 0500 allows listing and entering the folder but not creating a file in it. This check
    // and the next are non-fatal, so the chmod that gives write permission back is reached even
    // when they fail.
    EXPECT_EQ(SaveOptimizeScriptFile(locked / "a.opt", OptimizeSettings{}, CustomPalette{}), FileResult::CannotWrite);
    EXPECT_EQ(FileResultText(FileResult::CannotWrite), "Unable to open file for writing");
    ::chmod(locked.c_str(), 0700);
    // Nothing may stay behind from the failed save, neither an empty target nor a temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}

}  // namespace
