// The print sheet's values against the settings: what each field stores under which key of the
// default section, what is refused, and that a value read back is the value stored (also in a
// locale whose decimal point is a comma).
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>

#include "common/AppSharedState.h"
#include "common/GeneralOptions.h"
#include "common/Process.h"
#include "output/PrintSheet.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::output;

// HOME and XDG folders on a scratch folder: reading the options makes the default Download folder.
struct ScratchHome {
    // Declared first because the two variables below take their values from its path, and members
    // are initialised in order of declaration.
    orv::test::ScratchDir dir;
    orv::test::ScopedEnv home{"HOME", dir.Path().native()};
    orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "cfg").native()};
};

// Reads the options as a fresh start would. `back` begins as a default state, not as StartState,
// so a value that was set before storing can only come back through the profile.
orv::AppSharedState ReadBack(const plat::Profile& profile) {
    // Static, so it is made on the first call and the variables stay set for the rest of the test
    // process, not just for one read.
    static ScratchHome home;
    orv::AppSharedState back;
    orv::GeneralOptions options;
    orv::LoadGeneralOptions(profile, orv::FixedDisplayInfo(), back, options);
    return back;
}

// The common starting point of the tests. Rows change one sheet value at a time from here, so the
// values must pass CheckPrintSheet as they stand; otherwise a refusal could not be traced to the
// row's change.
orv::AppSharedState StartState() {
    orv::AppSharedState s;
    s.printHeader = 1;
    // Option 0 of the picture page: the stored number is 3701 plus the index, so the rows below
    // expect index 2 as 3703 and index 3 as 3704.
    s.view.printOption = 3701;
    s.view.printXScale = s.view.printYScale = 1;
    s.marginTop = s.marginBottom = 1.0f;
    s.marginLeft = s.marginRight = 0.5f;
    s.printTab = 4;
    return s;
}

// One change to the sheet and the one key it should show up under. `expected` is text even for
// integer keys, which the test turns into decimal before comparing.
struct StoreRow {
    const char* name;
    std::function<void(PrintSheetValues&)> change;
    const char* key;       // key of the default section
    std::string expected;  // its stored text
};

