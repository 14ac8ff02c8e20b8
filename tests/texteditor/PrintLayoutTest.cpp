// Page layout of printed text over row counts: the area between margins and footer, where
// pages start (whole lines; lines taller than a page go on), and the word breaks of a row.
#include <gtest/gtest.h>

#include <vector>

#include "platform/profile/Profile.h"
#include "texteditor/RegistryAccess.h"
#include "texteditor/view/PrintLayout.h"

namespace orv::test {
namespace {

// A page of 100 x 130 units, margins of 10 and a 10-unit row: the footer band of 15 leaves
// 95 units, 9 rows.
PrintPageGeometry SmallPage() {
    PrintPageGeometry g;
    g.page = {0, 0, 100, 130};
    g.marginLeft = g.marginTop = g.marginRight = g.marginBottom = 10;
    g.lineHeight = 10;
    return g;
}

// The sides are 100 - 10 = 90 and 130 - 10 = 120. The footer takes 105 to 120, so the text runs
// from 10 to 105; nine rows fill 90 of those 95 units and the last 5 stay empty.
TEST(PrintLayout, FooterBandIsTakenFromTheArea) {
    PrintLayout layout = MakePrintArea(SmallPage());
    EXPECT_EQ(layout.area, (ClientRect{10, 10, 90, 105}));
    EXPECT_EQ(layout.footerBand, (ClientRect{10, 105, 90, 120}));
    EXPECT_EQ(layout.rowsPerPage, 9);

    PrintPageGeometry header = SmallPage();
    // The header band is as high as the footer's, 15 units, and pushes the top of the text from 10
    // to 25.
    header.header = true;
    PrintLayout withHeader = MakePrintArea(header);
    EXPECT_EQ(withHeader.headerBand, (ClientRect{10, 10, 90, 25}));
    EXPECT_EQ(withHeader.area.top, 25);

    // Margins larger than the paper still leave one row.
    PrintPageGeometry huge = SmallPage();
    // Taken literally, these margins would put the left edge at 500 and the right one at -400, so
    // the area has to be limited to keep a positive width.
    huge.marginTop = huge.marginBottom = huge.marginLeft = huge.marginRight = 500;
    PrintLayout cramped = MakePrintArea(huge);
    EXPECT_EQ(cramped.rowsPerPage, 1);
    EXPECT_GT(cramped.area.right, cramped.area.left);
}

TEST(PrintLayout, PagesStartAtWholeLinesUnlessALineOutgrowsAPage) {
    struct Row {
        const char* name;
        std::vector<int> rows;  // rows of each line
        // Each start is a line and a row within that line, so {1, 9} is the tenth row of the
        // second line.
        std::vector<PrintRowRef> starts;
    } table[] = {
        {"one line", {1}, {{0, 0}}},
        {"empty text", {}, {{0, 0}}},
        {"exactly one page", {3, 3, 3}, {{0, 0}}},
        {"a wrapped line that does not fit moves whole", {4, 4, 2}, {{0, 0}, {2, 0}}},
        {"a line taller than a page goes on", {2, 20, 1}, {{0, 0}, {1, 0}, {1, 9}, {1, 18}}},
        {"a tall first line", {10}, {{0, 0}, {0, 9}}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        PrintLayout layout = MakePrintArea(SmallPage());
        // A page holds 9 rows. For {4, 4, 2} the first two lines use 8, and the third would need
        // 10, so it opens a new page. The 20-row line starts a page of its own and goes on at its
        // rows 9 and 18.
        LayOutPrintedPages(layout, int(r.rows.size()), [&](int line) { return r.rows[size_t(line)]; });
        EXPECT_EQ(layout.pageStarts, r.starts);
    }
    PrintLayout layout = MakePrintArea(SmallPage());
    LayOutPrintedPages(layout, 3, [](int) { return 4; });
    // The end is exclusive: it is the start of the next page, or, for the last page, the line
    // count with row 0.
    EXPECT_EQ(layout.PageEnd(0, 3), (PrintRowRef{2, 0}));
    EXPECT_EQ(layout.PageEnd(1, 3), (PrintRowRef{3, 0}));
}

TEST(PrintLayout, RowsBreakAfterSpacesAndInsideLongWords) {
    struct Row {
        const char* name;
        const char* text;
        int cells;
        // Starts are byte offsets, not cells or characters. Each wide character here has three
        // bytes and two cells, so a row of 4 cells holds two of them and the next row starts at
        // byte 6.
        std::vector<int> starts;
    } table[] = {
        {"fits", "abc def", 10, {0}},
        {"breaks after the space", "abc defgh", 6, {0, 4}},
        {"a word wider than a row breaks inside", "abcdefghij", 4, {0, 4, 8}},
        {"wide characters take two cells", "\xe4\xb8\x80\xe4\xb8\x80\xe4\xb8\x80", 4, {0, 6}},
        {"empty", "", 5, {0}},
        {"a row of one cell", "ab", 0, {0, 1}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(WrapPrintedLine(r.text, r.cells, false), r.starts);
    }
}

TEST(PrintLayout, MarginsAndFooter) {
    EXPECT_EQ(PrintMarginToDevice(1000, 254), 100);  // 10 mm at 10 dots per mm
    EXPECT_EQ(PrintMarginToDevice(2540, 600), 600);  // one inch
    // A negative margin counts as none.
    EXPECT_EQ(PrintMarginToDevice(-5, 600), 0);
    EXPECT_EQ(MakePrintFooterText(1, 1), "Page 1/1");
    EXPECT_EQ(MakePrintFooterText(3, 12), "Page 3/12");
}

TEST(PrintLayout, PageSetupKeepsItsValuesAndDefaults) {
    plat::Profile profile;
    RegistryRoot root(profile);
    const char* key = "Software\\Kestrane\\Orvella\\9\\syntax preview";
    // Nothing has been stored yet, so this load shows the defaults: margins of 1000, which is 10
    // mm, and a paper width of 0.
    PrintPageSetup none = LoadPrintPageSetup(root.Key(), key);
    EXPECT_EQ(none.left, 1000);
    EXPECT_EQ(none.bottom, 1000);
    EXPECT_EQ(none.paperWidth, 0);
    PrintPageSetup setup;
    setup.paperWidth = 21000;
    setup.paperHeight = 29700;
    setup.left = 2500;
    // A stored zero has to come back as zero and not be taken for a missing value, which would
    // load as 1000.
    setup.top = 0;
    ASSERT_TRUE(SavePrintPageSetup(root.Key(), key, setup));
    PrintPageSetup back = LoadPrintPageSetup(root.Key(), key);
    EXPECT_EQ(back.paperWidth, 21000);
    EXPECT_EQ(back.paperHeight, 29700);
    EXPECT_EQ(back.left, 2500);
    EXPECT_EQ(back.top, 0);
    // The right margin was not set above, so the default of the struct is what was saved and read
    // back.
    EXPECT_EQ(back.right, 1000);
}

}  // namespace
}  // namespace orv::test
