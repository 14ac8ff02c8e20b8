#include "common/FolderHistory.h"
#include "common/RecentList.h"

#include <gtest/gtest.h>

#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

std::vector<std::string> Used(const std::vector<std::string>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        if (e.empty()) break;
        out.push_back(e);
    }
    return out;
}

TEST(CFolderHistory, BackAndForward) {
    CFolderHistory h(3);
    EXPECT_EQ(h.GetCurrent(), "");
    EXPECT_FALSE(h.CanStepBack());
    EXPECT_FALSE(h.CanStepForward());
    for (const char* p : {"/a", "/b", "/c", "/d"}) h.Add(p);
    EXPECT_EQ(h.Entries(), (std::vector<std::string>{"/d", "/c", "/b"}));
    EXPECT_EQ(h.GetCurrent(), "/d");
    EXPECT_TRUE(h.CanStepBack());

    // Back twice gives C then B; once more stays at B; Forward gives C.
    EXPECT_EQ(h.StepBack(), "/c");
    EXPECT_EQ(h.StepBack(), "/b");
    EXPECT_FALSE(h.CanStepBack());
    EXPECT_EQ(h.StepBack(), "/b");
    EXPECT_EQ(h.Position(), 2);
    EXPECT_TRUE(h.CanStepForward());
    EXPECT_EQ(h.StepForward(), "/c");
    EXPECT_EQ(h.StepForward(), "/d");
    EXPECT_FALSE(h.CanStepForward());
    EXPECT_EQ(h.StepForward(), "/d");

    // Adding goes to the newest entry: the Forward history is lost. Duplicates are kept.
    h.StepBack();
    h.Add("/c");
    EXPECT_EQ(h.Position(), 0);
    EXPECT_FALSE(h.CanStepForward());
    EXPECT_EQ(h.Entries(), (std::vector<std::string>{"/c", "/d", "/c"}));
}

TEST(CFolderHistory, RemoveAtAndEmptyHistory) {
    CFolderHistory h(4);
    for (const char* p : {"/a", "/b", "/c"}) h.Add(p);
    h.RemoveAt(1);
    EXPECT_EQ(h.Entries(), (std::vector<std::string>{"/c", "/a", "", ""}));
    EXPECT_EQ(h.UsedCount(), 2);
    h.RemoveAt(-1);
    h.RemoveAt(4);  // out of range: nothing
    EXPECT_EQ(h.UsedCount(), 2);

    // An empty history answers empty texts, however often Back is pressed.
    CFolderHistory empty(2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(empty.StepBack(), "");
    EXPECT_EQ(empty.GetCurrent(), "");
    EXPECT_EQ(empty.StepForward(), "");
    empty.Add("/x");
    EXPECT_EQ(empty.GetCurrent(), "/x");

    CFolderHistory none(0);
    none.Add("/x");
    EXPECT_EQ(none.GetCurrent(), "");
    EXPECT_EQ(none.StepBack(), "");
}

TEST(CRecentList, AddMovesARepeatToTheFront) {
    plat::Profile profile;
    CRecentList list(kRecentFindSpecSection, kRecentFindKeyFormat, 20, profile);
    for (int i = 9; i >= 1; --i) list.Add("/Data/Set" + std::to_string(i));
    list.Add("/DATA/Ünïcode");
    EXPECT_EQ(list.Entries()[5], "/Data/Set5");
    const size_t used = Used(list.Entries()).size();

    // The same text in other case: it moves to the front, written the new way.
    list.Add("/data/set5");
    EXPECT_EQ(list.Entries()[0], "/data/set5");
    EXPECT_EQ(Used(list.Entries()).size(), used);
    EXPECT_EQ(std::count(list.Entries().begin(), list.Entries().end(), "/Data/Set5"), 0);
    list.Add("/data/ÜNÏCODE");
    EXPECT_EQ(list.Entries()[0], "/data/ÜNÏCODE");
    EXPECT_EQ(Used(list.Entries()).size(), used);

    // A full list drops its last entry for a new text; only the first capacity - 1 entries are
    // searched, so a repeat of the last one is dropped and added in front.
    CRecentList small("S", "Find%d", 3, profile);
    for (const char* t : {"c", "b", "a"}) small.Add(t);
    small.Add("d");
    EXPECT_EQ(small.Entries(), (std::vector<std::string>{"d", "a", "b"}));
    small.Add("B");
    EXPECT_EQ(small.Entries(), (std::vector<std::string>{"B", "d", "a"}));
}

TEST(CRecentList, ReadAndWriteTheProfile) {
    test::ScratchDir dir;
    const auto file = dir / "Orvella.ini";
    {
        plat::Profile profile(file);
        profile.WriteString(kRecentFindContentSection, "Stale", "gone after the write");
        profile.WriteString(kRecentFindContentSection, "Find20", "old last");
        CRecentList list(kRecentFindContentSection, kRecentFindKeyFormat, kRecentFindCapacity, profile);
        for (int i = 20; i >= 1; --i) list.Add("text " + std::to_string(i));
        list.RemoveAt(0);  // a full list: entries 1..19 used, the last one empty
        ASSERT_TRUE(list.WriteList());
        const auto names = profile.ValueNames(kRecentFindContentSection);
        ASSERT_EQ(names.size(), 19u);
        for (int i = 1; i <= 19; ++i) EXPECT_EQ(names[size_t(i - 1)], "Find" + std::to_string(i));
    }
    // Another store on the same file reads what was saved.
    plat::Profile reread(file);
    CRecentList list(kRecentFindContentSection, kRecentFindKeyFormat, kRecentFindCapacity, reread);
    list.ReadList();
    EXPECT_EQ(list.Entries()[0], "text 2");
    EXPECT_EQ(list.Entries()[18], "text 20");
    EXPECT_EQ(list.Entries()[19], "");
    EXPECT_FALSE(reread.HasValue(kRecentFindContentSection, "Stale"));

    // Empty entries leave gaps in the numbering; reading keeps the places.
    CRecentList gaps("Recent Find Reject List", "Find%d", 4, reread);
    gaps.Add("x");
    gaps.Add("y");
    gaps.Add("");
    ASSERT_TRUE(gaps.WriteList());
    EXPECT_EQ(reread.ValueNames("Recent Find Reject List"), (std::vector<std::string>{"Find2", "Find3"}));
    CRecentList back("Recent Find Reject List", "Find%d", 4, reread);
    back.ReadList();
    EXPECT_EQ(back.Entries(), (std::vector<std::string>{"", "y", "x", ""}));
}

TEST(CRecentList, KeyFormatIsDataNotPrintf) {
    plat::Profile profile;
    EXPECT_EQ(CRecentList("S", "Find%d", 1, profile).KeyFor(7), "Find7");
    EXPECT_EQ(CRecentList("S", "%d%%%s", 1, profile).KeyFor(12), "12%%s");
    EXPECT_EQ(CRecentList("S", "A%dB%d", 1, profile).KeyFor(3), "A3B%d");
}

}  // namespace
}  // namespace orv
