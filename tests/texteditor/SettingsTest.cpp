/*
 * Checks registry-style storage laid over a profile, and then the source type table that keeps its
 * settings in that storage. Each test makes a profile, wraps it in a RegistryRoot and passes the
 * root's key to the save, load, query and delete functions, or works on a SourceTypeTable alone.
 * Key paths turn into profile sections, which is why tests can look at the profile directly to see
 * what a registry call left behind. The table tests go from matching an extension to a row,
 * through applying a row to a view, to saving and loading rows, where unusable stored values must
 * leave the defaults in place.
 */
#include "platform/profile/Profile.h"
#include "texteditor/RegistryAccess.h"
#include "texteditor/SourceTypes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orv;

TEST(RegistryAccess, TypedValuesRoundTripAndTypesAreChecked) {
    plat::Profile profile;
    RegistryRoot root(profile);
    const char* key = "Software\\Kestrane\\Orvella\\9\\syntax preview";
    // The top bit is set, so a value that was narrowed or passed through a signed range on the way
    // would come back different.
    ASSERT_TRUE(SaveRegistryNumber(root.Key(), key, "Num", 0xFFFFFFF0u));
    ASSERT_TRUE(SaveRegistryString(root.Key(), key, "Text", "12"));
    // The zero at the front and the 0xFF at the end show that binary data is kept by its length,
    // not as text that stops at a terminator.
    const uint8_t bytes[] = {0, 1, 2, 0xFF};
    ASSERT_TRUE(SaveRegistryBinary(root.Key(), key, "Bin", bytes, sizeof bytes));
    // The comma inside the first item must survive, so a comma cannot be what separates the stored
    // items.
    ASSERT_TRUE(SaveRegistryCStringArray(root.Key(), key, "Multi", {"a,b", "", "c"}));
    // The product key is the profile itself.
    EXPECT_TRUE(profile.HasSection("9\\syntax preview"));

    uint32_t n = 0;
    EXPECT_TRUE(LoadRegistryNumber(root.Key(), key, "Num", n));
    EXPECT_EQ(n, 0xFFFFFFF0u);
    EXPECT_FALSE(LoadRegistryNumber(root.Key(), key, "Text", n));  // a string is no number
    std::string s;
    EXPECT_FALSE(LoadRegistryCString(root.Key(), key, "Bin", s));
    EXPECT_TRUE(LoadRegistryCString(root.Key(), key, "Text", s));
    EXPECT_EQ(s, "12");

    // A buffer as large as the text with its terminator works; one byte less fails.
    char buf[3] = {'x', 'x', 'x'};
    EXPECT_FALSE(LoadRegistryStringBuffer(root.Key(), key, "Text", buf, 2));
    EXPECT_TRUE(LoadRegistryStringBuffer(root.Key(), key, "Text", buf, 3));
    EXPECT_STREQ(buf, "12");

    uint8_t back[4] = {};
    // The stored value has 4 bytes: room for 3 is refused as a whole instead of giving a shortened
    // copy.
    EXPECT_FALSE(LoadRegistryBinaryBuffer(root.Key(), key, "Bin", back, 3));
    EXPECT_TRUE(LoadRegistryBinaryBuffer(root.Key(), key, "Bin", back, 4));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(bytes, bytes + 4));

    // An empty text ends a REG_MULTI_SZ block, so the list reads back up to it.
    std::vector<std::string> list;
    EXPECT_TRUE(LoadRegistryCStringArray(root.Key(), key, "Multi", list));
    EXPECT_EQ(list, (std::vector<std::string>{"a,b"}));
    EXPECT_FALSE(LoadRegistryNumber(root.Key(), key, "Missing", n));
    EXPECT_FALSE(LoadRegistryNumber(root.Key(), "No\\Such\\Key", "Num", n));
}

