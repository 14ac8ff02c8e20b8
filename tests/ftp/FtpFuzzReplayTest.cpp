// Replays the saved fuzz corpus (and fixed crash files) of the FTP parser fuzzer, so a
// regression shows in an ordinary test run under the sanitizers.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/ftp/fuzz/FtpFuzzInput.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(FtpFuzzCorpus, ReplaysEveryFile) {
    const std::filesystem::path corpus = ORV_FTP_FUZZ_CORPUS;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = orv::test::ReadFile(entry.path());
        orv::ftp::fuzz::RunFtpParsers(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
