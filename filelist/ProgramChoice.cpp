/*
 * Builds the list of programs to offer for a content type, and turns a typed command plus file
 * paths into an argument vector. GLib splits the command first and the paths are inserted
 * afterwards as finished arguments, so blanks or quotes in a file name cannot split it.
 */
#include "filelist/ProgramChoice.h"

#include <glib.h>

#include <unordered_set>

#include "platform/shell/AppLaunch.h"

namespace orv {

std::vector<ProgramChoiceEntry> ProgramChoicesFor(const std::string& contentType) {
    std::vector<ProgramChoiceEntry> out;
    std::unordered_set<std::string> seen;
    if (!contentType.empty())
        for (const auto& a : plat::shell::RecommendedApps(contentType))
            if (seen.insert(a.id).second) out.push_back({a.id, a.name, a.iconName, true});
    // An application already taken as recommended fails the insert here, so it keeps its earlier
    // place and its true flag.
    for (const auto& a : plat::shell::AllShownApps())
        if (seen.insert(a.id).second) out.push_back({a.id, a.name, a.iconName, false});
    return out;
}

bool MakeProgramArgv(const std::string& command, const std::vector<std::string>& paths, std::vector<std::string>& argv,
                     std::string* error) {
    argv.clear();
    // The parser reads a C string and would silently ignore everything after the first NUL.
    if (command.find('\0') != std::string::npos) {
        if (error) *error = "The command holds a NUL character.";
        return false;
    }
    int count = 0;
    char** words = nullptr;
    GError* failure = nullptr;
    if (!g_shell_parse_argv(command.c_str(), &count, &words, &failure)) {
        // An empty or blank command is also reported here.
        if (error)
            *error = failure && failure->code != G_SHELL_ERROR_EMPTY_STRING ? failure->message : "Type a program.";
        if (failure) g_error_free(failure);
        return false;
    }
    // A relative file name could read as an option of the program: it is given from "./".
    std::vector<std::string> files;
    for (const auto& p : paths) files.push_back(!p.empty() && p.front() != '/' ? "./" + p : p);
    bool placed = false;
    for (int i = 0; i < count; ++i) {
        const std::string word = words[i];
        // The program itself is the first word, never a file.
        if (!argv.empty() && (word == "%f" || word == "%F" || word == "%u" || word == "%U")) {
            // Only the first placeholder takes the files and later ones vanish: "prog %f -x %F"
            // with /a gives prog, /a, -x.
            if (!placed) argv.insert(argv.end(), files.begin(), files.end());
            placed = true;
            continue;
        }
        argv.push_back(word);
    }
    g_strfreev(words);
    // A quoted empty word parses without error, and a leading "%f" was kept as an ordinary word,
    // so both are refused here.
    if (argv.empty() || argv.front().empty() || argv.front().front() == '%') {
        argv.clear();
        if (error) *error = "Type a program.";
        return false;
    }
    if (!placed) argv.insert(argv.end(), files.begin(), files.end());
    return true;
}

}  // namespace orv
