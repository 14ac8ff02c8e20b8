/*
 * Checks that a child program receives its arguments exactly as listed, with no shell expanding
 * them, and that RunProcess returns the child's exit code, or -1 with an error text when there was
 * nothing it could start.
 */
#include "common/Process.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

TEST(Process, ArgumentsArriveUnchangedWithoutAShell) {
    int code = -1;
    auto out = orv::RunProcessCapture({"/usr/bin/printf", "%s|", "a b", "$(echo hi)", "; rm -rf x", "\"q\""}, &code);
    ASSERT_TRUE(out);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(*out, "a b|$(echo hi)|; rm -rf x|\"q\"|");
}

TEST(Process, ExitCodesAndFailures) {
    EXPECT_EQ(orv::RunProcess({"/bin/sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(orv::RunProcess({"true"}), 0) << "looked up in PATH";
    std::string err;
    EXPECT_EQ(orv::RunProcess({"/no/such/program"}, {}, &err), -1);
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(orv::RunProcess({}, {}, &err), -1);

    orv::test::ScratchDir dir;
    orv::SpawnOptions o;
    o.workingFolder = dir.Path();
    auto pwd = orv::RunProcessCapture({"/bin/pwd"});
    (void)pwd;
    // The word after the script becomes $0, so the folder arrives as $1.
    EXPECT_EQ(orv::RunProcess({"/bin/sh", "-c", "test \"$(pwd)\" = \"$1\"", "sh", dir.Path().string()}, o), 0);
}
