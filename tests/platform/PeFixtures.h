// Windows program files made at test time: a resource script compiled by mingw-w64's windres and
// linked into a DLL by its ld, for 32-bit (PE32) or 64-bit (PE32+) targets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace orv::test {

inline std::string ToolPrefix(bool is64) {
    return is64 ? "/usr/bin/x86_64-w64-mingw32-" : "/usr/bin/i686-w64-mingw32-";
}

inline bool HavePeTools() {
    return HaveTool(ToolPrefix(true) + "windres") && HaveTool(ToolPrefix(false) + "windres") &&
           HaveTool("/usr/bin/cpp");
}

// Runs a tool; fails the test when it does not exit with 0.
inline void RunOk(const std::vector<std::string>& argv, const std::filesystem::path& folder = {}) {
    SpawnOptions options;
    options.workingFolder = folder;
    options.searchPath = false;
    ASSERT_EQ(RunProcess(argv, options), 0) << argv[0];
}

// Standard output of a tool.
inline std::string CaptureOut(const std::vector<std::string>& argv, int* code = nullptr) {
    int exitCode = -1;
    std::optional<std::string> out = RunProcessCapture(argv, &exitCode);
    if (code) *code = exitCode;
    return out ? *out : std::string();
}

// Builds <name>.dll in the folder from a resource script (UTF-8, which files it names are
// looked up in the folder).
inline std::filesystem::path MakePe(const std::filesystem::path& folder, const std::string& name,
                                    const std::string& script, bool is64) {
    WriteFile(folder / (name + ".rc"), script);
    const std::string pre = ToolPrefix(is64);
    RunOk(
        {pre + "windres", "--preprocessor=/usr/bin/cpp", "-c", "65001", name + ".rc", "-O", "coff", "-o", name + ".o"},
        folder);
    RunOk({pre + "ld", "--dll", "-e", "0", name + ".o", "-o", name + ".dll"}, folder);
    return folder / (name + ".dll");
}

}  // namespace orv::test
