// Measurement units, process defaults read at start-up, and the application's own settings.
#include <gtest/gtest.h>

#include "app/core/AppSettings.h"
#include "app/core/MeasureUnits.h"
#include "app/core/ProcessDefaults.h"
#include "common/ResourceText.h"
#include "platform/profile/Profile.h"

using namespace orv::app;

namespace {

// Registers the string table as a side effect of construction. Each function that needs the texts
// keeps its own static Texts, so a run of all tests registers the table more than once.
struct Texts {
    Texts() { res::RegisterStringTable(OrvixStringTable()); }
};

MeasureUnits LoadedUnits(int index) {
    static Texts texts;
    MeasureUnits u;
    u.LoadUnitNames();
    // The unit is chosen after the names are loaded, so the index a test asks for is the one in
    // force.
    u.unitIndex = index;
    return u;
}

}  // namespace

// 568 is a table value, not the exact 1440 / 2.54 = 566.9, and the conversions in the tests below
// depend on it. Indexes without a unit give 0 twips or an empty name instead of failing.
TEST(MeasureUnits, TableMatchesTheRulerValues) {
    MeasureUnits u = LoadedUnits(0);
    EXPECT_EQ(u.GetUnitTwips(1), 568) << "a centimetre is 568 twips";
    EXPECT_EQ(u.GetUnitName(0), "\"");
    EXPECT_EQ(u.GetUnitName(6), "inches");
    EXPECT_EQ(u.GetUnitTwips(7), 0);
    EXPECT_EQ(u.GetUnitName(-1), "");
    EXPECT_EQ(u.Unit(3).minimumMove, 120);
}

// A unit written in the text wins over the selected one, which only serves bare numbers: with unit
// 0, "2.5 cm" is 2.5 * 568 = 1420 but "2.5" is 2.5 * 1440 = 3600. Case and leading blanks do not
// matter, while an unknown word or anything after the unit makes the whole text invalid.
TEST(MeasureUnits, TextToTwips) {
    struct Row {
        const char* text;
        int unit;
        bool ok;
        int twips;
    } rows[] = {
        {"2.5 cm", 0, true, 1420},     {"2.5", 0, true, 3600},        {"-1 in", 1, true, -1440},
        {"1 INCHES", 1, true, 1440},   {"  3pt", 0, true, 60},        {"1\"", 1, true, 1440},
        {"0.26 cm", 0, true, 148},    // 147.68 rounds up
        {"-0.26 cm", 0, true, -148},  // halves and more round away from zero
        {"2.5 furlongs", 0, false, 0}, {"2.5 cm extra", 0, false, 0}, {"", 0, false, 0},
        {"cm", 0, false, 0},           {"nan", 0, false, 0},          {"inf cm", 0, false, 0},
        {"1e400", 0, false, 0},        {"1e9 in", 0, false, 0},  // does not fit in 32 bits
        {"0x10", 0, false, 0},                                   // "0" then the word "x10"
    };
    for (const Row& r : rows) {
        MeasureUnits u = LoadedUnits(r.unit);
        // No row expects -777, so finding it afterwards proves that a failed conversion did not
        // write to the output.
        int twips = -777;
        EXPECT_EQ(u.TextToTwips(r.text, twips), r.ok) << r.text;
        EXPECT_EQ(twips, r.ok ? r.twips : -777) << r.text;
    }
}

TEST(MeasureUnits, TwipsToText) {
    struct Row {
        int twips;
        int unit;
        // An upper limit on the decimals, not a fixed count: 568 twips with 2 decimals is "1 cm",
        // and 1419 / 568 = 2.498 with 1 decimal rounds to "2.5 cm".
        int decimals;
        const char* text;
    } rows[] = {
        {1440, 1, 2, "2.54 cm"}, {570, 1, 2, "1.00 cm"},  // the last digit was raised to 1, so no decimal is dropped
        {568, 1, 2, "1 cm"},     {1440, 0, 2, "1\""},    {-720, 4, 2, "-0.5in"},
        {30, 2, 1, "1.5 pt"},    {0, 1, 3, "0 cm"},      {1419, 1, 1, "2.5 cm"},
    };
    for (const Row& r : rows) {
        MeasureUnits u = LoadedUnits(r.unit);
        EXPECT_EQ(u.TwipsToText(r.twips, r.decimals), r.text) << r.twips << " unit " << r.unit;
    }
}

// The flag runs the opposite way to the second argument of ReadAppSettings: there 1 leads to
// centimetres, here false does.
TEST(MeasureUnits, DefaultUnitFollowsMeasurementSystem) {
    EXPECT_EQ(DefaultUnitIndex(true), 0);
    EXPECT_EQ(DefaultUnitIndex(false), 1);
}

