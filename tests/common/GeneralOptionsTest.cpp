// LoadGeneralOptions over an in-memory settings store and a fixed display.
#include "common/GeneralOptions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>

#include "common/UserFolders.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using orv::test::ScopedEnv;
using orv::test::ScratchDir;

namespace {

// HOME and XDG folders on a scratch folder, so the default Download folder is made there.
struct ScratchHome {
    // Must stay the first member: members are initialised in declaration order, and the two
    // settings below build their values from its path.
    ScratchDir dir;
    ScopedEnv home{"HOME", dir.Path().native()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "cfg").native()};
};

// Stands in for a display that can make fonts. It keeps a copy of each requested font description
// and returns a handle that is not empty, so a test can check both what was asked for and that the
// handle was stored.
struct FontRecorder : orv::FixedDisplayInfo {
    using FixedDisplayInfo::FixedDisplayInfo;
    // Mutable because MakeTextFont is const in the base class, yet has to record the request.
    mutable std::vector<orv::TextLogFont> made;
    orv::GuiObjectHandle MakeTextFont(const orv::TextLogFont& font) const override {
        made.push_back(font);
        // The int is only a non-null pointer to own. The deleter receives it as void*, so it has
        // to cast back to int* before deleting.
        return orv::GuiObjectHandle(new int(1), [](void* p) { delete static_cast<int*>(p); });
    }
};

}  // namespace

TEST(GeneralOptions, EmptyStoreGivesEveryDefault) {
    ScratchHome home;
    plat::Profile profile;
    // The two densities differ on purpose: if the loader mixed up the axes, the pixel checks or
    // the font height, which depends on the 120, would fail.
    FontRecorder display(96, 120, 24);
    orv::AppSharedState s;
    orv::GeneralOptions o;
    orv::LoadGeneralOptions(profile, display, s, o);

    EXPECT_EQ(s.logPixelsX, 96);
    EXPECT_EQ(s.logPixelsY, 120);
    EXPECT_EQ(s.paletteSize, 256);
    EXPECT_EQ(s.paletteDevice, 0);
    EXPECT_EQ(s.paletteBlock.Size(), 1032u);
    EXPECT_EQ(s.colourDepthClass, 24);
    EXPECT_EQ(s.colourDepthClass2, 24);
    EXPECT_EQ(s.printOrientation, 1);
    EXPECT_EQ(s.paperSize, 0) << "text 65142 is \"Letter\"";
    EXPECT_EQ(s.printPhotoOption, 1);
    EXPECT_EQ(s.marginTop, 1.0f);
    EXPECT_EQ(s.marginBottom, 1.0f);
    EXPECT_EQ(s.marginLeft, 0.5f);
    EXPECT_EQ(s.marginRight, 0.5f);
    EXPECT_EQ(s.printOutline, 1);
    EXPECT_EQ(s.printHeader, 1);
    EXPECT_EQ(s.printTab, 4);
    EXPECT_EQ(s.view.printOption, 3701);
    EXPECT_EQ(s.view.printXScale, 1);
    EXPECT_EQ(s.view.printYScale, 1);
    EXPECT_EQ(s.view.viewWidth, 300);
    EXPECT_EQ(s.view.viewHeight, 200);
    // An 8-point height at 120 pixels per inch: 8 * 120 / 72 = 13.33, rounded.
    EXPECT_EQ(s.view.textLogFont.height, -13);
    EXPECT_EQ(s.view.textLogFont.faceName, "Courier New");
    // One load asks for exactly one font; a second request would show up here.
    ASSERT_EQ(display.made.size(), 1u);
    EXPECT_TRUE(s.view.hTextFont) << "the display made the font";

    const orv::GeneralOptions d;  // the declared defaults are the table's
    EXPECT_EQ(o.noPreview, 1);
    EXPECT_EQ(o.numberOfView, 1);
    EXPECT_EQ(o.speed, 8);
    EXPECT_EQ(o.undoLevel, 32);
    EXPECT_EQ(o.imageBackground, 2);
    EXPECT_EQ(o.skipType, 1);
    EXPECT_EQ(o.skipFile, "*.swp;pagefile.sys;");
    EXPECT_EQ(o.previewSizeLimit, 0);
    EXPECT_EQ(o.paletteType, 2);
    EXPECT_EQ(o.ftp.passive, d.ftp.passive);
    EXPECT_EQ(o.connection.retry, 7);
    EXPECT_EQ(o.connection.timeout, 10);
    EXPECT_EQ(o.download.retry, 3);
    EXPECT_EQ(o.download.rename, "%f (%n)");
    EXPECT_EQ(o.raw.cameraMatrix, 1);
    EXPECT_EQ(o.sendToText, "Send &To");
    EXPECT_EQ(o.openWithText, "Op&en with");
    EXPECT_EQ(o.download.folder, orv::DownloadFolderPath());
    EXPECT_FALSE(fs::exists(o.download.folder)) << "reading the options makes no folder";
    // rfind with position 0 can match only at the very start, so a result of 0 means the default
    // folder lies under the scratch home and not in the real one.
    EXPECT_EQ(o.download.folder.native().rfind(home.dir.Path().native(), 0), 0u) << o.download.folder;
}

