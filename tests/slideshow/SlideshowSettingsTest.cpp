/*
 * Checks how a slideshow's settings file becomes settings and a list of pictures, first from text
 * in memory, then from files on disk, and last through the glvss program itself. Text or a file
 * becomes an IniText, ReadSlideshowSettings takes the count and the switches from it, and
 * ReadPictureList then needs that count to know how far the numbered keys go. Input that cannot be
 * used is expected to read as a count of 0 and not to raise an error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "common/Process.h"
#include "slideshow/core/SlideshowPlayer.h"
#include "slideshow/core/SlideshowSettings.h"
#include "tests/support/TestSupport.h"

namespace orv::slideshow {
namespace {

namespace fs = std::filesystem;

// One text and all that is read from it. Without their keys, loop, random and effect are false but
// fadeIn is true, so the rows that leave FadeIn out still expect true.
struct SettingsRow {
    const char* name;
    const char* text;
    int64_t count;
    std::vector<std::string> list;
    bool loop, random, fadeIn, effect;
};

TEST(SlideshowSettingsTest, SettingsAndListFromTheFileText) {
    // The count is kept as written, even -1 or 100000, and does not promise as many pictures. The
    // list goes by key number, not by the order of lines: 3, 1, 2 in the text gives /a, /b, /c. An
    // empty value is skipped without ending the list, so key 3 still follows an empty key 2.
    const SettingsRow rows[] = {
        {"count3_key2_empty",
         "[Settings]\nCount=3\n1=/p/a.jpg\n2=\n3=/p/c.png\n",
         3,
         {"/p/a.jpg", "/p/c.png"},
         false,
         false,
         true,
         false},
        {"count0", "[Settings]\nCount=0\n1=/p/a.jpg\n", 0, {}, false, false, true, false},
        {"count_abc", "[Settings]\nCount=abc\n1=/p/a.jpg\n", 0, {}, false, false, true, false},
        {"count_leading_digits",
         "[Settings]\nCount=2xyz\n1=/a\n2=/b\n3=/c\n",
         2,
         {"/a", "/b"},
         false,
         false,
         true,
         false},
        {"count_negative", "[Settings]\nCount=-1\n1=/a\n", -1, {}, false, false, true, false},
        {"count_huge_three_keys",
         "[Settings]\nCount=100000\n3=/c\n1=/a\n2=/b\n",
         100000,
         {"/a", "/b", "/c"},
         false,
         false,
         true,
         false},
        {"key_01_is_not_1_but_key_1_blank_is",
         "[Settings]\nCount=2\n01=/zero-one\n2 = /two\n",
         2,
         {"/two"},
         false,
         false,
         true,
         false},
        {"no_section", "Count=2\n1=/a\n2=/b\n", 0, {}, false, false, true, false},
        {"other_section_only", "[Window]\nCount=2\n1=/a\n", 0, {}, false, false, true, false},
        {"case_and_crlf",
         "[SETTINGS]\r\ncount=1\r\nLOOP=1\r\nrandom=7\r\nFadeIn=0\r\neffect=1\r\n1=/a b.jpg\r\n",
         1,
         {"/a b.jpg"},
         true,
         true,
         false,
         true},
        {"first_of_a_twice_given_key",
         "[Settings]\nCount=1\n1=/first\n1=/second\n",
         1,
         {"/first"},
         false,
         false,
         true,
         false},
    };
    for (const SettingsRow& row : rows) {
        SCOPED_TRACE(row.name);
        const IniText ini = IniText::Parse(row.text);
        const SlideshowSettings s = ReadSlideshowSettings(ini);
        EXPECT_EQ(s.count, row.count);
        // The count just read is the limit here, so 0 and -1 must both give an empty list even
        // where key 1 exists.
        EXPECT_EQ(ReadPictureList(ini, s.count), row.list);
        EXPECT_EQ(s.loop, row.loop);
        EXPECT_EQ(s.random, row.random);
        EXPECT_EQ(s.fadeIn, row.fadeIn);
        EXPECT_EQ(s.effect, row.effect);
    }
}

TEST(SlideshowSettingsTest, FilesThatAreNotSettingsReadAsEmpty) {
    test::ScratchDir dir;
    const fs::path fifo = dir / "fifo.ini";
    // Asserted, because without the fifo the check below would pass merely as a missing file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "folder.ini");
    // A long path of a real file reads like any other.
    fs::path deep = dir.Path();
    // Twenty names of 200 characters make about 4020 with their separators: each name stays under
    // the usual limit of 255, and the whole path just under Linux's 4096 as long as the scratch
    // folder's own path is short.
    for (int i = 0; i < 20; ++i) deep /= std::string(200, char('a' + i));
    fs::create_directories(deep);
    test::WriteFile(deep / "glvss.ini", "[Settings]\nCount=1\n1=/p.jpg\n");
    // 10 MB of settings: read whole.
    std::string big = "[Settings]\nCount=2\n1=/a\n";
    // The long comment line lies between keys 1 and 2, so finding /b proves that reading went on
    // past it.
    big += "; " + std::string(10 << 20, 'x') + "\n2=/b\n";
    test::WriteFile(dir / "big.ini", big);

    EXPECT_EQ(ReadSlideshowSettings(IniText::Load(fifo)).count, 0);  // does not wait for a writer
    EXPECT_EQ(ReadSlideshowSettings(IniText::Load(dir / "folder.ini")).count, 0);
    EXPECT_EQ(ReadSlideshowSettings(IniText::Load(dir / "missing.ini")).count, 0);
    EXPECT_EQ(ReadPictureList(IniText::Load(deep / "glvss.ini"), 1), std::vector<std::string>{"/p.jpg"});
    EXPECT_EQ(ReadPictureList(IniText::Load(dir / "big.ini"), 2), (std::vector<std::string>{"/a", "/b"}));
}

TEST(SlideshowSettingsTest, DefaultSettingsFileIsTheUserDataFolders) {
    // Only the last two parts of the path are compared, as the folders above them depend on the
    // user's environment.
    EXPECT_EQ(DefaultSettingsPath().filename(), "glvss.ini");
    EXPECT_EQ(DefaultSettingsPath().parent_path().filename(), "Orvella");
    EXPECT_NE(DefaultSettingsPath().parent_path(), test::ProgramDir());
}

// The program itself: without pictures to show it says so and ends with 0 before any window.
TEST(SlideshowSettingsTest, ProgramWithoutCountPrintsTheErrorLineAndEndsWithZero) {
    const fs::path glvss = test::ProgramDir() / "glvss";
    ASSERT_TRUE(fs::exists(glvss));
    test::ScratchDir dir;
    test::WriteFile(dir / "zero.ini", "[Settings]\nCount=0\n1=/p.jpg\n");
    test::WriteFile(dir / "abc.ini", "[Settings]\nCount=abc\n");
    // A zero count, a count that is no number and a file that does not exist must all end the same
    // way: the error line is printed, yet the exit code reports success.
    for (const fs::path& settings : {dir / "zero.ini", dir / "abc.ini", dir / "missing.ini"}) {
        SCOPED_TRACE(settings.string());
        // Starts at a value that the check for 0 rejects, so a code that was never filled in
        // cannot pass.
        int code = -1;
        const auto out = RunProcessCapture({glvss.string(), settings.string()}, &code);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(*out, "Error: SlideShow\n\n");
        EXPECT_EQ(code, 0);
    }
}

}  // namespace
}  // namespace orv::slideshow
