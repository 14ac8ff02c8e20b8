/*
 * Finds a free name by building numbered candidates in the path's own folder and testing each with
 * lstat until one is missing. Nothing is created on disk.
 */
#include "common/UniqueName.h"

#include <sys/stat.h>

namespace orv {

namespace {

size_t CountOf(const std::string& text, const char* what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 2)) ++n;
    return n;
}

// Works in one pass and never rescans inserted text, so a "%n" inside the base name survives: "%f
// (%n)" with base "a%n" and number 2 gives "a%n (2)".
std::string ExpandTemplate(const std::string& templ, const std::string& base, unsigned n) {
    std::string out;
    for (size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '%' && i + 1 < templ.size() && (templ[i + 1] == 'f' || templ[i + 1] == 'n')) {
            out += templ[i + 1] == 'f' ? base : std::to_string(n);
            ++i;
        } else {
            out.push_back(templ[i]);
        }
    }
    return out;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string MakeUniqueNameFromTemplate(const std::string& path, const std::string& templIn) {
    std::string templ = templIn;
    if (CountOf(templ, "%f") != 1 || CountOf(templ, "%n") != 1) templ = "%f (%n)";
    if (!Exists(path)) return path;

    const size_t slash = path.rfind('/');
    // A bare name (no folder part) gets its candidates beside it, in the same (current) folder.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    // Only the last dot splits the name, and the extension keeps that dot: "archive.tar.gz"
    // becomes base "archive.tar" and ext ".gz", so the first candidate is "archive.tar (2).gz".
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    // Bounded: a folder cannot hold more names than this in practice.
    for (unsigned n = 2; n < 1000000; ++n) {
        std::string candidate = folder + ExpandTemplate(templ, base, n) + ext;
        if (!Exists(candidate)) return candidate;
    }
    return path;
}

}  // namespace orv