TEST(GeneralOptions, StoredValuesAreRead) {
    ScratchHome home;
    plat::Profile profile;
    // Each line is key=type:value, with int: or str: naming the stored type. Keys belong to the
    // section heading above them.
    profile.Parse(
        "[Default]\n"
        "print tab=int:8\n"
        "print option=int:3703\n"
        "whole word=int:1\n"
        "find case=int:1\n"
        "speed=str:fast\n"              // text where a number belongs: the default holds
        "undo level=int:99999999999\n"  // out of range: the default holds
        "text font size=int:-20\n"
        "Text font name=str:DejaVu Sans Mono with a name longer than thirty-one characters\n"
        "skip file=str:*.tmp;\n"
        "paper size=int:1\n"
        "[FTP]\nPassive=int:0\nExtension=str:txt;htm\n"
        "[Download]\nFolder=str:/srv/incoming\n"
        "[Raw]\nQuality=int:3\n");
    orv::FixedDisplayInfo display;
    orv::AppSharedState s;
    // Filled beforehand so that the empty text expected below can only come from the load itself.
    s.searchText = "left over";
    orv::GeneralOptions o;
    orv::LoadGeneralOptions(profile, display, s, o);
    EXPECT_EQ(s.printTab, 8);
    EXPECT_EQ(s.view.printOption, 3703);
    EXPECT_EQ(s.searchWholeWord, 1);
    EXPECT_EQ(s.searchCase, 1);
    EXPECT_EQ(s.paperSize, 1);
    EXPECT_EQ(s.searchText, "") << "the search text is cleared";
    EXPECT_EQ(o.speed, 8);
    EXPECT_EQ(o.undoLevel, 32);
    // A stored size is taken as the font height unchanged. Only the default is worked out from
    // points and the screen density.
    EXPECT_EQ(s.view.textLogFont.height, -20);
    // The whole name survives, although a face name in a Windows LOGFONT holds only 31 characters
    // and a terminator.
    EXPECT_EQ(s.view.textLogFont.faceName, "DejaVu Sans Mono with a name longer than thirty-one characters");
    EXPECT_EQ(o.skipFile, "*.tmp;");
    EXPECT_EQ(o.ftp.passive, 0);
    // A semicolon inside a value is ordinary text and does not cut it short.
    EXPECT_EQ(o.ftp.extension, "txt;htm");
    EXPECT_EQ(o.download.folder, fs::path("/srv/incoming"));
    EXPECT_EQ(o.raw.quality, 3);
    EXPECT_FALSE(s.view.hTextFont) << "a display that makes no font";
}

