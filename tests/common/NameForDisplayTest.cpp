#include "common/NameForDisplay.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>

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
        {"a NUL in a Latin-1 locale", std::string("a\0b\xe9", 4), "ISO-8859-1", "a\\x00bé"},
        {"a NUL in the C locale", std::string("a\0b", 3), "ANSI_X3.4-1968", "a\\x00b"},
        {"a NUL in a UTF-8 locale", std::string("a\0b", 3), "UTF-8", "a\\x00b"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(NameForDisplay(r.bytes, r.charset), r.shown) << r.name;
        if (!r.bytes.empty()) EXPECT_FALSE(NameForDisplay(r.bytes).empty()) << r.name;
        EXPECT_EQ(NameForDisplay(r.bytes).find('\0'), std::string::npos) << r.name;
    }
}

// The same in a process whose locale is Latin-1, or C: the locale's character set is asked
// for by the conversion itself, and no NUL reaches the text.
TEST(NameForDisplay, TheProcessLocaleIsReadAndNoNulIsShown) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* latin1 = nullptr;
    for (const char* name : {"de_DE.ISO-8859-1", "de_DE", "en_US.ISO-8859-1", "en_US"})
        if (std::setlocale(LC_ALL, name) && std::string(nl_langinfo(CODESET)) == "ISO-8859-1") {
            latin1 = name;
            break;
        }
    ASSERT_NE(latin1, nullptr) << "no Latin-1 locale (locales-all)";
    const std::string withNul("caf\xe9\0.txt", 9);
    EXPECT_EQ(NameForDisplay("r\xe9sum\xe9.txt"), "résumé.txt");
    EXPECT_EQ(NameForDisplay(withNul), "café\\x00.txt");
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(NameForDisplay(std::string("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(NameForDisplay(withNul), "caf\\xE9\\x00.txt");
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace orv
