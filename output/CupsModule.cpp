// MakeCupsSpooler over the CUPS module (output/cups/CupsModule.h), loaded once on first use.
#include "output/cups/CupsModule.h"

#include <dlfcn.h>

#include <mutex>

#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "output/PrintJob.h"

namespace orv::output {

namespace {

constexpr unsigned kTxtNoPrintModule = 3694;  // "The printing component could not be loaded (%s)."

struct LoadedModule {
    CupsSpoolerEntry entry = nullptr;
    std::string error;  // why there is no entry
};

// The module stays loaded once it answered: its spoolers' code lives in it.
const LoadedModule& CupsModule() {
    static LoadedModule module;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::filesystem::path file = GetModuleFolder() / kCupsModuleName;
        void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = ::dlerror();
            module.error = e ? e : file.string();
            return;
        }
        ::dlerror();
        module.entry = reinterpret_cast<CupsSpoolerEntry>(::dlsym(handle, kCupsEntryName));
        if (!module.entry) {
            const char* e = ::dlerror();
            module.error = e ? e : std::string(kCupsEntryName);
            ::dlclose(handle);
        }
    });
    return module;
}

// Without the module there is no destination, and a job handed over fails with the reason.
class NoSpooler : public PrintSpooler {
public:
    explicit NoSpooler(std::string reason) : reason_(std::move(reason)) {}
    std::string Destination() override { return {}; }
    std::string DeviceUri() override { return {}; }
    bool Submit(const std::filesystem::path&, const std::string&, std::string& error) override {
        error = reason_;
        return false;
    }
    std::string Unavailable() override { return reason_; }

private:
    std::string reason_;
};

}  // namespace

std::unique_ptr<PrintSpooler> MakeCupsSpooler(const std::string& destination) {
    const LoadedModule& m = CupsModule();
    if (m.entry)
        if (PrintSpooler* spooler = m.entry(kCupsModuleVersion, destination.c_str()))
            return std::unique_ptr<PrintSpooler>(spooler);
    std::string text = LoadResourceText(kTxtNoPrintModule);
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, m.error.empty() ? std::string(kCupsModuleName) : m.error);
    return std::make_unique<NoSpooler>(std::move(text));
}

}  // namespace orv::output
