// Helpers shared by the tests: scratch folders, the program folder, fixture files.
#pragma once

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

// Runs every file of a saved fuzz corpus folder (a README aside) through a fuzz target; the
// count of files run (0 when there is no such folder).
size_t ReplayCorpusFolder(const std::filesystem::path& folder, int (*target)(const unsigned char*, size_t));

}  // namespace orv::test
