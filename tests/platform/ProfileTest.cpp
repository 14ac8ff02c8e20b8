/*
 * Checks a settings store that keeps typed values in named sections of a text file, or in memory
 * alone when given no path. The file-backed tests write through one Profile and read back through
 * a second one on the same path, so what they compare has passed through the disk. A write stores
 * the value in memory and then saves at once, unless a batch is open, and its result tells whether
 * the save worked. Reads take a default that stands in for a value that is absent, damaged or of
 * the wrong type.
 */
#include "platform/profile/Profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

using orv::test::ScratchDir;
using plat::Profile;

TEST(Profile, TypedValuesSurviveSaveAndReload) {
    ScratchDir dir;
    // The test never makes the folder "sub", so the first write has to create it.
    auto file = dir / "sub" / "Orvella.ini";
    // The zero byte and 0x0a, a newline, would cut or split a line of the file if they were
    // written raw.
    const uint8_t bytes[] = {0x00, 0xff, 0x10, 0x0a};
    {
        Profile p(file);
        EXPECT_TRUE(p.WriteInt("Options", "Count", -42));
        EXPECT_TRUE(p.WriteInt("Options", "Big", 5000000000LL));
        EXPECT_TRUE(p.WriteString("Options", "Text", "a=b [c] 100% \\x/y\nline2\ttab "));
        EXPECT_TRUE(p.WriteBinary("Frame", "Placement", bytes, sizeof bytes));
        // The comma inside an item and the empty last item catch a list format that joins on
        // commas or drops empty tails: three items must come back.
        EXPECT_TRUE(p.WriteStringList("Recent Find List", "Items", {"one", "two,three", ""}));
        EXPECT_TRUE(p.WriteString("Weird=Key[]", "a/b\\c=d", "v"));
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Profile q(file);
    // Section and value names match whatever their case, here and in the lookups below.
    EXPECT_EQ(q.GetInt("options", "COUNT", 0), -42);
    EXPECT_EQ(q.GetInt64("Options", "Big", 0), 5000000000LL);
    // Cutting 5000000000 to 32 bits would give 705032704; the caller's default must come back
    // instead.
    EXPECT_EQ(q.GetInt("Options", "Big", 7), 7) << "does not fit a 32-bit value";
    EXPECT_EQ(q.GetString("Options", "Text"), "a=b [c] 100% \\x/y\nline2\ttab ");
    auto bin = q.GetBinary("frame", "placement");
    ASSERT_TRUE(bin);
    EXPECT_EQ(*bin, std::vector<uint8_t>(bytes, bytes + sizeof bytes));
    auto list = q.GetStringList("Recent Find List", "Items");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<std::string>{"one", "two,three", ""}));
    EXPECT_EQ(q.GetString("weird=key[]", "A/B\\C=D"), "v");
}

TEST(Profile, DamagedFileKeepsDefaults) {
    ScratchDir dir;
    auto file = dir / "Orvella.ini";
    orv::test::WriteFile(file,
                         "garbage before any section\n"
                         "orphan=int:5\n"
                         "[Options\n"
                         "lost=int:1\n"
                         "[Options]\n"
                         "good=int:17\n"
                         "text=int:abc\n"
                         "huge=int:99999999999999999999999\n"
                         "nan=int:nan\n"
                         "hex=hex:0g\n"
                         "odd=hex:abc\n"
                         "no equals sign here\n"
                         "=int:3\n"
                         "plain=12\n"
                         "\x01\x02\xff\xfe=str:bytes\n"
                         "[]\n"
                         "[Options]\n"
                         "good=int:18\n");
    Profile p(file);
    EXPECT_EQ(p.GetInt("Options", "good", 0), 18) << "the last repeated line wins";
    // The header above "lost" has no closing bracket, so the value must not land in Options.
    EXPECT_EQ(p.GetInt("Options", "lost", -1), -1);
    EXPECT_EQ(p.GetInt("Options", "text", -1), -1);
    EXPECT_EQ(p.GetInt("Options", "huge", -1), -1);
    // The number has 23 digits and a 64-bit integer holds at most 19, so even the wide read falls
    // back to the default.
    EXPECT_EQ(p.GetInt64("Options", "huge", -1), -1);
    EXPECT_EQ(p.GetInt("Options", "nan", -1), -1);
    // "0g" has a character that is no hex digit, and "abc" below leaves half a byte over; neither
    // may yield a partial result.
    EXPECT_FALSE(p.GetBinary("Options", "hex"));
    EXPECT_FALSE(p.GetBinary("Options", "odd"));
    EXPECT_EQ(p.GetInt("Options", "plain", 0), 12) << "a hand-written untyped number";
    EXPECT_EQ(p.GetString("Options", "good", "d"), "18");
    EXPECT_EQ(p.GetInt("", "orphan", -1), -1);
    // A write to the damaged store saves a clean file.
    EXPECT_TRUE(p.WriteInt("Options", "good", 19));
    // p is still alive, so q can see 19 only if the write itself saved it.
    Profile q(file);
    EXPECT_EQ(q.GetInt("Options", "good", 0), 19);
}

