// Every saved fuzz input and crash file goes through its parser again: none may crash, hang
// or read outside its buffers (the sanitizers of the test build watch).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/archives/fuzz/FuzzTargets.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace orv::archives::fuzz;

namespace {

fs::path CorpusRoot() {
    fs::path source = orv::test::SourceDir();
    if (source.empty()) source = ORV_TEST_SOURCE_DIR;
    return source / "tests" / "archives" / "fuzz" / "corpus";
}

size_t Replay(const char* target, int (*fn)(const uint8_t*, size_t)) {
    size_t count = orv::test::ReplayCorpusFolder(CorpusRoot() / target, fn);
    if (std::string(target) == "rar") {
        // The RAR samples (good, encrypted and malformed) seed the RAR parser.
        count += orv::test::ReplayCorpusFolder(
            CorpusRoot().parent_path().parent_path().parent_path() / "fixtures" / "rar", fn);
    }
    return count;
}

}  // namespace

TEST(FuzzCorpusReplay, EveryParserSurvivesItsCorpus) {
    struct Target {
        const char* name;
        int (*fn)(const uint8_t*, size_t);
    };
    const Target targets[] = {{"inflate", FuzzInflate}, {"gzip", FuzzGzip},       {"tar", FuzzTar},
                              {"cab", FuzzCab},         {"arj", FuzzArj},         {"lha", FuzzLha},
                              {"zip", FuzzZip},         {"rar", FuzzRar},         {"uudecode", FuzzUudecode},
                              {"binhex", FuzzBinHex},   {"posting", FuzzPosting}, {"mimeheader", FuzzMimeHeader},
                              {"mime", FuzzMime},       {"span", FuzzSpan}};
    for (const Target& t : targets) EXPECT_GT(Replay(t.name, t.fn), 0u) << t.name;
}