TEST(RegistryAccess, ValueConversions) {
    RegistryValue v;
    // A list of no strings still takes 2 bytes, although the general sum below would give 1 for
    // it.
    StringPointersToRegistryValue(v, nullptr, 0);
    EXPECT_EQ(v.type, REG_MULTI_SZ);
    EXPECT_EQ(v.Size(), 2u);
    const char* texts[] = {"ab", "c"};
    StringPointersToRegistryValue(v, texts, 2);
    // One byte closes the whole list, "ab" takes 3 with its terminator and "c" takes 2, so 6 in
    // all.
    EXPECT_EQ(v.Size(), 1u + 3u + 2u);
    std::vector<std::string> out;
    // The last argument limits how many strings are accepted. Two strings against a limit of 1 is
    // a failure, not a shortened list.
    EXPECT_FALSE(RegistryValueToStringPointers(v, out, 1));
    EXPECT_TRUE(RegistryValueToStringPointers(v, out, 2));
    EXPECT_EQ(out, (std::vector<std::string>{"ab", "c"}));
    uint32_t n;
    EXPECT_FALSE(RegistryValueToNumber(v, n));
    StringToRegistryValue(v, "hey");
    EXPECT_EQ(v.Size(), 4u);
    // This conversion is stricter than LoadRegistryStringBuffer, which accepts a buffer of exactly
    // text plus terminator. "hey" is stored in 4 bytes, so 4 is refused here and 5 is the smallest
    // size that works.
    char small[4];
    EXPECT_FALSE(RegistryValueToStringBuffer(v, small, 4));  // needs room beyond the stored size
    char big[5];
    EXPECT_TRUE(RegistryValueToStringBuffer(v, big, 5));
    EXPECT_STREQ(big, "hey");
    ReleaseRegistryValue(v);
    EXPECT_EQ(v.type, REG_NONE);
}

TEST(RegistryAccess, DeleteTreeCountsAndScan) {
    plat::Profile profile;
    RegistryRoot root(profile);
    ASSERT_TRUE(SaveRegistryNumber(root.Key(), "Top\\A", "x", 1));
    // Saving creates the keys in between: "Top\\A\\Deep" is never saved to by itself.
    ASSERT_TRUE(SaveRegistryNumber(root.Key(), "Top\\A\\Deep\\Deeper", "y", 2));
    ASSERT_TRUE(SaveRegistryNumber(root.Key(), "Top\\B", "z", 3));
    ASSERT_TRUE(SaveRegistryString(root.Key(), "Top", "v1", "one"));
    ASSERT_TRUE(SaveRegistryString(root.Key(), "Top", "v2", "two"));
    // Both counts start at 9, a wrong answer, so a call that returned true without writing them
    // would be noticed.
    uint32_t subs = 9, values = 9;
    ASSERT_TRUE(QueryRegistryKeyCounts(root.Key(), "Top", subs, values));
    // Only direct children count: A and B give 2, while Deep and Deeper further down are left out.
    EXPECT_EQ(subs, 2u);
    EXPECT_EQ(values, 2u);

    RegistryKey top;
    ASSERT_TRUE(top.Open(root.Key(), "Top", KEY_READ));
    std::string name;
    RegistryValue v;
    std::vector<std::string> seen;
    // FirstValue starts the scan and NextValue carries it on until one of them returns false;
    // EndValueScan then closes it before the key is used for anything else.
    for (bool ok = top.FirstValue(name, v); ok; ok = top.NextValue(name, v)) seen.push_back(name);
    top.EndValueScan();
    EXPECT_EQ(seen, (std::vector<std::string>{"v1", "v2"}));

    EXPECT_TRUE(DeleteRegistryEntry(root.Key(), "Top", "v1"));
    EXPECT_FALSE(DeleteRegistryEntry(root.Key(), "Top", "v1"));
    // A null value name means the key itself, which goes together with everything below it. Its
    // sibling "Top\\B" has to stay.
    EXPECT_TRUE(DeleteRegistryEntry(root.Key(), "Top\\A", nullptr));
    EXPECT_FALSE(profile.HasSection("Top\\A\\Deep\\Deeper"));
    EXPECT_FALSE(profile.HasSection("Top\\A"));
    EXPECT_TRUE(profile.HasSection("Top\\B"));
    // DeleteSubkeys empties the key below itself but keeps the key's own values, so "v2" can still
    // be read afterwards.
    EXPECT_TRUE(top.DeleteSubkeys());
    EXPECT_FALSE(profile.HasSection("Top\\B"));
    EXPECT_EQ(profile.GetString("Top", "v2"), "two");
}