TEST(PrintSheet, EachFieldStoresItsKeyAndReadsBack) {
    // Margins are stored with two decimals, padded with spaces to six characters: "0.50" gets two,
    // "12.13" gets one. 12.125 is exact in binary, so it is a true tie, and it must round up to
    // 12.13. The tab is never refused here: 1 to 32 is the range the rows mark out, and 0, 33 and
    // "x" become 8, not the 4 the state started with. Leading digits are enough for it, so "12
    // spaces" gives 12.
    const StoreRow rows[] = {
        {"header off", [](auto& v) { v.header = false; }, "print header", "0"},
        {"HTML printer on", [](auto& v) { v.htmlPrinter = true; }, "use ActiveX print", "1"},
        {"option scale", [](auto& v) { v.pictureOption = 3; }, "print option", "3704"},
        {"option margins", [](auto& v) { v.pictureOption = 2; }, "print option", "3703"},
        {"x scale 7", [](auto& v) { v.scaleX = "7"; }, "print xscale", "7"},
        {"y scale 100", [](auto& v) { v.scaleY = " 100 "; }, "print yscale", "100"},
        {"top margin", [](auto& v) { v.marginTop = "0.5"; }, "print top", "0.50  "},
        {"bottom margin with a comma", [](auto& v) { v.marginBottom = "0,25"; }, "print bottom", "0.25  "},
        {"left margin wide", [](auto& v) { v.marginLeft = "12.125"; }, "print left", "12.13 "},
        {"right margin zero", [](auto& v) { v.marginRight = "0"; }, "print right", "0.00  "},
        {"tab 8", [](auto& v) { v.tab = "8"; }, "print tab", "8"},
        {"tab 32", [](auto& v) { v.tab = "32"; }, "print tab", "32"},
        {"tab 0", [](auto& v) { v.tab = "0"; }, "print tab", "8"},
        {"tab 33", [](auto& v) { v.tab = "33"; }, "print tab", "8"},
        {"tab x", [](auto& v) { v.tab = "x"; }, "print tab", "8"},
        {"tab typed 12", [](auto& v) { v.tab = "12 spaces"; }, "print tab", "12"},
        {"layout two columns", [](auto& v) { v.layout = 2; }, "print layout", "2"},
        {"paper A4", [](auto& v) { v.paper = 1; }, "paper size", "1"},
        {"font row 3", [](auto& v) { v.fontIndex = 3; }, "print font index", "3"},
    };
    for (const StoreRow& row : rows) {
        SCOPED_TRACE(row.name);
        orv::AppSharedState state = StartState();
        plat::Profile profile;
        // The 8 is the length of the font list. It has to exceed the row picked in "font row 3",
        // since an index past the end falls back to 0.
        PrintSheetValues v = PrintSheetStartValues(state, 8);
        row.change(v);
        ASSERT_FALSE(CheckPrintSheet(v));
        StorePrintSheet(v, state, profile);
        // The profile keeps integers and strings as different kinds, so the kind picks the getter.
        // A key that was not written gives "(none)" or -1, which no row expects.
        const std::string stored = profile.KindOf("Default", row.key) == plat::Profile::ValueKind::Int
                                       ? std::to_string(profile.GetInt("Default", row.key, -1))
                                       : profile.GetString("Default", row.key, "(none)");
        EXPECT_EQ(stored, row.expected);
        // What the program reads at its next start is what was stored.
        const orv::AppSharedState back = ReadBack(profile);
        // Every row compares all the fields, not only the changed one, so a value stored under
        // another field's key shows up too. The right-hand side is `state` after StorePrintSheet
        // has updated it.
        EXPECT_EQ(back.printHeader, state.printHeader);
        EXPECT_EQ(back.useActiveXPrint, state.useActiveXPrint);
        EXPECT_EQ(back.view.printOption, state.view.printOption);
        EXPECT_EQ(back.view.printXScale, state.view.printXScale);
        EXPECT_EQ(back.view.printYScale, state.view.printYScale);
        // The profile holds hundredths, while the state may hold a finer value. Rounding the state
        // first makes them comparable: 12.125 * 100 is 1212.5, which rounds to 1213 and gives
        // 12.13.
        EXPECT_FLOAT_EQ(back.marginTop, std::round(state.marginTop * 100) / 100);
        EXPECT_FLOAT_EQ(back.marginBottom, std::round(state.marginBottom * 100) / 100);
        EXPECT_FLOAT_EQ(back.marginLeft, std::round(state.marginLeft * 100) / 100);
        EXPECT_FLOAT_EQ(back.marginRight, std::round(state.marginRight * 100) / 100);
        EXPECT_EQ(back.printTab, state.printTab);
        EXPECT_EQ(back.printLayout, state.printLayout);
        EXPECT_EQ(back.paperSize, state.paperSize);
        EXPECT_EQ(back.printFontIndex, state.printFontIndex);
    }
}

