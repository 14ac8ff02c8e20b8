#include "texteditor/EditorOptionsModel.h"

#include "texteditor/SourceTypes.h"

#include <gtest/gtest.h>

using namespace orv;

TEST(EditorOptionsModel, ShowsRowsAndWritesOnlyTouchedControls) {
    SourceTypeTable table;
    // No type selected: row 0's values (flags 0x10, tab 4).
    EditorPageControls none = ControlsForSelection(table, {});
    EXPECT_EQ(none.autoIndent, 1);
    EXPECT_EQ(none.keepTabs, 1);  // insert spaces
    EXPECT_EQ(none.tabSize, 4);

    const int c = 4, java = 8;
    ASSERT_EQ(table.Row(c).name, "C");
    ASSERT_EQ(table.Row(java).name, "Java");
    table.Row(java).flags |= 0x800;  // Java wraps, C does not

    // Two types: every control mixed; OK without touching keeps each row's own bits.
    EditorPageControls mixed = ControlsForSelection(table, {c, java});
    EXPECT_EQ(mixed.keepTabs, -1);
    EXPECT_EQ(mixed.indent, -1);
    EXPECT_EQ(mixed.endOfLine, -1);
    EXPECT_EQ(mixed.wordWrap, 2);
    EXPECT_EQ(mixed.tabSize, 0);
    uint32_t keep = 0, set = 0;
    EditorPageMasks(mixed, keep, set);
    EXPECT_EQ(keep, ~0u);
    EXPECT_EQ(set, 0u);

    // "Indent braces" on both: 0x40 set, 0x20 cleared, tab sizes untouched.
    table.Row(c).flags |= 0x20;
    const int tabC = table.Row(c).tabSize, tabJava = table.Row(java).tabSize;
    mixed.indent = 2;
    ApplyEditorPage(table, {c, java}, mixed);
    for (int r : {c, java}) {
        EXPECT_TRUE(table.Row(r).flags & 0x40) << r;
        EXPECT_FALSE(table.Row(r).flags & 0x20) << r;
    }
    EXPECT_FALSE(table.Row(c).flags & 0x800);
    EXPECT_TRUE(table.Row(java).flags & 0x800);
    EXPECT_EQ(table.Row(c).tabSize, tabC);
    EXPECT_EQ(table.Row(java).tabSize, tabJava);

    // Checking word wrap on both sets the bit in both.
    mixed.wordWrap = 1;
    ApplyEditorPage(table, {c, java}, mixed);
    EXPECT_TRUE(table.Row(c).flags & 0x800);

    // One row: the controls round-trip its flags, the end-of-line group replaces its bits.
    EditorPageControls one = ControlsForSelection(table, {c});
    EXPECT_EQ(one.indent, 2);
    one.endOfLine = 2;
    ApplyEditorPage(table, {c}, one);
    EXPECT_EQ(table.Row(c).flags & 0x380, 0x100u);
    EXPECT_EQ(ControlsForSelection(table, {c}).endOfLine, 2);
}

TEST(EditorOptionsModel, TabSizeStaysWithinOneToSixtyFour) {
    SourceTypeTable table;
    struct Row {
        int typed, stored;
    } rows[] = {{0, 1}, {-5, 1}, {1, 1}, {64, 64}, {65, 64}, {8, 8}};
    for (const Row& row : rows) {
        EditorPageControls c = ControlsForSelection(table, {3});
        c.tabSize = row.typed;
        ApplyEditorPage(table, {3}, c);
        EXPECT_EQ(table.Row(3).tabSize, row.stored) << row.typed;
    }
}

TEST(EditorOptionsModel, AltLetterFindsThePageWhoseCaptionHoldsTheMnemonic) {
    const std::vector<std::string> sheet = {"&General", "&Colours and fonts", "Tab and Indent"};
    struct Row {
        int key;
        int page;
    } rows[] = {
        {'G', 0},  {'c', 1},              // captions and key compared in capitals
        {'C', 1},  {'X', -1}, {'T', -1},  // "Tab" has no mnemonic
        {' ', -1},                        // keys up to the blank never select
        {'&', -1},                        // "&&" in no caption
    };
    for (const Row& row : rows) EXPECT_EQ(FindMnemonicPage(sheet, row.key), row.page) << char(row.key);
    // The editor page's own captions carry no mnemonic: Alt goes on to the outer sheet.
    EXPECT_EQ(FindMnemonicPage({"Tab and Indent", "Compatibility"}, 'C'), -1);
    // Only the first 79 characters count.
    EXPECT_EQ(FindMnemonicPage({std::string(78, 'x') + "&Z"}, 'Z'), -1);
    EXPECT_EQ(FindMnemonicPage({std::string(77, 'x') + "&Z"}, 'Z'), 0);
}