TEST(SourceTypes, ExtensionLookup) {
    SourceTypeTable t;
    // Mixed case in "CPP" and "Htm" shows that case is ignored. The empty extension has to find no
    // row, and does not fall back to Plain.
    struct {
        const char* ext;
        const char* row;  // null: none
    } rows[] = {{"CPP", "C"},    {"hpp", "C"},     {"hxx", "C"},         {"cmd", "Batch"}, {"rexx", "REXX"},
                {"", nullptr},   {"py", "Python"}, {"xaml", "Sgml/XML"}, {"Htm", "HTML"},  {"php3", "PHP"},
                {"sh", "Shell"}, {"txt", "Plain"}, {"zzz", nullptr}};
    for (auto& r : rows) {
        const SourceTypeEntry* e = t.FindSourceTypeForExtension(r.ext);
        if (!r.row)
            EXPECT_EQ(e, nullptr) << r.ext;
        else
            EXPECT_TRUE(e && e->name == r.row) << r.ext;
    }
    // The dot belongs to a folder name here, so the file has no extension. In the next path only
    // the part after the last dot counts.
    EXPECT_EQ(ExtensionOfPath("/a.b/c"), "");
    EXPECT_EQ(ExtensionOfPath("/x/file.tar.gz"), "gz");
    EXPECT_EQ(ExtensionOfPath("noext"), "");

    // A blank after a comma belongs to the next pattern.
    t.Row(4).extensions = "cpp, h";
    EXPECT_EQ(t.FindSourceTypeForExtension("h"), nullptr);
    // The blank before the comma is part of the first pattern, making it "cpp " with four
    // characters, which does not equal "cpp".
    EXPECT_FALSE(ExtensionListMatches("cpp ,h", "cpp"));
    EXPECT_TRUE(ExtensionListMatches("[abc,h", "h"));  // the malformed item is skipped

    // The program passed to the constructor changes both the row lists and the registry key:
    // "xaml" finds nothing here, though the default table gives it to Sgml/XML.
    SourceTypeTable textavo(EditorProgram::Textavo);
    EXPECT_EQ(textavo.FindSourceTypeForExtension("xaml"), nullptr);
    EXPECT_NE(textavo.FindSourceTypeForExtension("xml"), nullptr);
    EXPECT_EQ(textavo.KeyPath(), "Software\\Kestrane\\Orvella\\9\\syntax editor");
}

namespace {
// Records what the selection applies. The starting values for tab, style and margin differ from
// those the C row sets, so a setter that was not called shows up in the test.
struct FakeView : SourceTypeViewSettings {
    void SetViewFlags(uint32_t f) override { flags = f; }
    void SetWordWrap(bool on) override { wrap = on; }
    void SetSelectionMarginShown(bool on) override { margin = on; }
    void SetTabSize(int s) override { tab = s; }
    void SetWhitespaceShown(bool on) override { ws = on; }
    void SetLineEndStyle(int s) override { style = s; }
    uint32_t flags = 0;
    bool wrap = false, margin = true, ws = false;
    int tab = 4, style = -2;
};
}  // namespace

TEST(SourceTypes, SelectingPlainKeepsTheViewSettings) {
    SourceTypeTable t;
    FakeView view;
    SourceTypeSelection sel(t, view);
    EXPECT_TRUE(sel.SelectSourceTypeForFile("c"));
    EXPECT_EQ(view.tab, 2);
    EXPECT_EQ(view.style, -1);
    EXPECT_FALSE(view.margin);
    EXPECT_EQ(sel.Current()->name, "C");
    EXPECT_TRUE(sel.SelectSourceTypeForFile("txt"));  // Plain is already current: nothing applied
    EXPECT_EQ(sel.Current()->name, "Plain");
    EXPECT_EQ(view.tab, 2);
    EXPECT_FALSE(sel.SelectSourceTypeForFile("unknown"));
    // Going by id, not by extension, applies a row again: the style moves from -1 to 1. An id
    // without a row returns false.
    EXPECT_TRUE(sel.SelectSourceTypeById(17));
    EXPECT_EQ(view.style, 1);
    EXPECT_FALSE(sel.SelectSourceTypeById(99));
}