TEST(PrintSheet, RefusedValuesNameTheirField) {
    struct Row {
        const char* name;
        std::function<void(PrintSheetValues&)> change;
        // Empty means the sheet must be accepted.
        std::optional<SheetField> refused;
    } rows[] = {
        {"copies 0", [](auto& v) { v.copies = "0"; }, SheetField::Copies},
        {"copies 1000", [](auto& v) { v.copies = "1000"; }, SheetField::Copies},
        {"copies empty", [](auto& v) { v.copies = ""; }, SheetField::Copies},
        {"copies 2.5", [](auto& v) { v.copies = "2.5"; }, SheetField::Copies},
        {"copies 999", [](auto& v) { v.copies = "999"; }, std::nullopt},
        {"scale 0.5", [](auto& v) { v.scaleX = "0.5"; }, SheetField::ScaleX},
        {"scale abc", [](auto& v) { v.scaleY = "abc"; }, SheetField::ScaleY},
        {"scale 0", [](auto& v) { v.scaleX = "0"; }, SheetField::ScaleX},
        {"scale 101", [](auto& v) { v.scaleY = "101"; }, SheetField::ScaleY},
        {"scale 65536", [](auto& v) { v.scaleX = "65536"; }, SheetField::ScaleX},
        {"margin negative", [](auto& v) { v.marginTop = "-1"; }, SheetField::MarginTop},
        {"margin word", [](auto& v) { v.marginLeft = "wide"; }, SheetField::MarginLeft},
        {"margin nan", [](auto& v) { v.marginRight = "nan"; }, SheetField::MarginRight},
        {"margin 1e9", [](auto& v) { v.marginBottom = "1000000000"; }, SheetField::MarginBottom},
        {"margin with unit", [](auto& v) { v.marginBottom = "1in"; }, SheetField::MarginBottom},
        {"margins wider than paper", [](auto& v) { v.marginLeft = v.marginRight = "6"; }, std::nullopt},
    };
    // The rows fix the limits: copies are whole numbers from 1 to 999, and scales stop at 100.
    // "nan" needs its own row because number parsers accept it and it compares false with both
    // ends of a range. Text after a margin is refused, unlike after a tab. Margins are judged one
    // by one, so 6 and 6 pass although they add up to 12.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PrintSheetValues v = PrintSheetStartValues(StartState(), 1);
        row.change(v);
        const auto refusal = CheckPrintSheet(v);
        // An assertion rather than an expectation: once both sides agree on having a value,
        // `row.refused` can be dereferenced below.
        ASSERT_EQ(refusal.has_value(), row.refused.has_value());
        if (refusal) EXPECT_EQ(refusal->field, *row.refused);
    }
}

// The margins go out in the C locale whatever the user's: a German session writes "0.50", which
// the next start reads as half an inch.
TEST(PrintSheet, MarginsRoundTripUnderACommaLocale) {
    // Copied into a string because the returned pointer refers to storage that the next setlocale
    // call may overwrite.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) ORV_SKIP_MISSING() << "de_DE.UTF-8 locale missing";
    orv::AppSharedState state = StartState();
    plat::Profile profile;
    PrintSheetValues v = PrintSheetStartValues(state, 0);
    // One margin with a comma and one with a point: both spellings must be understood in the same
    // session.
    v.marginTop = "0,5";
    v.marginLeft = "1.75";
    ASSERT_FALSE(CheckPrintSheet(v));
    StorePrintSheet(v, state, profile);
    // Read before the locale is put back, so that parsing the stored text is tested under the
    // comma locale as well as writing it.
    const orv::AppSharedState back = ReadBack(profile);
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(profile.GetString("Default", "print top"), "0.50  ");
    EXPECT_FLOAT_EQ(back.marginTop, 0.5f);
    EXPECT_FLOAT_EQ(back.marginLeft, 1.75f);
}

// Print with pages never shown stores the values they would have shown: nothing changes.
TEST(PrintSheet, StartValuesStoreUnchanged) {
    // Each value set below differs from StartState, so a store that wrote a fixed start value
    // instead of the current one would be noticed.
    orv::AppSharedState state = StartState();
    state.view.printOption = 3704;
    state.view.printXScale = 3;
    state.view.printYScale = 5;
    state.marginTop = 0.75f;
    state.printTab = 12;
    state.printLayout = 1;
    state.paperSize = 1;
    state.printFontIndex = 2;
    state.printHeader = 0;
    plat::Profile profile;
    const PrintSheetValues v = PrintSheetStartValues(state, 4);
    ASSERT_FALSE(CheckPrintSheet(v));
    EXPECT_EQ(StorePrintSheet(v, state, profile), 1);
    // The round trip from state to sheet to state and back to sheet must end where it began.
    EXPECT_EQ(PrintSheetStartValues(state, 4), v);
    EXPECT_EQ(state.view.printOption, 3704);
    EXPECT_EQ(state.view.printXScale, 3);
    EXPECT_FLOAT_EQ(state.marginTop, 0.75f);
    EXPECT_EQ(state.printTab, 12);
    EXPECT_EQ(state.printFontIndex, 2);
    // A font row past the end of a shorter list shows the first font.
    state.printFontIndex = 9;
    // Four fonts have rows 0 to 3, so 9 is out of range.
    EXPECT_EQ(PrintSheetStartValues(state, 4).fontIndex, 0);
}

