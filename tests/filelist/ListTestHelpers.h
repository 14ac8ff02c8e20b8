// Helpers the list tests share.
#pragma once

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "common/Process.h"

namespace orv::test {

// The names `ls -A` lists in a folder: what a list of it must show.
inline std::set<std::string> LsA(const std::filesystem::path& folder) {
    const auto out = RunProcessCapture({"/bin/ls", "-A1", folder.string()});
    std::set<std::string> names;
    std::istringstream lines(out.value_or(""));
    for (std::string line; std::getline(lines, line);) names.insert(line);
    return names;
}

}  // namespace orv::test
