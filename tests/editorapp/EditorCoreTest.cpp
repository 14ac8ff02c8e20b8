// Where the editor program opens a file, its new HTML document, the recent files and the font
// page's numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "editorapp/TextavoTexts.h"
#include "editorapp/core/EditorContext.h"
#include "editorapp/core/EditorDocuments.h"
#include "editorapp/core/EditorRouting.h"
#include "editorapp/core/FontChoice.h"
#include "editorapp/core/MonospaceFaces.h"
#include "platform/profile/Profile.h"
#include "tests/editorapp/EditorTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::textavo {
namespace {

using test::RunCapture;

using Existing = EditorOpenPlan::Existing;
using Open = EditorOpenPlan::Open;
using app::FrameKind;

// One request to open a file, followed by the plan expected for it. An empty window means the file
// is not open yet, and binary tells whether its contents look binary.
struct RouteRow {
    const char* name;
    uint16_t code;
    std::optional<OpenEditorWindow> window;
    bool binary;
    Existing existing;
    Open open;
    bool switchLanguage;
};

// Each row goes through PlanEditorOpen alone, so the rules are checked as plain values without a
// window being made.
TEST(EditorRouting, CodeAndOpenWindowDecideWhereTheFileGoes) {
    const OpenEditorWindow sourceC{FrameKind::Lang, 552, false};
    // The modified flag does not alter the plan: this window gets the same Close and Html as the
    // unmodified one. The plan has no field for asking the user, so that has to happen where the
    // plan is carried out.
    const OpenEditorWindow sourceModified{FrameKind::Lang, 550, true};
    const OpenEditorWindow html{FrameKind::Html, 551, false};
    // The rows treat 551 and 557 as HTML codes, 552, 555 and 560 as source codes, and 0, 203 and
    // 600 as neither. Binary contents count only for the last group: 560 with binary bytes still
    // opens, while 0 with them is refused. An open window is closed for an unknown code even when
    // nothing opens in its place.
    const RouteRow rows[] = {
        {"html code, html window: activated", 551, html, false, Existing::Activate, Open::None, false},
        {"html code 557, html window: activated", 557, html, false, Existing::Activate, Open::None, false},
        {"html code, source window: closed, html opens", 551, sourceC, false, Existing::Close, Open::Html, false},
        {"html code, modified source window: asked, then html", 551, sourceModified, false, Existing::Close, Open::Html,
         false},
        {"same source code: activated without switching", 552, sourceC, false, Existing::Activate, Open::None, false},
        {"other source code: language switched", 555, sourceC, false, Existing::Activate, Open::None, true},
        {"source code in an html window: switched there", 552, html, false, Existing::Activate, Open::None, true},
        {"unknown code, open window: closed, text opens", 0, sourceC, false, Existing::Close, Open::Source, false},
        {"unknown code, open window, binary: closed, nothing", 0, html, true, Existing::Close, Open::Refuse, false},
        {"no window, html code", 557, std::nullopt, false, Existing::None, Open::Html, false},
        {"no window, source code with binary bytes still opens", 560, std::nullopt, true, Existing::None, Open::Source,
         false},
        {"no window, unknown binary: refused silently", 0, std::nullopt, true, Existing::None, Open::Refuse, false},
        {"no window, unknown text: source window", 203, std::nullopt, false, Existing::None, Open::Source, false},
        {"code 600 is no source code", 600, std::nullopt, true, Existing::None, Open::Refuse, false},
    };
    for (const RouteRow& r : rows) {
        SCOPED_TRACE(r.name);
        const EditorOpenPlan plan = PlanEditorOpen(r.code, r.window, r.binary);
        EXPECT_EQ(plan.existing, r.existing);
        EXPECT_EQ(plan.open, r.open);
        EXPECT_EQ(plan.switchLanguage, r.switchLanguage);
        // The language is the code's distance from 550, so 555 gives 5 and 552 gives 2. It is
        // checked only where a switch is planned; the other rows leave it open.
        if (plan.switchLanguage) EXPECT_EQ(plan.language, r.code - 550);
    }
}

TEST(NewDocument, HtmlSkeletonPutsTheCaretOnTheEmptyLineUnderTheComment) {
    res::RegisterStringTable(TextavoStringTable());
    const std::string text = NewHtmlSkeleton();
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text that ends in a newline becomes a line. The check of the last line below therefore
    // also requires a newline after the closing HTML tag; without one, that tag would never reach
    // the list.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    // The caret line counts from 0, so it can index the list directly. The assertion stops the
    // test before an index past the end is read.
    ASSERT_GT(lines.size(), size_t(kNewHtmlCaretLine));
    EXPECT_EQ(lines[kNewHtmlCaretLine - 1], "<!-- Insert HTML here -->");
    EXPECT_EQ(lines[kNewHtmlCaretLine], "");
    EXPECT_EQ(lines.front(), "<HTML>");
    EXPECT_EQ(lines.back(), "</HTML>");
}

TEST(RecentFiles, NewestFirstEachOnceEightKeptAndShortenedForTheMenu) {
    RecentFileList list;
    // The ninth file pushes out the oldest, f1, leaving f9 down to f2. Adding f5 again then only
    // moves it, giving f5, f9, f8, f7, f6, f4, f3, f2: still eight.
    for (int i = 1; i <= 9; ++i) list.Add("/tmp/f" + std::to_string(i) + ".c");
    list.Add("/tmp/f5.c");  // opened again: to the front, not twice
    ASSERT_EQ(list.Entries().size(), 8u);
    EXPECT_EQ(list.Entries()[0], "/tmp/f5.c");
    EXPECT_EQ(list.Entries()[1], "/tmp/f9.c");
    EXPECT_EQ(std::count(list.Entries().begin(), list.Entries().end(), "/tmp/f1.c"), 0);
    EXPECT_EQ(std::count(list.Entries().begin(), list.Entries().end(), "/tmp/f5.c"), 1);

    RecentFileList longOne;
    longOne.Add("/home/someone/projects/deeply/nested/folder/source & notes.c");
    const std::string menu = longOne.MenuText(0);
    // rfind from position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(menu.rfind("&1 ", 0), 0u) << menu;
    EXPECT_NE(menu.find("source && notes.c"), std::string::npos) << menu;   // "&" shown, not a mnemonic
    // The three characters of the "&1 " prefix do not count towards the display limit.
    EXPECT_LE(menu.size() - 3, RecentFileList::kDisplayChars + 1) << menu;  // one "&" doubled
}

TEST(RecentFiles, SurviveTheSettingsFileAndSkipEmptyOrTornEntries) {
    test::ScratchDir dir;
    const auto ini = dir / "Textavo.ini";
    {
        // This profile ends with the block, before the file is read back, extended and opened by a
        // second profile.
        plat::Profile p(ini);
        RecentFileList list;
        // Blanks and quotes in a name have to come back exactly as they were added.
        list.Add("/a/with blank \"quoted\".txt");
        list.Add("/b.c");
        list.Save(p);
    }
    // A torn line and an empty entry in the middle.
    test::WriteFile(ini, test::ReadFile(ini) + "[MyRecent File List]\nMyFile5\nMyFile3=str:\n");
    plat::Profile p(ini);
    RecentFileList list;
    list.Load(p);
    // The damaged lines add no blank entry, and the two saved files keep their order, the newest
    // first.
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[0], "/b.c");
    EXPECT_EQ(list.Entries()[1], "/a/with blank \"quoted\".txt");
}

