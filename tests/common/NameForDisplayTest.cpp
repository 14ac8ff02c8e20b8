#include "common/NameForDisplay.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Names as the user reads them: never empty, UTF-8 kept, the locale's character set read where
// it is not UTF-8, else each byte that starts no character shown by its value, exactly as the
// rows of the file lists show the name.
TEST(NameForDisplay, EveryNameShowsAsText) {
    struct Row {
        const char* name;
        std::string bytes;
        const char* charset;
        std::string shown;
    };
    const Row rows[] = {
        {"UTF-8 name", "résumé.txt", nullptr, "résumé.txt"},
        {"UTF-8 name in a Latin-1 locale", "résumé.txt", "ISO-8859-1", "résumé.txt"},
        {"Latin-1 name in a UTF-8 locale", "r\xe9sum\xe9.txt", "UTF-8", "r\\xE9sum\\xE9.txt"},
        {"Latin-1 name, no locale set", "r\xe9sum\xe9.txt", nullptr, "r\\xE9sum\\xE9.txt"},
        {"Latin-1 name in a Latin-1 locale", "r\xe9sum\xe9.txt", "ISO-8859-1", "résumé.txt"},
        {"Latin-1 name in the C locale", "r\xe9sum\xe9.txt", "ANSI_X3.4-1968", "r\\xE9sum\\xE9.txt"},
        {"a path with a cut character", "/tmp/\xc3/a\xe2\x82.txt", nullptr, "/tmp/\\xC3/a\\xE2\\x82.txt"},
        {"only bytes without a character", "\xff\xfe", nullptr, "\\xFF\\xFE"},
        {"a message holding a name", "File /x/caf\xe9 cannot be opened.", "UTF-8",
         "File /x/caf\\xE9 cannot be opened."},
        {"empty", "", nullptr, ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(NameForDisplay(r.bytes, r.charset), r.shown) << r.name;
        if (!r.bytes.empty()) EXPECT_FALSE(NameForDisplay(r.bytes).empty()) << r.name;
    }
}

}  // namespace
}  // namespace orv
