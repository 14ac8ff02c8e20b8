// The photo-information window's idle rule, as a table of passes.
#include <gtest/gtest.h>

#include "photo/PhotoInfoFollow.h"

namespace {

using photo::PhotoInfoFollow;
using Action = PhotoInfoFollow::Action;

TEST(PhotoInfoFollowTest, FollowsTheActivePicture) {
    struct Pass {
        bool visible;
        std::optional<std::filesystem::path> active;
        Action expected;
        const char* shownAfter;
    } passes[] = {
        {true, std::nullopt, Action::None, ""},     // nothing active, nothing shown
        {true, "/a.jpg", Action::Show, "/a.jpg"},   // first picture
        {true, "/a.jpg", Action::None, "/a.jpg"},   // same file: not read again
        {false, "/b.jpg", Action::None, "/a.jpg"},  // hidden: waits
        {true, "/b.jpg", Action::Show, "/b.jpg"},   // shown again: follows
        {true, std::nullopt, Action::Clear, ""},    // no picture window active
        {false, std::nullopt, Action::None, ""},
        {true, "/b.jpg", Action::Show, "/b.jpg"},  // back: read again after a clear
    };
    PhotoInfoFollow follow;
    int i = 0;
    for (const auto& p : passes) {
        EXPECT_EQ(follow.OnIdle(p.visible, p.active), p.expected) << "pass " << i;
        EXPECT_EQ(follow.ShownPath(), std::filesystem::path(p.shownAfter)) << "pass " << i;
        ++i;
    }
}

}  // namespace
