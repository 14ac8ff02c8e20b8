#pragma once
// "Choose Program...": the applications offered for a file's type, and the command a user types
// in place of one, made an argument vector. No shell ever reads the command or the file names.
#include <string>
#include <vector>

namespace orv {

// The applications to offer: those recommended for the content type first (the desktop's
// order), then every other shown application by name; each desktop id once.
struct ProgramChoiceEntry {
    std::string appId;
    std::string name;
    std::string iconName;
    bool recommended = false;
};
std::vector<ProgramChoiceEntry> ProgramChoicesFor(const std::string& contentType);

// Splits a typed command into words as a shell would split them (blanks, quotes and backslashes)
// but expands nothing. The files go in whole, one argument each: in place of a word "%f", "%F",
// "%u" or "%U", else after the last word. False with the reason in `error` for an empty command or
// an unbalanced quote.
bool MakeProgramArgv(const std::string& command, const std::vector<std::string>& paths, std::vector<std::string>& argv,
                     std::string* error = nullptr);

}  // namespace orv
