// libFuzzer entry for the regular expressions (see RegExpFuzzInput.h and build-fuzzer.sh).
#include "tests/texteditor/fuzz/RegExpFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::fuzz::RunRegExpInput(data, size);
    return 0;
}
