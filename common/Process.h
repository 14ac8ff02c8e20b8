// Starting other programs with an argument vector: never a shell string built from paths.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

// A helper program of our own that runs untrusted work (a plug-in, a picture decoder) apart from
// the program: started without copying this process, standard input /dev/null, standard output
// a pipe read by the caller, `handed` (when not -1) its descriptor 3. It is ended past the time
// limit, when it writes more than maxBytes, or when the reader says stop.
struct HelperLimits {
    int milliseconds = 10000;
    size_t maxBytes = size_t(64) << 20;
    // When given, the helper is stopped (Stopped) soon after it turns false, answer or not.
    const std::atomic<bool>* keepGoing = nullptr;
};
enum class HelperEnd : uint8_t {
    Exited,      // ended by itself; `code` is its exit status
    Signalled,   // ended by a signal of its own (a crash); `code` is the signal
    TimedOut,    // ran past the time limit
    TooMuch,     // wrote more than the limit
    Stopped,     // the reader asked to stop
    NotStarted,  // could not be started
};
struct HelperOutcome {
    HelperEnd end = HelperEnd::NotStarted;
    int code = 0;
    bool Succeeded() const { return end == HelperEnd::Exited && code == 0; }
};
// `reader` gets the output piece by piece as it comes and answers false to stop the helper.
HelperOutcome RunHelper(const std::vector<std::string>& argv, int handed, const HelperLimits& limits,
                        const std::function<bool(std::span<const uint8_t>)>& reader);

}  // namespace orv
