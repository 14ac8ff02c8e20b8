// OVEXT, the file managers' context-menu action (the entries are written by Orvix at start):
//   OVEXT -- PATH...     starts Orvix beside this program with "--" and the first path
//   OVEXT --label PATH   prints the menu label the path gets
// No toolkit is linked: a failure to start Orvix is shown by a small dialog module loaded only
// then, and written to standard error when there is no display.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Process.h"
#include "shellext/core/ShellExtRule.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::shellext;

fs::path OwnFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(".") : self.parent_path();
}

bool HaveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

// The message in a dialog when the module loads and a display is there; else on stderr.
void ReportFailure(const std::string& detail) {
    const std::string title = OvextText(kProductText), text = OvextText(kStartFailedText);
    std::fprintf(stderr, "OVEXT: %s (%s)\n", text.c_str(), detail.c_str());
    if (!HaveDisplay()) return;
    void* module = ::dlopen((OwnFolder() / "orv_ovext_dialog.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    using ShowFn = int (*)(const char*, const char*);
    auto show = module ? reinterpret_cast<ShowFn>(::dlsym(module, "OrvOvextShowFailure")) : nullptr;
    if (show == nullptr) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "OVEXT: no dialog (%s)\n", why ? why : "the dialog module has no entry");
    } else if (show(title.c_str(), text.c_str()) == 0) {
        std::fputs("OVEXT: no dialog (the toolkit did not start)\n", stderr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const OvextRequest request = ParseOvextArguments(std::vector<std::string>(argv + 1, argv + argc));
    switch (request.kind) {
    case OvextRequest::kUsage: std::fputs("usage: OVEXT -- PATH...\n       OVEXT --label PATH\n", stderr); return 2;
    case OvextRequest::kLabel: std::printf("%s\n", MenuLabel(LabelIdFor(request.path)).c_str()); return 0;
    case OvextRequest::kStart: break;
    }
    orv::SpawnOptions options;
    options.newSession = true;
    options.searchPath = false;
    std::string error;
    if (!orv::SpawnProcess(OrvixArguments(OwnFolder(), request.path), options, &error)) {
        ReportFailure(error);
        return 1;
    }
    return 0;
}
