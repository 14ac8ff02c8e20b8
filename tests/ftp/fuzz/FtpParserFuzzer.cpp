// libFuzzer target for the FTP reply and listing parsers. Built outside CI by build-fuzzer.sh.
#include "tests/ftp/fuzz/FtpFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::ftp::fuzz::RunFtpParsers(data, size);
    return 0;
}
