// Shared helpers of the archive tests: running the real tools that make the fixtures.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archives/ZipEngine.h"
#include "common/Notifier.h"
#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace orv::archives::test {

// The programs register the ZIP test at start-up; so do the archive tests.
inline const bool kFileTypeTestsRegistered = (RegisterFileTypeTests(), true);

// Runs a tool in a folder; fails the test when it does not exit with 0.
inline void RunTool(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
    orv::SpawnOptions options;
    options.workingFolder = folder;
    options.searchPath = false;
    ASSERT_EQ(orv::RunProcess(argv, options), 0) << argv[0];
}

// Runs a tool and returns its standard output.
inline std::string Capture(const std::vector<std::string>& argv, int* code = nullptr) {
    int exitCode = -1;
    auto out = orv::RunProcessCapture(argv, &exitCode);
    if (code) *code = exitCode;
    return out ? *out : std::string();
}

// Deterministic content: text with some binary noise.
inline std::string SampleBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(size);
    while (s.size() < size) {
        if (rng() % 3 == 0)
            s.push_back(char(rng()));
        else
            s += "line of sample text " + std::to_string(rng() % 1000) + "\n";
    }
    s.resize(size);
    return s;
}

inline mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

inline time_t MtimeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mtime;
}

inline mode_t CurrentUmask() {
    mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

// Appends `v` as n little-endian bytes (hand-built archive headers).
inline void AppendLe(std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(char(v >> (8 * i)));
}

// Keeps every message shown; questions get their fallback answer.
struct ShownNotices : orv::Notifier {
    std::vector<std::string> shown;
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override { reply({q.fallback, {}}); }
};

#define ORV_NEED_TOOL(path) \
    if (!orv::test::HaveTool(path)) ORV_SKIP_MISSING() << path << " is not installed"

// A multipart/mixed message with boundary "b" around `parts`, each made by Part.
inline std::string Multipart(const std::string& parts) {
    return "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n" + parts + "--b--\n";
}

inline std::string Part(const std::string& header, const std::string& body) {
    return "--b\n" + header + "\n\n" + body + "\n";
}

}  // namespace orv::archives::test