TEST(FontChoice, SizesAndHeightsAtTheScreensPixelsPerInch) {
    struct Row {
        const char* name;
        int height, ppi, size;
    };
    // The size is the height without its sign times 72 over the pixels per inch, rounded to
    // nearest: 13 * 72 / 96 = 9.75 shows 10.
    const Row toSize[] = {
        {"-13 at 96 ppi shows 10", -13, 96, 10},
        {"-16 at 96 ppi shows 12", -16, 96, 12},
        {"-11 at 72 ppi shows 11", -11, 72, 11},
        {"height 0 shows 0", 0, 96, 0},
    };
    for (const Row& r : toSize) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PointSizeFromHeight(r.height, r.ppi), r.size);
    }
    struct TextRow {
        const char* text;
        int ppi, height;
    };
    // The way back is size * ppi / 72, rounded to nearest and made negative: 10 at 96 gives 13.33,
    // so -13, and 11 gives 14.67, so -15. A leading blank is skipped and text after the number is
    // ignored.
    const TextRow fromText[] = {
        {"10", 96, -13},
        {"11", 96, -15},
        {"72", 96, -96},
        {" 12", 120, -20},
        {"abc", 96, 0},  // no number: the default height
        {"0", 96, 0},
        {"", 96, 0},
        {"999", 96, -1332},
        {"12pt", 96, -16},
        {"99999999999999999999", 96, 0},  // overflow: the default height
    };
    for (const TextRow& r : fromText) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(HeightFromSizeText(r.text, r.ppi), r.height);
    }
}

