// Item-ID list bytes: layout, list operations and the checks on outside bytes.
#include <gtest/gtest.h>

#include "browser/PidlHelper.h"
#include "common/ShellItems.h"
#include "platform/shell/ShellId.h"

using namespace plat::shell;
using orv::PidlHelper;

namespace {

// The bytes of an item-ID list are pinned down here: each item starts with a two-byte count, low
// byte first, that includes itself, and a zero count ends the list. Child and List build ids from
// names and dereference the result unchecked, so they take legal names only; Bytes writes raw
// lists, also broken ones. The tests go from the layout through the check of outside bytes to the
// list operations, where null and the desktop are separate cases.
ShellId Child(std::string_view name) { return *ShellId::Child(name); }

// Joins the names in order under a single terminator: {"bb", "ccc"} gives items of 5 and 6 bytes
// plus 2, so 13.
ShellId List(std::initializer_list<std::string_view> names) {
    ShellId id;
    for (auto n : names) id.Append(Child(n));
    return id;
}

// Takes int so that numbers and characters can be mixed in one list; each value is cut to its low
// byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

}  // namespace

TEST(ShellIdTest, LayoutIsCountedItemsEndedByZero) {
    EXPECT_EQ(ShellId().Bytes(), Bytes({0, 0}));
    EXPECT_TRUE(ShellId().IsDesktop());
    // A 20-byte item: 2 count bytes, the kind byte, 17 name bytes; 22 with the terminator.
    const ShellId one = Child("seventeen-bytes.x");
    ASSERT_EQ(one.Size(), 22u);
    EXPECT_EQ(one.Bytes()[0], 20);
    EXPECT_EQ(one.Bytes()[1], 0);
    EXPECT_EQ(one.Bytes()[2], static_cast<uint8_t>(ItemKind::kFsChild));
    EXPECT_EQ(one.Bytes()[20], 0);
    EXPECT_EQ(one.Bytes()[21], 0);
    EXPECT_EQ(orv::GetPidlSize(&one), 22u);
    EXPECT_EQ(orv::GetPidlSize(nullptr), 0u);
    EXPECT_EQ(ItemIdListSize(one.Bytes()), 22u);
}

TEST(ShellIdTest, NamesAreRawBytes) {
    // Invalid UTF-8, a newline, "\" and "|" are all legal name bytes and survive unchanged.
    for (std::string name : {std::string("caf\xE9"), std::string("a\nb"), std::string("back\\slash"),
                             std::string("pi|pe"), std::string("\xFF\xFE")}) {
        const ShellId id = Child(name);
        EXPECT_EQ(id.LastIdentity(), name);
        // The way out to bytes and back must give an equal id, so the check in FromBytes may not
        // reject names for their encoding.
        auto back = ShellId::FromBytes(id.Bytes());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, id);
    }
    EXPECT_FALSE(ShellId::Child(""));
    EXPECT_FALSE(ShellId::Child("a/b"));
    // The length is given because a plain literal would end at the zero byte and become the legal
    // name "a".
    EXPECT_FALSE(ShellId::Child(std::string("a\0b", 3)));
    // The kind byte takes one byte of the payload, so the longest identity is kMaxItemPayload - 1,
    // as the next line shows.
    EXPECT_FALSE(ShellId::Item(ItemKind::kUri, std::string(kMaxItemPayload, 'x')));
    EXPECT_TRUE(ShellId::Item(ItemKind::kUri, std::string(kMaxItemPayload - 1, 'x')));
}

