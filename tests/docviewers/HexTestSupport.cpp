/*
 * Runs shell commands for the hex tests and quotes the paths and bytes put into them. The size
 * limit object changes the signal action and the soft file size limit of the whole process, and
 * its destructor puts both back.
 */
#include "tests/docviewers/HexTestSupport.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace orv::test::hex {

std::string RunTool(const std::string& command, int* status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    std::array<char, 65536> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int rc = ::pclose(p);
    // A command ended by a signal has no exit status, so it reports -1.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string Quote(const std::filesystem::path& p) {
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and reopens them.
    for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    using Action = struct sigaction;
    auto* old = new Action();
    Action ignore{};
    // By default SIGXFSZ kills the process; ignored, the write fails with an error.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, old);
    oldAction_ = old;
    struct rlimit lim {};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    oldCur_ = lim.rlim_cur;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit lim {};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = oldCur_;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    using Action = struct sigaction;
    auto* old = static_cast<Action*>(oldAction_);
    ::sigaction(SIGXFSZ, old, nullptr);
    delete old;
}

bool MakeSparseFile(const std::filesystem::path& file, const std::string& size, const std::string& bytes, uint64_t at) {
    // With bs=1 the seek counts bytes, and notrunc stops dd from cutting the file off there.
    const std::string cmd = "/usr/bin/truncate -s " + size + " " + Quote(file) + " && printf '%s' " + Quote(bytes) +
                            " | /usr/bin/dd of=" + Quote(file) + " bs=1 seek=" + std::to_string(at) +
                            " conv=notrunc status=none";
    return std::system(cmd.c_str()) == 0;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string Str(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

}  // namespace orv::test::hex