TEST(Profile, EmptyAndMissingFiles) {
    ScratchDir dir;
    orv::test::WriteFile(dir / "empty.ini", "");
    Profile empty(dir / "empty.ini");
    EXPECT_EQ(empty.GetString("A", "b", "def"), "def");
    Profile missing(dir / "missing.ini");
    EXPECT_EQ(missing.GetInt("A", "b", 3), 3);
    EXPECT_TRUE(empty.ValueNames("A").empty());
}

TEST(Profile, TypeMismatchReadsAsAbsent) {
    Profile p;
    p.WriteBinary("S", "bin", "ab", 2);
    p.WriteString("S", "str", "text");
    p.WriteString("S", "num", " 25 ");
    EXPECT_EQ(p.GetInt("S", "bin", 9), 9);
    EXPECT_EQ(p.GetString("S", "bin", "x"), "x");
    EXPECT_FALSE(p.GetBinary("S", "str"));
    EXPECT_FALSE(p.GetStringList("S", "str"));
    EXPECT_EQ(p.GetInt("S", "num", 0), 25) << "a string that holds a number reads as one";
    // Unsigned 32-bit values (registry DWORDs) keep their bits.
    p.WriteInt("S", "dword", 0xFFFFFFFFLL);
    // 0xFFFFFFFF fits in 32 unsigned bits and comes back as the same bits, -1, while 5000000000 in
    // the first test needs more and gives the default.
    EXPECT_EQ(p.GetInt("S", "dword", 0), -1);
}

TEST(Profile, DeleteSectionTakesSubsections) {
    Profile p;
    p.WriteInt("Settings", "a", 1);
    p.WriteInt("Settings\\Bars", "b", 2);
    p.WriteInt("Settings\\Bars\\Bar0", "c", 3);
    // Shares the prefix "Settings" without a backslash after it, so deleting by bare prefix would
    // wrongly take this section too.
    p.WriteInt("SettingsOther", "d", 4);
    // Only direct children are listed, by their last part: Bar0 lies one level deeper and is left
    // out.
    EXPECT_EQ(p.SubSections("Settings"), (std::vector<std::string>{"Bars"}));
    EXPECT_EQ(p.SubSections(""), (std::vector<std::string>{"Settings", "SettingsOther"}));
    p.DeleteSection("settings");
    EXPECT_FALSE(p.HasSection("Settings\\Bars\\Bar0"));
    EXPECT_EQ(p.GetInt("SettingsOther", "d", 0), 4);
    p.DeleteValue("SettingsOther", "D");
    EXPECT_FALSE(p.HasValue("SettingsOther", "d"));
}

TEST(Profile, FailedSaveLeavesFileAndKeepsValue) {
    if (::geteuid() == 0) ORV_SKIP_FOR_THIS_USER() << "root ignores folder permissions";
    ScratchDir dir;
    auto file = dir / "Orvella.ini";
    {
        Profile p(file);
        p.WriteInt("A", "v", 1);
    }
    std::string before = orv::test::ReadFile(file);
    ::chmod(dir.Path().c_str(), 0500);
    // Mode 0500 still lets the file be read, but no new file can be created in the folder, which
    // an atomic save needs.
    Profile p(file);
    EXPECT_FALSE(p.WriteInt("A", "v", 2));
    // The failed save does not roll back memory: the new value stays readable for the rest of the
    // run.
    EXPECT_EQ(p.GetInt("A", "v", 0), 2);
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(orv::test::ReadFile(file), before);
}