TEST(AppSettings, DefaultsAndStoredValues) {
    plat::Profile p;
    AppSettings s = ReadAppSettings(p, 1);
    EXPECT_EQ(s.oneInstance, 1);
    EXPECT_EQ(s.unitIndex, 1) << "metric locale, no Unit value";
    EXPECT_EQ(ReadAppSettings(p, 0).unitIndex, 0) << "U.S. locale";
    EXPECT_EQ(s.printMargin, (Rect{1800, 1440, 1800, 1440}));

    // Unit 3 differs from both locale defaults, and the negative margin shows that the sign
    // survives being stored.
    s.unitIndex = 3;
    s.printMargin = {100, -200, 300, 400};
    SaveRichTextOptions(p, s);
    AppSettings back = ReadAppSettings(p, 1);
    EXPECT_EQ(back.unitIndex, 3);
    EXPECT_EQ(back.printMargin, (Rect{100, -200, 300, 400}));

    // Twelve bytes hold only three 32-bit values, too few for four margins. The zeros would show
    // up as margins if the blob were accepted.
    uint8_t shortBlob[12] = {};
    p.WriteBinary("APP", "Print Margin", shortBlob, sizeof shortBlob);
    // Replaces the unit 3 saved above. The next read passes 0, so the expected unit 0 can only be
    // the locale default.
    p.WriteInt("APP", "Unit", 42);
    back = ReadAppSettings(p, 0);
    EXPECT_EQ(back.printMargin, (Rect{1800, 1440, 1800, 1440})) << "a margin blob of the wrong size is ignored";
    EXPECT_EQ(back.unitIndex, 0) << "a unit outside the table gives the default";
}

// On an empty profile the caller's arguments fill the gaps: the separators are taken over, 1000
// becomes both ends of the date range and "/home/u" the search folder.
TEST(ProcessDefaults, DefaultsOnAFirstRun) {
    static Texts texts;
    plat::Profile p;
    ProcessDefaults d = InitProcessDefaults(p, {",", "\u202f"}, 1000, "/home/u");
    EXPECT_EQ(d.separators.decimal, ",");
    EXPECT_EQ(d.separators.thousands, "\u202f");
    // The group names default to the shared table's texts 231 to 236 ("General" ... "Language").
    EXPECT_EQ(d.fileTypeGroupNames[0], LoadResourceText(231));
    EXPECT_EQ(d.fileTypeGroupNames[5], LoadResourceText(236));
    EXPECT_EQ(d.andConnector, " \"and\" ");
    EXPECT_EQ(d.orConnector, " \"or\" ");
    EXPECT_EQ(d.findFileName, "*.*");
    EXPECT_EQ(d.findFolder, "/home/u");
    EXPECT_EQ(d.findDateFrom, 1000);
    EXPECT_EQ(d.findDateTo, 1000);
    EXPECT_EQ(d.findFlags, 4);
    EXPECT_EQ(d.startC, 1);
    EXPECT_EQ(d.dragdropEdit, 1);
    EXPECT_EQ(d.htmlSplitLayout.orientation, 1);
    EXPECT_EQ(d.resSplitLayout.orientation, 0);
}

TEST(ProcessDefaults, StoredValuesAndTheSevenStartOptionsAreReadBack) {
    static Texts texts;
    plat::Profile p;
    p.WriteInt("Default", "search flag", 7);
    // A stored name of 100 characters is cut to 63 on reading, as checked below.
    p.WriteString("Default", "button name 2", std::string(100, 'n'));
    p.WriteString("Default", "button name 0", "Pictures");
    p.WriteInt("Frame", "folder mode", 2);
    p.WriteInt("Default", "res size1 y1", 77);
    // Ties a profile key to the field it must fill, so a key read into the wrong field fails by
    // name. Dragdrop Edit and Start C: default to 1, so they are stored as 0 to tell a read value
    // from the default.
    struct Key {
        const char* name;
        int ProcessDefaults::*field;
        int stored;
    } keys[] = {
        {"Start Partial", &ProcessDefaults::startPartial, 1}, {"Reload", &ProcessDefaults::reload, 1},
        {"Last Project", &ProcessDefaults::lastProject, 1},   {"Notify Change", &ProcessDefaults::notifyChange, 1},
        {"Auto Reload", &ProcessDefaults::autoReload, 1},     {"Remember Pos", &ProcessDefaults::rememberPos, 1},
        {"Dragdrop Edit", &ProcessDefaults::dragdropEdit, 0}, {"Start C:", &ProcessDefaults::startC, 0},
    };
    for (const Key& k : keys) p.WriteInt("Options", k.name, k.stored);
    ProcessDefaults d = InitProcessDefaults(p, {}, 0, "/");
    EXPECT_EQ(d.findFlags, 4) << "7 keeps only bits 4 and 8";
    EXPECT_EQ(d.fileTypeGroupNames[2].size(), 63u);
    EXPECT_EQ(d.fileTypeGroupNames[0], "Pictures");
    EXPECT_EQ(d.folderMode, 2);
    EXPECT_EQ(d.resSplitLayout.sizeY1, 77);
    for (const Key& k : keys) EXPECT_EQ(d.*(k.field), k.stored) << k.name;
    // The earlier 7 (4 + 2 + 1) came back as 4, which is also the default. Storing 12 (8 + 4)
    // shows that the profile is really read and that both permitted bits pass.
    p.WriteInt("Default", "search flag", 12);
    EXPECT_EQ(InitProcessDefaults(p, {}, 0, "/").findFlags, 12);
}