TEST(ShellIdTest, OutsideBytesAreChecked) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    // In {4, 0, 1, 'a', 0, 0} the count 4 covers its own two bytes, the kind and the name. A count
    // of 9 runs past that six-byte buffer, and a count of 2 leaves no room for a kind.
    const Case cases[] = {
        {"empty buffer", {}, false},
        {"desktop", Bytes({0, 0}), true},
        {"one byte", Bytes({0}), false},
        {"count past the end", Bytes({9, 0, 1, 'a', 0, 0}), false},
        {"no terminator", Bytes({4, 0, 1, 'a'}), false},
        {"count 1 would loop", Bytes({1, 0, 0, 0}), false},
        {"item without kind", Bytes({2, 0, 0, 0}), false},
        {"one item", Bytes({4, 0, 1, 'a', 0, 0}), true},
        {"bytes after terminator ignored", Bytes({4, 0, 1, 'a', 0, 0, 7, 7}), true},
    };
    for (const auto& c : cases) {
        auto id = ShellId::FromBytes(c.bytes);
        EXPECT_EQ(id.has_value(), c.ok) << c.what;
        // Leaves out the desktop, whose size is just the terminator. The others accepted hold one
        // item, so the size is its count plus 2: 4 + 2 = 6, even with two more bytes behind it.
        if (id && c.bytes.size() > 2) {
            EXPECT_EQ(id->Size(), c.bytes[0] + 2u) << c.what;
        }
    }
    // The raw helpers walk a buffer only as far as its counts allow.
    const auto buffer = Bytes({4, 0, 1, 'a', 5, 0, 1, 'b', 'c', 0, 0});
    EXPECT_EQ(NextItemOffset(buffer, 0), 4u);
    EXPECT_EQ(NextItemOffset(buffer, 4), 9u);
    EXPECT_EQ(NextItemOffset(buffer, 9), std::nullopt);  // count 0: the terminator
    EXPECT_EQ(NextItemOffset(Bytes({200, 0, 1}), 0), std::nullopt);
    EXPECT_EQ(ItemIdListSize(buffer), 11u);
    // Half a terminator is not enough: the size is 0, which no valid list has, as even the desktop
    // takes 2 bytes.
    EXPECT_EQ(ItemIdListSize(Bytes({4, 0, 1, 'a', 0})), 0u);
}

TEST(ShellIdTest, PidlHelperOperations) {
    const ShellId a = Child("a"), bc = List({"bb", "ccc"}), desktop;
    EXPECT_EQ(PidlHelper::GetSize(nullptr), 0u);
    EXPECT_EQ(PidlHelper::GetSize(&desktop), 2u);

    // Null on both sides gives no id at all, while null on one side gives a copy of the other.
    EXPECT_FALSE(PidlHelper::Concat(nullptr, nullptr));
    EXPECT_EQ(*PidlHelper::Concat(&a, nullptr), a);
    EXPECT_EQ(*PidlHelper::Concat(nullptr, &a), a);
    const ShellId two = *PidlHelper::Concat(&a, &a);
    EXPECT_EQ(two.Size(), 4u + 4u + 2u);  // c1 + c2 + 2
    EXPECT_EQ(two.ItemCount(), 2u);

    const ShellId three = a.Concat(bc);
    EXPECT_EQ(*PidlHelper::CopyParent(&three), List({"a", "bb"}));
    // An id with one item has no parent here: the result is empty, not the desktop's id.
    EXPECT_FALSE(PidlHelper::CopyParent(&a));
    EXPECT_FALSE(PidlHelper::CopyParent(&desktop));
    EXPECT_FALSE(PidlHelper::CopyParent(nullptr));

    EXPECT_EQ(*PidlHelper::GetLastItem(&three), Child("ccc"));
    EXPECT_FALSE(PidlHelper::GetLastItem(&desktop));
    EXPECT_FALSE(PidlHelper::GetLastItem(nullptr));
    EXPECT_EQ(*PidlHelper::Copy(&three), three);
    EXPECT_FALSE(PidlHelper::Copy(nullptr));

    EXPECT_EQ(orv::CopyFirstItemId(three), a);
    // Only the first item is taken and gets its own terminator, so the size is 4 + 2.
    EXPECT_EQ(orv::CopySingleItemId(&three)->Size(), a.Size());
    EXPECT_FALSE(orv::CopySingleItemId(nullptr));
    EXPECT_EQ(orv::ConcatPidls(nullptr, bc), bc);
    EXPECT_EQ(orv::ConcatPidls(&a, bc), three);
}

TEST(ShellIdTest, EqualityIsByteWise) {
    const ShellId x = List({"dir", "File"});
    // A separate object with the same bytes, so equality cannot come from comparing addresses.
    const ShellId copy = *ShellId::FromBytes(x.Bytes());
    EXPECT_EQ(orv::ArePidlsEqual(&x, &copy), 1);
    EXPECT_EQ(orv::ArePidlsEqual(&x, &x), 1);
    EXPECT_EQ(orv::ArePidlsEqual(&x, nullptr), 0);
    // Names that differ only by case are different items.
    const ShellId lower = List({"dir", "file"});
    EXPECT_EQ(orv::ArePidlsEqual(&x, &lower), 0);
}
