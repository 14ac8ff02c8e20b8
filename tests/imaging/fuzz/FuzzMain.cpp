// libFuzzer entry; ORV_FUZZ_TARGET names the target function (see tests/imaging/CMakeLists.txt).
#include "tests/imaging/fuzz/FuzzTargets.h"

// Metafile text is drawn through cairo's font layer, which leaves fontconfig's process-wide
// tables allocated at exit: not a leak of the readers.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return orv::imaging::fuzz::ORV_FUZZ_TARGET(data, size);
}