TEST(GeneralOptions, MarginTexts) {
    struct Case {
        const char* stored;  // nullptr: no key
        float expected;
    };
    // No key or an empty text gives the default of 1. Otherwise the leading decimal number counts
    // and the rest is dropped: "2.5cm" gives 2.5, "1,5" stops at the comma and gives 1, "0x10"
    // stops at the x and gives 0. Text without a leading number, nan, inf and values too large for
    // a finite result give 0.
    const Case cases[] = {
        {nullptr, 1.0f}, {"", 1.0f},     {"2.5cm", 2.5f}, {"abc", 0.0f}, {" -1.25", -1.25f},
        {"3", 3.0f},     {".5", 0.5f},   {"+2", 2.0f},    {"nan", 0.0f}, {"inf", 0.0f},
        {"1e999", 0.0f}, {"0x10", 0.0f}, {"1,5", 1.0f},   {"7.", 7.0f},
    };
    ScratchHome home;
    for (const Case& c : cases) {
        plat::Profile profile;
        if (c.stored) profile.WriteString("Default", "print top", c.stored);
        orv::FixedDisplayInfo display;
        orv::AppSharedState s;
        orv::GeneralOptions o;
        orv::LoadGeneralOptions(profile, display, s, o);
        // Exact comparison works because every expected value, such as 2.5 or -1.25, has an exact
        // binary form.
        EXPECT_EQ(s.marginTop, c.expected) << (c.stored ? c.stored : "(none)");
        EXPECT_TRUE(std::isfinite(s.marginTop));
        EXPECT_EQ(s.marginBottom, 1.0f);
    }
}

TEST(GeneralOptions, PreviewLimitNumberOfViewAndColourClass) {
    ScratchHome home;
    struct Limit {
        int size, limit, unit;
        int64_t bytes;
    };
    // Unit 0 multiplies the size by 1000 and unit 2 by 1000000; 1 and the unknown 7 leave it as it
    // is. The product needs 64 bits: 3000 * 1000000 is 3000000000, above the int maximum of
    // 2147483647.
    const Limit limits[] = {
        {5, 1, 0, 5000},
        {5, 1, 2, 5000000},
        {5, 1, 1, 5},
        {5, 1, 7, 5},
        {3000, 1, 2, int64_t{3000000000}},  // more than 32 bits hold
        {5, 0, 0, 0},                       // switch off: the limit keeps its value
        {0, 1, 0, 0},
    };
    for (const Limit& l : limits) {
        plat::Profile profile;
        profile.WriteInt("Default", "view size", l.size);
        profile.WriteInt("Default", "view limit", l.limit);
        profile.WriteInt("Default", "view unit", l.unit);
        orv::FixedDisplayInfo display;
        // Fresh objects for each row, so no result can be left over from the row before.
        orv::AppSharedState s;
        orv::GeneralOptions o;
        orv::LoadGeneralOptions(profile, display, s, o);
        EXPECT_EQ(o.previewSizeLimit, l.bytes) << l.size << " " << l.limit << " " << l.unit;
    }

    plat::Profile views;
    views.WriteInt("Default", "number of view", 70000);
    orv::FixedDisplayInfo plain;
    orv::AppSharedState s;
    orv::GeneralOptions o;
    orv::LoadGeneralOptions(views, plain, s, o);
    // 70000 - 65536 = 4464.
    EXPECT_EQ(o.numberOfView, 4464) << "kept in 16 bits";

    struct Depth {
        int depth;
        int16_t cls;
    };
    // Depths 1, 4 and 8 are their own class, and 15 to 24 share class 24. A depth of 32 assigns
    // nothing, so the 0 is just the starting value of a new state.
    const Depth depths[] = {{1, 1}, {4, 4}, {8, 8}, {15, 24}, {16, 24}, {24, 24}, {32, 0}};
    for (const Depth& d : depths) {
        plat::Profile empty;
        orv::FixedDisplayInfo display(96, 96, d.depth);
        orv::AppSharedState st;
        orv::GeneralOptions opt;
        orv::LoadGeneralOptions(empty, display, st, opt);
        EXPECT_EQ(st.colourDepthClass, d.cls) << d.depth;
        EXPECT_EQ(st.colourDepthClass2, d.cls) << d.depth;
    }
    // A deeper screen keeps the class an earlier load found.
    plat::Profile empty;
    // Both loads below must share this state; with a new one the second load would leave 0, as in
    // the table.
    orv::AppSharedState st;
    orv::GeneralOptions opt;
    orv::LoadGeneralOptions(empty, orv::FixedDisplayInfo(96, 96, 8), st, opt);
    orv::LoadGeneralOptions(empty, orv::FixedDisplayInfo(96, 96, 32), st, opt);
    EXPECT_EQ(st.colourDepthClass, 8);
}

