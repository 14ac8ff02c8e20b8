// Drag and drop decisions: effects, zones, drop menus, actions, the mount table and the hover
// timing.
#include "browser/DropRules.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

using namespace orv;

// The device relation gives the default, a move on the same device and a copy to another one. Ctrl
// turns the move into a copy, Shift turns the copy into a move, and both together ask for a link.
// A refused target gives no effect, even with both keys held.
TEST(DropRules, EffectFromTargetAndKeys) {
    const struct {
        int code;
        bool ctrl, shift;
        int effect;
    } cases[] = {
        {kDropSameDevice, false, false, kDropEffectMove}, {kDropOtherDevice, false, false, kDropEffectCopy},
        {kDropSameDevice, true, false, kDropEffectCopy},  {kDropOtherDevice, false, true, kDropEffectMove},
        {kDropOtherDevice, true, true, kDropEffectLink},  {kDropRefused, false, false, kDropEffectNone},
        {kDropRefused, true, true, kDropEffectNone},
    };
    // The code and the two key flags run together in the failure text, the flags as 0 or 1, which
    // is enough to find the row.
    for (const auto& c : cases)
        EXPECT_EQ(DropEffectFor(c.code, c.ctrl, c.shift), c.effect) << c.code << c.ctrl << c.shift;
}

// The trash flag outranks the effect, so move, copy and link all end as kTrash there. When move
// and copy are both set, the source decides: a drop from outside copies, one of our own on the
// same device moves.
TEST(DropRules, WhatADropDoes) {
    const struct {
        const char* name;
        int effect;
        bool trash, outside, sameDevice;
        DropAction action;
        int reported;
    } cases[] = {
        {"same device moves", kDropEffectMove, false, false, true, DropAction::kMove, kDropEffectCopy},
        {"ctrl copies", kDropEffectCopy, false, false, true, DropAction::kCopy, kDropEffectCopy},
        {"ctrl+shift links own items too", kDropEffectLink, false, false, true, DropAction::kLink, kDropEffectLink},
        {"a plain drop on the trash trashes", kDropEffectMove, true, false, true, DropAction::kTrash, kDropEffectNone},
        {"a copy onto the trash trashes", kDropEffectCopy, true, true, false, DropAction::kTrash, kDropEffectNone},
        {"a link onto the trash trashes", kDropEffectLink, true, false, true, DropAction::kTrash, kDropEffectNone},
        {"another effect from outside copies", kDropEffectMove | kDropEffectCopy, false, true, true, DropAction::kCopy,
         kDropEffectCopy},
        {"another effect of our own on one device moves", kDropEffectMove | kDropEffectCopy, false, false, true,
         DropAction::kMove, kDropEffectCopy},
        {"nothing", kDropEffectNone, false, false, true, DropAction::kNone, kDropEffectNone},
    };
    for (const auto& c : cases) {
        // The action is kept in a variable because the reported effect is derived from it and not
        // from the requested effect: kMove is reported as a copy, kTrash as nothing.
        const DropAction a = DropActionFor(c.effect, c.trash, c.outside, c.sameDevice);
        EXPECT_EQ(a, c.action) << c.name;
        // A move is never reported to the source as one: it would delete what a failed move kept.
        EXPECT_EQ(ReportedDropEffect(a), c.reported) << c.name;
    }
}

TEST(DropRules, DropMenus) {
    // Reduces a menu to its ids in order, so one comparison checks both content and sequence. The
    // id 0 stands before Cancel and is no command: choosing it yields kNone below.
    auto ids = [](DropMenuKind k) {
        std::vector<int> out;
        for (const auto& line : DropMenuLines(k)) out.push_back(line.id);
        return out;
    };
    EXPECT_EQ(ids(DropMenuKind::kTrash), (std::vector<int>{kDropMenuMove, 0, kDropMenuCancel}));
    EXPECT_EQ(ids(DropMenuKind::kOutside), (std::vector<int>{kDropMenuCopy, kDropMenuLink, 0, kDropMenuCancel}));
    EXPECT_EQ(ids(DropMenuKind::kOwn),
              (std::vector<int>{kDropMenuMove, kDropMenuCopy, kDropMenuLink, 0, kDropMenuCancel}));
    // With both flags set the trash wins, so an outside drop on the trash gets the short trash
    // menu.
    EXPECT_EQ(DropMenuKindFor(true, true), DropMenuKind::kTrash);
    EXPECT_EQ(DropMenuKindFor(false, true), DropMenuKind::kOutside);
    EXPECT_EQ(DropMenuKindFor(false, false), DropMenuKind::kOwn);

    // The same choice can mean different actions: kDropMenuMove trashes on the trash menu and
    // moves on our own. A choice that the menu does not offer must come out as kNone and not as
    // the action it has elsewhere.
    const struct {
        DropMenuKind kind;
        int choice;
        DropAction action;
    } cases[] = {
        {DropMenuKind::kTrash, kDropMenuMove, DropAction::kTrash},
        {DropMenuKind::kOwn, kDropMenuMove, DropAction::kMove},
        {DropMenuKind::kOwn, kDropMenuCopy, DropAction::kCopy},
        {DropMenuKind::kOutside, kDropMenuCopy, DropAction::kCopy},
        {DropMenuKind::kTrash, kDropMenuCopy, DropAction::kNone},
        {DropMenuKind::kOutside, kDropMenuLink, DropAction::kLink},
        {DropMenuKind::kOwn, kDropMenuCancel, DropAction::kNone},
        {DropMenuKind::kOwn, 0, DropAction::kNone},
        {DropMenuKind::kTrash, kDropMenuLink, DropAction::kNone},  // not on that menu
    };
    for (const auto& c : cases) EXPECT_EQ(DropMenuAction(c.kind, c.choice), c.action) << c.choice;
    EXPECT_TRUE(ShowsDropMenu(true, false));
    EXPECT_TRUE(ShowsDropMenu(false, true));
    EXPECT_FALSE(ShowsDropMenu(false, false));
}

