// libFuzzer entry; ORV_FUZZ_TARGET names the target function (see CMakeLists.txt).
#include "tests/archives/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return orv::archives::fuzz::ORV_FUZZ_TARGET(data, size);
}
