#include "texteditor/view/LineMeasureCache.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orv;

// Forgetting every line from one on in one go leaves the cache as forgetting them line by line
// does: the same known rows, sums, rows of lines and widths once measured again.
TEST(LineMeasureCache, DropFromEqualsDroppingEachLine) {
    const int lineCount = 2000;
    auto rowsBefore = [](int line) { return 1 + line % 3; };
    auto rowsAfter = [](int line) { return 1 + line % 5; };
    auto widthBefore = [](int line) { return line % 97; };
    auto widthAfter = [](int line) { return line == 1500 ? 400 : line % 89; };
    for (int from : {-3, 0, 1, 511, 512, 700, 1023, 1999, 2000}) {
        SCOPED_TRACE(from);
        LineMeasureCache one, each;
        for (LineMeasureCache* c : {&one, &each}) {
            c->Reset(lineCount);
            c->InsertLines(300, 700);  // blocks of unequal fill
            c->EraseLines(10, 50);
            // Some lines measured, others left unknown.
            for (int l = 0; l < c->LineCount(); l += 2) c->RowsOfLine(l, rowsBefore);
            c->MaxWidth(widthBefore);
        }
        one.DropFrom(from);
        for (int l = std::max(from, 0); l < each.LineCount(); ++l) {
            each.DropRows(l);
            each.DropWidth(l);
        }
        for (int l = 0; l < one.LineCount(); ++l) ASSERT_EQ(one.KnownRows(l), each.KnownRows(l)) << l;
        EXPECT_EQ(one.UnsettledWidthBlocks(), each.UnsettledWidthBlocks());
        EXPECT_EQ(one.RowsBefore(1200, rowsAfter), each.RowsBefore(1200, rowsAfter));
        EXPECT_EQ(one.TotalRows(rowsAfter), each.TotalRows(rowsAfter));
        int64_t firstOne = 0, firstEach = 0;
        EXPECT_EQ(one.LineOfRow(2500, firstOne, rowsAfter), each.LineOfRow(2500, firstEach, rowsAfter));
        EXPECT_EQ(firstOne, firstEach);
        EXPECT_EQ(one.MaxWidth(widthAfter), each.MaxWidth(widthAfter));
    }
}