TEST(GeneralOptions, ReloadReplacesPaletteAndKeepsCurrentDefaults) {
    ScratchHome home;
    plat::Profile profile;
    orv::FixedDisplayInfo display;
    orv::AppSharedState s;
    orv::GeneralOptions o;
    s.useActiveXPrint = 1;  // no key: the field's current value is its default
    bool paletteDropped = false;
    // The deleter raises the flag, which shows that the load really released the old palette and
    // did not merely lose track of it.
    s.hPalette = orv::GuiObjectHandle(new int(0), [&](void* p) {
        delete static_cast<int*>(p);
        paletteDropped = true;
    });
    // Size and first byte both differ from what a load produces, so a block that was kept or only
    // resized would be noticed.
    s.paletteBlock = orv::GlobalBlock::Alloc(16);
    s.paletteBlock.Data()[0] = 0xAB;
    orv::LoadGeneralOptions(profile, display, s, o);
    EXPECT_TRUE(paletteDropped);
    EXPECT_FALSE(s.hPalette);
    ASSERT_EQ(s.paletteBlock.Size(), 1032u);
    EXPECT_EQ(s.paletteBlock.Data()[0], 0) << "a new zeroed block";
    EXPECT_EQ(s.useActiveXPrint, 1);
}

TEST(GeneralOptions, MulDivRoundsLikeTheClassicCall) {
    struct Case {
        int a, b, c, r;
    };
    // Halves round away from zero: 1 * 1 / 2 gives 1 and -1 * 1 / 2 gives -1. A zero divisor or a
    // result beyond 32 bits, such as INT32_MAX * 4 / 2, gives -1, which a caller cannot tell from
    // a genuine -1.
    const Case cases[] = {{8, 96, 72, 11},   {8, 120, 72, 13},     {8, 72, 72, 8}, {-8, 96, 72, -11},
                          {8, -96, 72, -11}, {8, 96, -72, -11},    {1, 1, 2, 1},   {-1, 1, 2, -1},
                          {5, 5, 0, -1},     {INT32_MAX, 4, 2, -1}};
    for (const Case& c : cases) EXPECT_EQ(orv::MulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

// Two options under one (section, key) would overwrite each other in the settings file; keys
// compare without regard to case there.
TEST(GeneralOptions, StoredOptionKeysAreUnique) {
    orv::AppSharedState s;
    orv::GeneralOptions o;
    std::set<std::string> seen;
    size_t count = 0;
    // The fields have different types, so the visitor takes them as auto. A null section stands
    // for the default one and must be replaced before it goes into a std::string.
    orv::ForEachStoredOption(s, o, [&](const char* section, const char* key, auto&, const auto&) {
        std::string name = std::string(section ? section : "<default>") + "/" + key;
        // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
        // first.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
        ++count;
    });
    EXPECT_EQ(count, seen.size());
    // Without a lower bound the test would also pass if the walk visited nothing.
    EXPECT_GT(count, 40u);
}
