// OVEXT, the file manager's context-menu action: starts Orvix on the chosen item.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Process.h"

int main(int argc, char** argv) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path orvix = ec ? std::filesystem::path("Orvix") : self.parent_path() / "Orvix";
    std::vector<std::string> args{orvix.string()};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    orv::SpawnOptions options;
    options.newSession = true;
    std::string error;
    if (!orv::SpawnProcess(args, options, &error)) {
        fprintf(stderr, "OVEXT: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
