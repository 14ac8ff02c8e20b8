// Every saved fuzz corpus and crash file of the document-text parsers, run through its target.
#include <gtest/gtest.h>

#include "tests/docviewers/fuzz/DocTextFuzzTargets.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace orv::doc::fuzz;

TEST(DocTextFuzzCorpus, EveryParserSurvivesItsCorpus) {
    fs::path source = orv::test::SourceDir();
    if (source.empty()) source = ORV_TEST_SOURCE_DIR;
    const fs::path root = source / "tests" / "docviewers" / "fuzz" / "corpus";
    struct Target {
        const char* name;
        int (*fn)(const uint8_t*, size_t);
    } targets[] = {{"compound", FuzzCompoundFile}, {"piecetable", FuzzWordPieceTable}, {"header", FuzzDocumentHeader}};
    for (const Target& t : targets) EXPECT_GT(orv::test::ReplayCorpusFolder(root / t.name, t.fn), 0u) << t.name;
}
