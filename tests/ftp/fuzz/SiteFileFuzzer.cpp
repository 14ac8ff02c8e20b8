// libFuzzer target for the FTP site file's inner-data reader. Built outside CI by
// build-fuzzer.sh (FUZZER=site_file_fuzzer).
#include <cstdlib>

#include "tests/ftp/fuzz/SiteFileFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!orv::ftp::fuzz::RunSiteFileReader(data, size)) std::abort();
    return 0;
}
