// Starting other programs with an argument vector: never a shell string built from paths.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct SpawnOptions {
    std::filesystem::path workingFolder;  // empty: the caller's
    bool searchPath = true;               // argv[0] without '/' is looked up in $PATH
    bool newSession = false;              // detach from the caller's terminal and process group
    bool nullStdio = false;               // stdin/stdout/stderr from/to /dev/null
};

// Starts argv[0] with the arguments. Returns the child's pid, or nullopt with *error set.
std::optional<pid_t> SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {},
                                  std::string* error = nullptr);

// Waits for a child; its exit code, or 128 + signal number when a signal ended it, or -1.
int WaitProcess(pid_t pid);

// Spawn and wait. -1 when it could not be started.
int RunProcess(const std::vector<std::string>& argv, const SpawnOptions& options = {}, std::string* error = nullptr);

// Runs a program and collects its standard output (at most maxBytes). Exit code in *exitCode.
std::optional<std::string> RunProcessCapture(const std::vector<std::string>& argv, int* exitCode = nullptr,
                                             size_t maxBytes = size_t(64) << 20);

}  // namespace orv
