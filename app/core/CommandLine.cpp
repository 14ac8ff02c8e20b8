#include "app/core/CommandLine.h"

namespace orv::app {

CommandLineInfo AnalyseCommandLine(const std::vector<std::string>& args) {
    CommandLineInfo info;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (arg == kTrayStartSwitch) {
            info.trayStart = true;
            continue;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') continue;
        if (info.fileName.empty() && !arg.empty()) info.fileName = arg;
    }
    return info;
}

std::string StripQuotes(std::string_view fileName) {
    size_t first = fileName.find('"');
    if (first == std::string_view::npos) return std::string(fileName);
    std::string_view rest = fileName.substr(first + 1);
    size_t second = rest.find('"');
    if (second != std::string_view::npos) rest = rest.substr(0, second);
    return std::string(rest);
}

std::string StartPathFromCommandLine(const CommandLineInfo& info) {
    if (info.fileName.empty() || info.trayStart) return {};
    return StripQuotes(info.fileName);
}

std::string MakeHandOverPath(std::string_view fileName, const std::filesystem::path& workingFolder) {
    // Quotes around a path are a habit of command lines that pass one string; Linux passes
    // each argument whole, and a quote may be part of a real file name. Such a name is kept.
    std::string text(fileName);
    if (text.find('"') != std::string::npos) {
        std::filesystem::path raw(text);
        if (raw.is_relative()) raw = workingFolder / raw;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(raw, ec))) text = StripQuotes(fileName);
    }
    if (text.empty()) return text;
    std::filesystem::path p(text);
    if (p.is_relative()) p = workingFolder / p;
    // Lexical only: the named file may not exist, and symlinks are the receiver's business.
    std::string out = p.lexically_normal().string();
    // "dir/." normalises to "dir/"; keep a trailing slash only for the root.
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace orv::app