// The font list is fontconfig's own list of fixed-pitch families, sorted, each once.
TEST(PrintSheet, FontNamesAreTheSystemsMonospaceFamilies) {
    if (!orv::test::HaveTool("/usr/bin/fc-list")) ORV_SKIP_MISSING() << "fontconfig tools missing";
    const std::vector<std::string> names = PrinterFontNames();
    // Starts as a failure, so a run that never reports an exit code stops at the assertion below.
    int code = -1;
    const std::string out = orv::RunProcessCapture({"/usr/bin/fc-list", ":spacing=mono", "family"}, &code).value_or("");
    ASSERT_EQ(code, 0);
    // The set gives both properties the list promises: byte order and no duplicates.
    std::set<std::string> expected;
    std::istringstream in(out);
    // A line may hold several names of one family separated by commas, and only the first counts.
    // Without a comma, find returns npos and substr keeps the whole line.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) expected.insert(line.substr(0, line.find(',')));
    ASSERT_FALSE(expected.empty()) << "no fixed-pitch font installed";
    std::vector<std::string> want(expected.begin(), expected.end());
    // Cut after sorting, so the limit keeps the names that sort first.
    if (want.size() > kMaxPrinterFonts) want.resize(kMaxPrinterFonts);
    EXPECT_EQ(names, want);
}

// Print Job hands lp an absolute path, so a name that looks like an option is a file.
TEST(PrintSheet, SpoolerGetsAnAbsolutePathByArgv) {
    orv::test::ScratchDir dir;
    const std::filesystem::path old = std::filesystem::current_path();
    // The names below are relative and are resolved against the current folder, so it has to be
    // the scratch folder while the arguments are built.
    std::filesystem::current_path(dir.Path());
    const auto argv = SpoolerArguments("-rf", "", 1000);
    const auto named = SpoolerArguments("my file \"x\".pdf", "office", 2);
    std::filesystem::current_path(old);
    // 1000 copies are capped at 999, and an empty printer name leaves out -d altogether. The bare
    // "-rf" appears only as the value of -t.
    EXPECT_EQ(argv, (std::vector<std::string>{"/usr/bin/lp", "-n", "999", "-t", "-rf", (dir / "-rf").string()}));
    // The quotes in the name arrive unescaped, since each argument is passed whole.
    EXPECT_EQ(named, (std::vector<std::string>{"/usr/bin/lp", "-d", "office", "-n", "2", "-t", "my file \"x\".pdf",
                                               (dir / "my file \"x\".pdf").string()}));
}

// Without a spooler to take it, a file comes back with what lp said; the file's name stays an
// argument, whatever it holds.
TEST(PrintSheet, ARefusedFileComesBackWithWhatTheSpoolerSaid) {
    if (!orv::test::HaveTool("/usr/bin/lp")) ORV_SKIP_MISSING() << "lp missing";
    // Points lp at a socket path that does not exist, so the job fails even on a machine with a
    // working print service.
    orv::test::ScopedEnv server("CUPS_SERVER", "/nonexistent/cups.sock");
    orv::test::ScratchDir dir;
    // A shell would run the part in brackets and create "made" in the current folder. That is why
    // the test moves into the scratch folder and later looks for that file there.
    const std::filesystem::path file = dir / "$(touch made).txt";
    orv::test::WriteFile(file, "text\n");
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    std::string why;
    const int code = SubmitFileToSpooler(file, "", 1, &why);
    std::filesystem::current_path(old);
    EXPECT_NE(code, 0);
    EXPECT_NE(why.find("lp: "), std::string::npos) << why;  // "/usr/bin/lp: Error - ..."
    EXPECT_FALSE(std::filesystem::exists(dir / "made"));
}

}  // namespace
