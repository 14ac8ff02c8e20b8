// TextavoX's launcher: a small program that links no toolkit library. A second start hands its
// path to the running editor and ends before any GUI library would load; any other start
// replaces itself with the editor proper (TextavoXGui, beside this file), which becomes the
// running editor. The process keeps its id and arguments across the switch.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/CommandLine.h"
#include "app/core/InstanceHandOver.h"
#include "editorapp/TextavoTexts.h"
#include "editorapp/core/EditorSettings.h"

int main(int argc, char** argv) {
    using namespace orv;
    res::RegisterStringTable(TextavoStringTable());
    std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    std::string message;
    const app::QuickHandOver h =
        app::TryHandOver(app::AnalyseCommandLine(args), cwd, true, message, textavo::kInstanceName);
    if (!message.empty()) std::fprintf(stderr, "%s: %s\n", textavo::kProgramName, message.c_str());
    if (h == app::QuickHandOver::HandedOver) return 0;
    // An editor that does not answer is not asked a second time (each try may wait long).
    if (h == app::QuickHandOver::NoAnswer) ::setenv(app::kStandaloneVariable, "1", 1);
    // The editor proper, from this executable's own folder (never from the environment or PATH).
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path program = ec ? std::filesystem::path() : self.parent_path() / "TextavoXGui";
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "%s: cannot start %s: %s\n", textavo::kProgramName, program.c_str(), std::strerror(errno));
    return 127;
}