// A settings file made read-only is not replaced by a save (an atomic save renames over it, which
// the folder's permissions allow): every save refuses it and says why, whoever runs the program.
TEST(Profile, ReadOnlyFileIsRefusedNotReplaced) {
    ScratchDir dir;
    auto file = dir / "Orvella.ini";
    {
        Profile p(file);
        p.WriteInt("A", "v", 1);
    }
    const std::string before = orv::test::ReadFile(file);
    ::chmod(file.c_str(), 0400);
    {
        Profile p(file);
        EXPECT_FALSE(p.WriteInt("A", "v", 2));
        std::string error;
        // The write reports only true or false, so the reason has to be asked for with an explicit
        // save.
        EXPECT_FALSE(p.Save(&error));
        EXPECT_NE(error.find("read-only"), std::string::npos) << error;
        EXPECT_EQ(p.GetInt("A", "v", 0), 2);
    }  // nor at the end
    EXPECT_EQ(orv::test::ReadFile(file), before);
    // The mode must still be 0400: a fresh file renamed into place would carry 0600, as in the
    // first test.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read);
    ::chmod(file.c_str(), 0600);
    Profile p(file);
    EXPECT_TRUE(p.WriteInt("A", "v", 3)) << "once writable again it is written";
    EXPECT_EQ(Profile(file).GetInt("A", "v", 0), 3);
}

TEST(Profile, FailedSaveIntoMissingUnwritablePath) {
    // A settings path whose parent is a regular file can never be saved.
    ScratchDir dir;
    orv::test::WriteFile(dir / "blocker", "x");
    Profile p(dir / "blocker" / "Orvella.ini");
    // Unlike a folder's permissions, this obstacle stops root as well, so the test needs no skip.
    EXPECT_FALSE(p.WriteInt("A", "v", 2));
    EXPECT_EQ(p.GetInt("A", "v", 0), 2);
}

TEST(Profile, BatchSavesOnce) {
    ScratchDir dir;
    auto file = dir / "Orvella.ini";
    Profile p(file);
    {
        // The inner scope matters: the batch saves when it is destroyed, and p outlives it, so q
        // below reads what the batch wrote.
        Profile::Batch batch(p);
        for (int i = 0; i < 50; ++i) p.WriteInt("Many", "k" + std::to_string(i), i);
        EXPECT_FALSE(std::filesystem::exists(file)) << "nothing written while the batch is open";
    }
    Profile q(file);
    EXPECT_EQ(q.GetInt("Many", "k49", 0), 49);
    EXPECT_EQ(q.ValueNames("Many").size(), 50u);
}

TEST(Profile, NameEscapingRoundTrips) {
    for (const std::string& name : std::vector<std::string>{"plain", "a=b", "[x]", "back\\slash", "sl/ash", "per%cent",
                                                            std::string("ctl\x01\x7f", 5)}) {
        EXPECT_EQ(plat::UnescapeProfileName(plat::EscapeProfileName(name)), name) << name;
        std::string esc = plat::EscapeProfileName(name);
        // These characters have a meaning in section headers, name=value lines or section paths,
        // so none may appear raw in an escaped name.
        EXPECT_EQ(esc.find_first_of("=[]\\/"), std::string::npos) << esc;
    }
}

TEST(Profile, AppProfileDefaultsToMemory) {
    plat::SetAppProfile(nullptr);
    plat::AppProfile().WriteInt("X", "y", 5);
    EXPECT_EQ(plat::AppProfile().GetInt("X", "y", 0), 5);
    // Installing a new empty profile discards the one holding 5, and leaves later users of the
    // shared profile a blank one.
    plat::SetAppProfile(std::make_unique<Profile>());
    EXPECT_EQ(plat::AppProfile().GetInt("X", "y", 0), 0);
}
