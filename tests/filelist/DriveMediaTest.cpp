// Ejecting and loading media: this machine has no removable drive, so what can run here is that a
// path on no such drive fails with a reason and changes nothing.
#include <gtest/gtest.h>

#include "filelist/DriveMedia.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

TEST(DriveMediaTest, PathsOnNoRemovableDriveFailWithAReason) {
    test::ScratchDir dir;
    test::WriteFile(dir / "file.txt", "x");
    const std::string paths[] = {"",  dir.Path().string(), (dir / "file.txt").string(), (dir / "missing").string(),
                                 "/", "/dev/null"};
    for (const std::string& path : paths) {
        for (bool eject : {true, false}) {
            SCOPED_TRACE(path + (eject ? " eject" : " load"));
            std::string error;
            EXPECT_FALSE(EjectDriveMedia(path, eject, &error));
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "file.txt"));
}

}  // namespace
}  // namespace orv
