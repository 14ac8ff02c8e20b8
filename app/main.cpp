// Orvix's launcher: a small program that links no toolkit library. A second start hands its path
// to the running instance and ends before any GUI library would load; any other start replaces
// itself with the program proper (OrvixGui, beside this file), which becomes the running
// instance. The process keeps its id and arguments across the switch.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/AppIdentity.h"
#include "app/core/CommandLine.h"
#include "app/core/InstanceHandOver.h"
#include "common/ResourceText.h"
#include "platform/profile/Profile.h"

namespace {

// The program proper, from this executable's own folder (never from the environment or PATH).
std::filesystem::path ProgramProper() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path() / "OrvixGui";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orv::app;
    res::RegisterStringTable(OrvixStringTable());
    std::vector<std::string> args(argv + 1, argv + argc);
    plat::Profile& profile = plat::OpenAppProfile(kProfileFileName);
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    std::string message;
    const QuickHandOver h =
        TryHandOver(AnalyseCommandLine(args), cwd, profile.GetInt("Options", "One Instance", 1) != 0, message);
    if (!message.empty()) std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
    if (h == QuickHandOver::HandedOver) return 0;
    // An instance that does not answer is not asked a second time (each try may wait long).
    if (h == QuickHandOver::NoAnswer) ::setenv(kStandaloneVariable, "1", 1);
    const std::filesystem::path program = ProgramProper();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "%s: cannot start %s: %s\n", kProgramName, program.c_str(), std::strerror(errno));
    return 127;
}
