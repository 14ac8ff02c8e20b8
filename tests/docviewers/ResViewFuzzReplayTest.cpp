// The resource viewer's saved fuzz corpus and crash files, run through its target.
#include <gtest/gtest.h>

#include "tests/docviewers/fuzz/DocTextFuzzTargets.h"
#include "tests/support/TestSupport.h"

TEST(ResViewFuzzCorpus, SurvivesItsCorpus) {
    std::filesystem::path source = orv::test::SourceDir();
    if (source.empty()) source = ORV_TEST_SOURCE_DIR;
    const std::filesystem::path folder = source / "tests" / "docviewers" / "fuzz" / "corpus" / "resview";
    EXPECT_GT(orv::test::ReplayCorpusFolder(folder, orv::doc::fuzz::FuzzResourceViewer), 0u);
}
