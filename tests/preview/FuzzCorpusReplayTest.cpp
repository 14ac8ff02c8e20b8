// Every saved fuzz input and crash file of the preview's readers goes through its reader again:
// none may crash, hang or read outside its buffers (the sanitizers of the test build watch).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/preview/fuzz/FuzzTargets.h"
#include "tests/support/TestSupport.h"

using namespace orv::preview::fuzz;

TEST(PreviewFuzzCorpusReplay, EveryReaderSurvivesItsCorpus) {
    std::filesystem::path source = orv::test::SourceDir();
    if (source.empty()) source = ORV_TEST_SOURCE_DIR;
    const std::filesystem::path root = source / "tests" / "preview" / "fuzz" / "corpus";
    const std::pair<const char*, int (*)(const uint8_t*, size_t)> targets[] = {
        {"pe", FuzzPe},   {"icon", FuzzIcon},       {"ani", FuzzAni},
        {"dbf", FuzzDbf}, {"ttfname", FuzzTtfName}, {"fli", FuzzFli}};
    for (const auto& [name, fn] : targets) {
        SCOPED_TRACE(name);
        EXPECT_GT(orv::test::ReplayCorpusFolder(root / name, fn), 0u) << name;
    }
}
