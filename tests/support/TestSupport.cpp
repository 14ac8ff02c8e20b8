/*
 * Gives tests temporary folders, environment changes that undo themselves, whole-file reading and
 * writing, and the verdict for something the machine lacks. The two classes do their work in the
 * constructor and undo it in the destructor, so a test that leaves early still cleans up. Paths
 * and the CI switch are read from the environment at each call and not stored, so a change made
 * through ScopedEnv takes effect at once. The corpus replay builds on ReadFile and reports slow
 * inputs as test failures while it goes on with the rest.
 */
#include "tests/support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace orv::test {
namespace {

// Tests play no sounds through the desktop, also when a test program runs outside the test
// runner (which sets the same variable); programs the tests start inherit it.
const bool soundsMuted = [] { return ::setenv("ORV_MUTE_SOUNDS", "1", 0) == 0; }();

// A variable that is set but empty counts as unset, so both cases give the fallback.
fs::path EnvPath(const char* name, const fs::path& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? fs::path(v) : fallback;
}

}  // namespace

ScratchDir::ScratchDir() {
    fs::path base = EnvPath("ORVELLA_TEST_TMP", fs::temp_directory_path());
    std::string tmpl = (base / "orvtest-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable copy that ends in a
    // null byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

ScratchDir::~ScratchDir() {
    // Every call here takes an error code, because an exception leaving a destructor would end the
    // test program.
    std::error_code ec;
    // Give back write permission that a test may have taken away, so the folder can go.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The bits are added before the iterator steps into the folder. Links are passed over
        // because changing permissions through one would alter its target, which may lie outside
        // the scratch folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The iterator visits only what is inside the folder, so the folder itself needs its own step
    // before its entries can be removed.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// The old value is copied before setenv, which may invalidate the pointer from getenv. had_ tells
// a variable that was empty from one that was not set.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) {
        had_ = true;
        old_ = v;
    }
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::ScopedEnv(const char* name, std::nullptr_t) : name_(name) {
    if (const char* v = std::getenv(name)) {
        had_ = true;
        old_ = v;
    }
    ::unsetenv(name);
}

// Nested objects for the same name restore correctly because they are destroyed in reverse order.
ScopedEnv::~ScopedEnv() {
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

fs::path ProgramDir() { return EnvPath("ORVELLA_PROGRAM_DIR", {}); }
fs::path SourceDir() { return EnvPath("ORVELLA_SOURCE_DIR", {}); }
fs::path SharedDir() { return EnvPath("ORVELLA_SHARED_DIR", {}); }

// Replaces existing content. A failed open is caught by the check after the write, since the
// stream stays in its failed state.
void WriteFile(const fs::path& p, std::string_view bytes) {
    std::ofstream o(p, std::ios::binary | std::ios::trunc);
    o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!o) throw std::runtime_error("cannot write " + p.string());
}

// A file that cannot be opened gives an empty string and no error.
std::string ReadFile(const fs::path& p) {
    std::ifstream i(p, std::ios::binary);
    std::ostringstream s;
    s << i.rdbuf();
    return s.str();
}

bool HaveTool(const fs::path& tool) { return ::access(tool.c_str(), X_OK) == 0; }

bool InCi() {
    const char* v = std::getenv("CI");
    if (!v) return false;
    std::string s(v);
    // The comparison ignores case, so "TRUE" counts as CI while "0" does not. The cast avoids
    // passing a negative char to tolower, which is undefined.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s == "true" || s == "1" || s == "yes";
}

::testing::TestPartResult::Type MissingResultType() {
    return InCi() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

::testing::TestPartResult::Type MissingNoteType() {
    return InCi() ? ::testing::TestPartResult::kNonFatalFailure : ::testing::TestPartResult::kSuccess;
}

const char* MissingPrefix() { return InCi() ? "missing in CI (the set-up must install it): " : "skipped, missing: "; }

// The target's return value is ignored; a crash or a slow run is what shows a problem. Reading the
// file is outside the measured time, and a slow input is still counted.
size_t ReplayCorpusFolder(const fs::path& folder, int (*target)(const unsigned char*, size_t)) {
    size_t count = 0;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() == "README") continue;
        const std::string bytes = ReadFile(entry.path());
        const auto start = std::chrono::steady_clock::now();
        target(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The fuzzers' time-out: an input that takes longer hangs the viewer that reads it.
        if (seconds > kReplayInputSeconds) ADD_FAILURE() << entry.path() << " took " << seconds << " s";
        ++count;
    }
    return count;
}

}  // namespace orv::test
