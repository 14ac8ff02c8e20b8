// libFuzzer entry; ORV_FUZZ_TARGET names the target function (see tests/imaging/CMakeLists.txt).
#include "tests/imaging/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return orv::imaging::fuzz::ORV_FUZZ_TARGET(data, size);
}
