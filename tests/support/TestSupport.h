// Helpers shared by the tests: scratch folders, the program folder, fixture files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace orv::test {

// A fresh folder that is removed with the object (mode 0700, under the build tree's tmp).
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the life of the object and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ScopedEnv(const char* name, std::nullptr_t);  // unsets
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

std::filesystem::path ProgramDir();  // $ORVELLA_PROGRAM_DIR
std::filesystem::path SourceDir();   // the repository
std::filesystem::path SharedDir();   // ../shared beside the repository (fixtures)

void WriteFile(const std::filesystem::path& p, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& p);

// True when an outside tool is installed (absolute path); tests that need one skip without it.
bool HaveTool(const std::filesystem::path& tool);

// True when the tests run in continuous integration (CI=true in the environment).
bool InCi();

// A test that lacks a tool, a locale, a fixture or a feature of the display skips on a developer's
// machine and fails in CI: the CI set-up installs all of them, so a skip there hides a broken set-up.
::testing::TestPartResult::Type MissingResultType();  // kSkip, or kFatalFailure in CI
::testing::TestPartResult::Type MissingNoteType();    // kSuccess, or kNonFatalFailure in CI
const char* MissingPrefix();

}  // namespace orv::test

// Leaves the test (or its SetUp) because something it needs is missing; stream the reason in:
//   if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
#define ORV_SKIP_MISSING() \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__, ::orv::test::MissingPrefix(), ::orv::test::MissingResultType())

// For one missing item among several that a test checks in turn (a locale of a table): records a
// failure in CI and nothing elsewhere; the test goes on.
#define ORV_NOTE_MISSING() \
    GTEST_MESSAGE_AT_(__FILE__, __LINE__, ::orv::test::MissingPrefix(), ::orv::test::MissingNoteType())

// Leaves the test because of who runs it, which no set-up changes: it needs root, or root would pass
// it regardless of what it checks. A skip in CI too.
#define ORV_SKIP_FOR_THIS_USER() GTEST_SKIP()

namespace orv::test {
// Runs every file of a saved fuzz corpus folder (a README aside) through a fuzz target; the
// count of files run (0 when there is no such folder). A file that takes longer than the
// fuzzers' time-out fails the test.
inline constexpr double kReplayInputSeconds = 10;
size_t ReplayCorpusFolder(const std::filesystem::path& folder, int (*target)(const unsigned char*, size_t));

}  // namespace orv::test