TEST(SourceTypes, SettingsSaveAndLoadThroughTheProfileFile) {
    orv::test::ScratchDir dir;
    auto file = dir / "Orvella.ini";
    {
        // This profile lives only inside the block. The one below opens the same file after it is
        // gone, so the values checked there can only have come from disk.
        plat::Profile profile(file);
        RegistryRoot root(profile);
        SourceTypeTable t;
        t.DefaultEncoding = 7;
        t.Row(16).tabSize = 3;  // "Sgml/XML": a name with a slash
        t.Row(4).extensions = "c,cpp";
        t.LogFont.faceName = "Mono";
        ASSERT_TRUE(t.SaveSourceTypeSettings(root.Key()));
        // The path contains '=', '[' and ']', which have a meaning of their own in an ini file,
        // and must still work as a name. The three numbers are time, character index and line.
        ASSERT_TRUE(SaveRememberedPosition(root.Key(), t.KeyPath(), "/home/u/src/a=b[1].c", {1700000000u, 5, 42}));
    }
    plat::Profile profile(file);
    RegistryRoot root(profile);
    SourceTypeTable t;
    t.LoadSourceTypeSettings(root.Key());
    EXPECT_EQ(t.DefaultEncoding, 7);
    EXPECT_EQ(t.Row(16).tabSize, 3);
    EXPECT_EQ(t.Row(4).extensions, "c,cpp");
    EXPECT_EQ(t.LogFont.faceName, "Mono");
    RememberedPosition pos;
    ASSERT_TRUE(LoadRememberedPosition(root.Key(), t.KeyPath(), "/home/u/src/a=b[1].c", pos));
    EXPECT_EQ(pos.charIndex, 5);
    EXPECT_EQ(pos.line, 42);
    EXPECT_EQ(pos.time, 1700000000u);
    EXPECT_FALSE(LoadRememberedPosition(root.Key(), t.KeyPath(), "/home/u/src/other.c", pos));
}

TEST(SourceTypes, BadSettingsKeepDefaults) {
    plat::Profile profile;
    RegistryRoot root(profile);
    // Needed only for its key path, so that the bad values can be stored before the table under
    // test loads them.
    SourceTypeTable ref;
    const std::string key = ref.KeyPath();
    SaveRegistryNumber(root.Key(), key.c_str(), "DefaultEncoding", 99);     // no such code page
    SaveRegistryString(root.Key(), (key + "\\C").c_str(), "TabSize", "8");  // wrong type
    // The text has 18 characters, more than a marker may hold; it is loaded with
    // SOURCE_TYPE_COMMENT_MAX - 1 characters.
    SaveRegistryString(root.Key(), (key + "\\C").c_str(), "OpenComment", "/*-long-comment-*/");
    // Five bytes are no complete font record, so the whole record is ignored and the default face,
    // height and weight all stay.
    SaveRegistryBinary(root.Key(), key.c_str(), "LogFont", "short", 5);
    SourceTypeTable t;
    t.LoadSourceTypeSettings(root.Key(), 96);
    EXPECT_EQ(t.DefaultEncoding, -1);
    EXPECT_EQ(t.Row(4).tabSize, 2);
    EXPECT_EQ(t.Row(4).openComment.size(), SOURCE_TYPE_COMMENT_MAX - 1);
    EXPECT_EQ(t.LogFont.faceName, "Courier New");
    // With 72 points to the inch, 8 * 96 / 72 is 10.67, rounded to 11. The minus sign follows the
    // Windows convention for a character height without internal leading.
    EXPECT_EQ(t.LogFont.height, -11);  // 8 points at 96 pixels per inch
    EXPECT_EQ(t.LogFont.weight, 400);
}
