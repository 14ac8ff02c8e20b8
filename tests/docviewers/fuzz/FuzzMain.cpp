// libFuzzer entry; ORV_FUZZ_TARGET names the target function (see tests/docviewers/CMakeLists.txt).
#include "tests/docviewers/fuzz/DocTextFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return orv::doc::fuzz::ORV_FUZZ_TARGET(data, size);
}