TEST(FontChoice, ScriptsMapToCharsetsAndUnknownCharsetsShowWestern) {
    EXPECT_EQ(CharsetOfScriptIndex(7), 204);  // Cyrillic
    EXPECT_EQ(CharsetOfScriptIndex(6), 238);
    // An index outside the table, on either side, falls back to charset 0 and is not an error.
    EXPECT_EQ(CharsetOfScriptIndex(-1), 0);
    EXPECT_EQ(CharsetOfScriptIndex(8), 0);
    EXPECT_EQ(ScriptIndexOfCharset(177), 1);  // Hebrew
    EXPECT_EQ(ScriptIndexOfCharset(128), 0);  // SHIFTJIS: Western
    EXPECT_EQ(ScriptIndexOfCharset(2), 0);    // SYMBOL: Western
    // The round trip holds only while no charset stands in the table twice, since a charset leads
    // back to a single index.
    for (size_t i = 0; i < kScriptCharsets.size(); ++i)
        EXPECT_EQ(ScriptIndexOfCharset(CharsetOfScriptIndex(int(i))), int(i)) << kScriptCharsets[i].script;
}

TEST(MonospaceFaces, ListEqualsTheFontConfigurationsMonospacedFamilies) {
    if (!test::HaveTool("/usr/bin/fc-list")) ORV_SKIP_MISSING() << "fc-list missing";
    // fc-list prints every name of a family ("Name,Other name"); the first is the family's own.
    const std::string out = RunCapture("/usr/bin/fc-list :spacing=mono family");
    std::set<std::string> expected;
    size_t start = 0;
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = out.substr(start, nl - start);
        // Without a comma, find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find(','));
        if (!line.empty()) expected.insert(line);
    }
    // With no such font installed, two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty()) << "no monospaced font installed (fonts-dejavu-core)";
    std::set<std::string> listed;
    // The set finds repeats but sorts what it holds, so the order the function returned is kept
    // separately here.
    std::vector<std::string> order;
    for (const MonospaceFace& f : ListMonospaceFaces()) {
        EXPECT_TRUE(listed.insert(f.family).second) << f.family << " listed twice";
        order.push_back(f.family);
    }
    EXPECT_EQ(listed, expected);
    // This is the plain order of std::string, in which capitals come before small letters.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(listed.count("DejaVu Sans"), 0u);  // a proportional family never shows
}

TEST(PrinterBroadcast, ReachesTheWindowsRegisteredNowInTheirOrder) {
    plat::Profile profile;
    EditorContext ctx(profile);
    std::vector<std::string> heard;
    // The id is kept because Remove needs it to find this observer again.
    const app::PrinterObservers::Id source = ctx.printerObservers.Add([&] { heard.push_back("source"); });
    ctx.printerObservers.Add([&] { heard.push_back("page"); });
    ctx.BroadcastPrinterChange();
    // Nothing pumps events in between, so the observers must have been called before the broadcast
    // returned.
    EXPECT_EQ(heard, (std::vector<std::string>{"source", "page"}));

    // A window that went hears nothing more; the others still do.
    ctx.printerObservers.Remove(source);
    // Without this, the entries of the first broadcast would still stand before the new one.
    heard.clear();
    ctx.BroadcastPrinterChange();
    EXPECT_EQ(heard, std::vector<std::string>{"page"});
}

}  // namespace
}  // namespace orv::textavo
