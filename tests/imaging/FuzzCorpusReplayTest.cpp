// Every saved fuzz input and crash file goes through its reader again: none may crash, hang or
// read outside its buffers (the sanitizers of the test build watch).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/imaging/fuzz/FuzzTargets.h"
#include "tests/support/TestSupport.h"

// The drawings' text goes through fontconfig, whose caches live as long as the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace fs = std::filesystem;
using namespace orv::imaging::fuzz;

namespace {

fs::path CorpusRoot() {
    fs::path source = orv::test::SourceDir();
    if (source.empty()) source = ORV_TEST_SOURCE_DIR;
    return source / "tests" / "imaging" / "fuzz" / "corpus";
}

size_t Replay(const char* target, int (*fn)(const uint8_t*, size_t)) {
    SCOPED_TRACE(target);
    return orv::test::ReplayCorpusFolder(CorpusRoot() / target, fn);
}

}  // namespace

TEST(ImagingFuzzCorpusReplay, EveryReaderSurvivesItsCorpus) {
    struct Target {
        const char* name;
        int (*fn)(const uint8_t*, size_t);
    };
    const Target targets[] = {
        {"bmp", FuzzBmp},
        {"gif", FuzzGif},
        {"jpeg", FuzzJpeg},
        {"exif", FuzzExif},
        {"png", FuzzPng},
        {"tiff", FuzzTiff},
        {"native", FuzzNative},
        {"wbmp", FuzzWbmp},
        {"pcx", FuzzPcx},
        {"tga", FuzzTga},
        {"psd", FuzzPsd},
        {"layeredpsd", FuzzLayeredPsd},
        {"psp", FuzzPsp},
        {"wmf", FuzzWmf},
        {"cgm", FuzzCgm},
        {"emf", FuzzEmf},
        {"clp", FuzzClp},
        {"wpg", FuzzWpg},
        {"photocd", FuzzPhotoCd},
        {"jpeg2000", FuzzJpeg2000},
        {"icon", FuzzIcon},
        {"openingfilters", FuzzOpeningFilters},
        {"profile", FuzzProfile},
        {"pnm", FuzzPnm},
        {"dicom", FuzzDicom},
        {"dcx", FuzzDcx},
        {"losslessjpeg", FuzzLosslessJpeg},
    };
    for (const Target& t : targets) EXPECT_GT(Replay(t.name, t.fn), 0u) << t.name;
}
