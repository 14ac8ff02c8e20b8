// Helpers of the file batch tool tests: running real tools and listing folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

// Runs argv (argv[0] an absolute path) and returns its standard output; the exit status in *status.
std::string RunTool(const std::vector<std::string>& argv, int* status = nullptr);
// Every entry below `folder` as "relative-path" lines, sorted.
std::string ListTree(const std::filesystem::path& folder);

}  // namespace orv::test
