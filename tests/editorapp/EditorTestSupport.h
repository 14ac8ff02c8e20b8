// What the editor program's tests share.
#pragma once

#include <cstdio>
#include <string>

namespace orv::test {

// The standard output of a shell command.
inline std::string RunCapture(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        ::pclose(f);
    }
    return out;
}

}  // namespace orv::test
