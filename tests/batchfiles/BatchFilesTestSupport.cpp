/*
 * Lets the tests look at the disk without the code under test, by running a real program in a
 * child process and by listing a folder tree in a fixed order.
 */
#include "tests/batchfiles/BatchFilesTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace orv::test {

std::string RunTool(const std::vector<std::string>& argv, int* status) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    // Reads to the end of the pipe before waiting for the child, because a tool that fills the
    // pipe would otherwise block forever.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A tool ended by a signal has no exit code and gives -1.
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::string ListTree(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        lines.push_back(std::filesystem::relative(e.path(), folder).string());
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace orv::test
