// What a start of Orvix was asked to do, read from its argument vector, and the path a second
// start hands over to the running instance.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// The switch that starts the program hidden in the notification area. It is compared with each
// argument as a whole: on Linux every absolute path starts with "/", so a substring test would
// take "/home/u/StartupTrayIcon.txt" for the switch.
inline constexpr std::string_view kTrayStartSwitch = "/StartupTrayIcon";

struct CommandLineInfo {
    std::string fileName;    // the first argument that is neither a switch nor an option; may be empty
    bool trayStart = false;  // kTrayStartSwitch was given
};

// Reads the arguments after the program name. Arguments starting with "-" are options (none is
// known; they are skipped) until "--", after which every argument is a file name candidate.
CommandLineInfo AnalyseCommandLine(const std::vector<std::string>& args);

// The text of a file-name argument with its double quotes removed: when it holds a double
// quote, the text after the first one up to the next one (or the end); else the whole text.
std::string StripQuotes(std::string_view fileName);

// The path the new instance shows after start: empty when no file was named or the program
// starts in the notification area; else the file name without its quotes.
std::string StartPathFromCommandLine(const CommandLineInfo& info);

// The path a start shows or hands over: the file name without quotes (unless the name with its
// quotes exists), made absolute against the process's working folder (a running instance has
// another one). Empty stays empty.
std::string MakeHandOverPath(std::string_view fileName, const std::filesystem::path& workingFolder);

}  // namespace orv::app