// The zone is a bit set: 1 inside, 2 left, 4 right, 8 top, 16 bottom, 0x20 resting on an item that
// can be expanded. A point outside gives 0.
TEST(DropRules, Zones) {
    // The side bands are 12 wide in an area 200 wide: x = 11 is still left and 12 is not, while
    // 188 = 200 - 12 is already right. The expand bit needs children that are not expanded yet,
    // and a point away from the edges.
    const struct {
        int x, y;
        bool children, expanded;
        uint32_t zone;
    } cases[] = {
        {-1, 50, false, false, 0},        {100, 50, false, false, 1},       {11, 50, false, false, 1 | 2},
        {12, 50, false, false, 1},        {188, 50, false, false, 1 | 4},   {100, 5, false, false, 1 | 8},
        {100, 95, false, false, 1 | 16},  {5, 95, true, false, 1 | 2 | 16},  // edges win over expanding
        {100, 50, true, false, 1 | 0x20}, {100, 50, true, true, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DragZone(c.x, c.y, 200, 100, c.children, c.expanded), c.zone) << c.x << "," << c.y;
}

// The times are plain millisecond numbers passed in, so the test needs no waiting. The edge rest
// starts at 1000: 150 ms later nothing scrolls, 250 ms later it does.
TEST(DropRules, HoverScrollsAfter200msAndExpandsAfter2s) {
    DragHoverTracker t;
    // The scroll effect is shown as soon as the pointer is in the edge band, before the delay has
    // passed and scrolling begins.
    auto s = t.Update(1 | 16, 1000);
    EXPECT_EQ(s.effectExtra, kDropEffectScroll);
    EXPECT_EQ(s.vertical, DragHoverTracker::kNoScroll);
    s = t.Update(1 | 16, 1150);
    EXPECT_EQ(s.vertical, DragHoverTracker::kNoScroll);
    s = t.Update(1 | 16, 1250);  // the timer's tick keeps it going without motion
    EXPECT_EQ(s.vertical, DragHoverTracker::kScrollDown);
    EXPECT_EQ(s.horizontal, DragHoverTracker::kNoScroll);
    s = t.Update(1, 1300);  // away from the edge
    EXPECT_EQ(s.vertical, DragHoverTracker::kNoScroll);
    EXPECT_FALSE(t.Active());

    // The rest on the item starts at 5000, so 6900 is 1900 ms and too early, while 7100 is 2100 ms
    // and expands.
    s = t.Update(1 | 0x20, 5000);
    EXPECT_FALSE(s.expand);
    s = t.Update(1 | 0x20, 6900);
    EXPECT_FALSE(s.expand);
    s = t.Update(1 | 0x20, 7100);
    EXPECT_TRUE(s.expand);
    s = t.Update(1 | 0x20, 7200);
    EXPECT_FALSE(s.expand);  // once per rest
    // Zone 0 means the pointer has left, which ends the tracking.
    s = t.Update(0, 7300);
    EXPECT_FALSE(t.Active());
}

// The device is that of the deepest mount point above the path, matched by whole components:
// "/dev/shmx" is not below "/dev/shm" and falls back to "/".
TEST(DropRules, DeviceFromTheMountTable) {
    // In each line the third field is the device as major:minor and the fifth the mount point,
    // where a blank is written as the octal escape \040 and has to be decoded before comparing.
    const std::string mountinfo =
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "30 22 0:25 / /dev/shm rw - tmpfs tmpfs rw\n"
        "31 22 8:17 / /mnt/with\\040blank rw - ext4 /dev/sdb1 rw\n"
        "32 22 0:40 / /home/u/net rw - fuse.sshfs host: rw\n"
        "33 32 0:41 / /home/u/net rw - tmpfs tmpfs rw\n";
    const struct {
        const char* path;
        unsigned major, minor;
    } cases[] = {
        {"/home/u/file", 8, 1},       {"/dev/shm/x", 0, 25},    {"/dev/shmx", 8, 1},
        {"/mnt/with blank/a", 8, 17}, {"/home/u/net/a", 0, 41},  // the later mount hides the earlier one
    };
    for (const auto& c : cases) {
        const auto dev = MountDeviceOfPath(c.path, mountinfo);
        ASSERT_TRUE(dev) << c.path;
        EXPECT_EQ(*dev, makedev(c.major, c.minor)) << c.path;
    }
    EXPECT_FALSE(MountDeviceOfPath("relative", mountinfo));
    // The real table: /dev/shm is another file system than /.
    const auto root = MountDeviceOfPath("/usr");
    // This part depends on the machine: /dev/shm must be a mount of its own there. Both results
    // are checked before they are dereferenced.
    const auto shm = MountDeviceOfPath("/dev/shm/x");
    ASSERT_TRUE(root && shm);
    EXPECT_NE(*root, *shm);
}
