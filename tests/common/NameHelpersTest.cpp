// Taking path texts apart, digit grouping, and the file-system probes.
#include "common/NameHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "common/DigitGrouping.h"
#include "common/FileProbes.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "tests/support/TestSupport.h"

using orv::test::ScratchDir;

// Each row sends one path through five functions, so it also fixes how they agree. For
// "/home/u/archive.tar.gz" the extension is "gz", the text after the last dot; SplitPath keeps the
// slash at the end of the folder, and GetParentFolder drops it unless the folder is the root. A
// dot that opens the name starts no extension: ".bashrc" has none, while ".profile.bak" has "bak".
TEST(NameHelpers, ExtensionAndNameParts) {
    struct Case {
        const char* path;
        const char* ext;
        const char* folder;  // SplitPath
        const char* name;    // SplitPath, GetFileNamePart
        const char* parent;  // GetParentFolder
    };
    const Case cases[] = {
        {"/home/u/archive.tar.gz", "gz", "/home/u/", "archive.tar.gz", "/home/u"},
        {"/dir.old/readme", "", "/dir.old/", "readme", "/dir.old"},
        {"name.", "", "", "name.", ""},
        {"readme", "", "", "readme", ""},
        {"/home/u/.bashrc", "", "/home/u/", ".bashrc", "/home/u"},
        {".profile.bak", "bak", "", ".profile.bak", ""},
        {"/file", "", "/", "file", "/"},
        {"/", "", "/", "", "/"},
        {"", "", "", "", ""},
        {"dir/", "", "dir/", "", "dir"},
        {"a:b\\c.txt", "txt", "", "a:b\\c.txt", ""},  // ":" and "\" are name characters
        {"/x/na\xff\xfe.m\xe9", "m\xe9", "/x/", "na\xff\xfe.m\xe9", "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(orv::GetFileExtension(c.path), c.ext);
        // Both strings start out as "junk", so an output that SplitPath left untouched fails even
        // in the rows where an empty text is expected.
        std::string folder = "junk", name = "junk";
        orv::SplitPath(&folder, &name, c.path);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(orv::GetFileNamePart(c.path), c.name);
        // A backslash is an ordinary name character here, so this function has to agree with
        // GetFileNamePart: "a:b\c.txt" comes back whole, not as "c.txt".
        EXPECT_EQ(orv::GetNameAfterBackslash(c.path), c.name);
        EXPECT_EQ(orv::GetParentFolder(c.path), c.parent);
    }
    // The extension points into the argument's text.
    std::string p = "/a/b.txt";
    // In "/a/b.txt" the dot has index 4, so the extension begins at index 5. Comparing addresses
    // shows that nothing was copied; the result is therefore usable only while p lives unchanged.
    EXPECT_EQ(orv::GetFileExtension(p).data(), p.data() + 5);
    orv::SplitPath(nullptr, nullptr, p);  // both outputs may be null
}

TEST(NameHelpers, ParentFolderAgreesWithDirname) {
    if (!orv::test::HaveTool("/usr/bin/dirname")) ORV_SKIP_MISSING() << "coreutils dirname missing";
    // The paths all hold a slash and none ends in one, because the two differ elsewhere: for
    // "readme" and "dir/" dirname prints ".", while GetParentFolder gives "" and "dir".
    for (const char* p : {"/usr/share/doc", "/usr", "/a b/c d", "/x/y.tar.gz"}) {
        auto out = orv::RunProcessCapture({"/usr/bin/dirname", "--", p});
        ASSERT_TRUE(out.has_value());
        std::string expected = *out;
        // dirname ends its line with a newline, which is not part of the folder name.
        if (!expected.empty() && expected.back() == '\n') expected.pop_back();
        EXPECT_EQ(orv::GetParentFolder(p), expected) << p;
    }
}

TEST(NameHelpers, StripTrailingSlashAndConvert) {
    EXPECT_EQ(orv::StripTrailingSlash("dir/"), "dir");
    EXPECT_EQ(orv::StripTrailingSlash("a//"), "a/") << "only one is removed";
    EXPECT_EQ(orv::StripTrailingSlash("dir"), "dir");
    EXPECT_EQ(orv::StripTrailingSlash("/"), "/") << "the root stays";
    EXPECT_EQ(orv::StripTrailingSlash(""), "");
    std::string s = "a/b\\c";
    orv::ConvertSlashesToBackslashes(s);
    EXPECT_EQ(s, "a/b\\c") << "'/' is already the native separator; '\\' is a name character";
}

// Groups of three are counted from the end of the integer part, which stops at the first ".".
// "12345.678" has five characters before the dot, so the separator goes in after the second, and
// the decimals are never grouped. A sign counts as a character: "-123" is four long and gets a
// separator after the "-".
TEST(DigitGrouping, InsertThousandsSeparators) {
    struct Case {
        const char* in;
        const char* sep;
        const char* out;
    };
    const Case cases[] = {
        {"999", ",", "999"},
        {"1000", ",", "1,000"},
        {"1234567", ",", "1,234,567"},
        {"12345.678", ",", "12,345.678"},
        {"1234.5678", ",", "1,234.5678"},
        {"123", ",", "123"},
        {"-123", ",", "-,123"},  // every character of the integer part counts
        {"", ",", ""},
        {"1234567", ".", "1.234.567"},
        {"1234567", "\xe2\x80\xaf",
         "1\xe2\x80\xaf"
         "234\xe2\x80\xaf"
         "567"},  // a multi-byte separator
    };
    for (const Case& c : cases) {
        // The function edits its argument in place, so each row works on a copy.
        std::string t = c.in;
        orv::InsertThousandsSeparators(t, c.sep);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

TEST(DigitGrouping, UserSeparatorFollowsTheLocale) {
    {
        orv::test::ScopedEnv lcAll("LC_ALL", "C");
        EXPECT_EQ(orv::UserThousandsSeparator(), ",") << "the C locale has none: ',' stands in";
    }
    // This locale is opened only to learn whether it is installed. It can be freed at once,
    // because UserThousandsSeparator takes no locale and is steered through LC_ALL below.
    locale_t de = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (de == static_cast<locale_t>(0)) ORV_SKIP_MISSING() << "de_DE.UTF-8 not installed";
    freelocale(de);
    orv::test::ScopedEnv lcAll("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(orv::UserThousandsSeparator(), ".");
    std::string t = "1234567";
    // Without a second argument the user's own separator is taken, here the "." of the German
    // locale.
    orv::InsertThousandsSeparators(t);
    EXPECT_EQ(t, "1.234.567");
}

TEST(DigitGrouping, AgreesWithNumfmtInRealLocales) {
    if (!orv::test::HaveTool("/usr/bin/numfmt")) ORV_SKIP_MISSING() << "coreutils numfmt missing";
    // Counts the finished comparisons. A missing locale only leaves a note, and the test as a
    // whole is skipped when not one comparison ran.
    int checked = 0;
    for (const char* loc : {"en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        locale_t l = newlocale(LC_NUMERIC_MASK, loc, static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0)) {
            ORV_NOTE_MISSING() << loc << " not installed";
            continue;
        }
        freelocale(l);
        // Set before the separator is read and before numfmt starts, so that both sides group by
        // the same locale.
        orv::test::ScopedEnv lcAll("LC_ALL", loc);
        const std::string sep = orv::UserThousandsSeparator();
        // "7" and "999" must stay as they are, "1000" is the shortest number that gets a
        // separator, and the 13 digits of the last one take four.
        for (const char* n : {"7", "999", "1000", "1234567", "1234567890123"}) {
            auto out = orv::RunProcessCapture({"/usr/bin/numfmt", "--grouping", "--", n});
            ASSERT_TRUE(out.has_value());
            std::string expected = *out;
            if (!expected.empty() && expected.back() == '\n') expected.pop_back();
            std::string ours = n;
            orv::InsertThousandsSeparators(ours, sep);
            EXPECT_EQ(ours, expected) << loc << " " << n;
            ++checked;
        }
    }
    if (checked == 0) ORV_SKIP_MISSING() << "none of the locales is installed";
}

// Here the sign stays outside the grouping: -123 gives "-123", where InsertThousandsSeparators
// turns the text "-123" into "-,123". INT64_MIN has a row of its own because its magnitude does
// not fit in int64_t, so simply negating the value would overflow.
TEST(DigitGrouping, FormatInt64WithCommas) {
    struct Case {
        int64_t v;
        const char* out;
    };
    const Case cases[] = {
        {0, "0"},
        {123, "123"},
        {123456, "123,456"},
        {1234567890123, "1,234,567,890,123"},
        {-1, "-1"},
        {-123, "-123"},
        {-1234, "-1,234"},
        {INT64_MAX, "9,223,372,036,854,775,807"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) EXPECT_EQ(orv::FormatInt64WithCommas(c.v), c.out) << c.v;
}

TEST(FileProbes, KindsAndSizesOfRealEntries) {
    ScratchDir dir;
    orv::test::WriteFile(dir / "a.txt", "hello");
    orv::test::WriteFile(dir / "b.txt", "hi");
    orv::test::WriteFile(dir / "[x].dat", "bracket");
    std::filesystem::create_directory(dir / "sub");
    // The probes follow links: "link" reports the kind and the 5 bytes of a.txt, and "dangling"
    // counts as missing.
    std::filesystem::create_symlink(dir / "a.txt", dir / "link");
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");
    // Nothing ever opens this fifo for writing, so a plain blocking open for reading would hang
    // the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Case {
        std::string path;
        int exists, folder, kind;
        uint64_t size;
    };
    const std::string d = dir.Path().native();
    // Wildcards work in GetPathKindAndSize and GetFileSizeLow only. FileExists and IsFolderPath
    // take the text literally, so "*.txt" has 0 in the first two columns and still the kind and
    // size of a.txt in the others.
    const Case cases[] = {
        {d + "/a.txt", 1, 0, 1, 5},
        {d + "/sub", 0, 1, 2, 0},
        {d + "/sub/", 0, 1, 2, 0},
        {d + "/link", 1, 0, 1, 5},
        {d + "/dangling", 0, 0, 0, 0},
        {d + "/missing", 0, 0, 0, 0},
        {d + "/fifo", 1, 0, 1, 0},   // opened without blocking
        {d + "/*.txt", 0, 0, 1, 5},  // the first match in name order is a.txt
        {d + "/b?txt", 0, 0, 1, 2},
        {d + "/[x].dat", 1, 0, 1, 7},  // "[" is no wildcard
        {d + "/s*", 0, 0, 2, 0},
        {d + "/*.none", 0, 0, 0, 0},
        {d + "/*/a.txt", 0, 0, 0, 0},  // wildcards only in the last component
        {"", 0, 0, 0, 0},
        {std::string("/tmp\0x", 6), 0, 0, 0, 0},
        {d + "/" + std::string(5000, 'n'), 0, 0, 0, 0},  // longer than PATH_MAX
    };
    for (const Case& c : cases) {
        // One of the paths is over 5000 characters long, so the trace is cut short.
        SCOPED_TRACE(c.path.substr(0, 80));
        EXPECT_EQ(orv::FileExists(c.path), c.exists);
        // Only zero or nonzero is compared, so the exact value returned for a folder is left open.
        EXPECT_EQ(orv::IsFolderPath(c.path) != 0, c.folder != 0);
        // No entry has this size, so 777 afterwards means that the call stored nothing.
        uint64_t size = 777;
        EXPECT_EQ(orv::GetPathKindAndSize(c.path, size), c.kind);
        EXPECT_EQ(size, c.kind == 1 ? c.size : 777u) << "the size is stored only for a file";
        // This function gives 0 for a folder and for a missing path too, so its result alone does
        // not tell them from an empty file.
        EXPECT_EQ(orv::GetFileSizeLow(c.path), c.size);
    }
}

TEST(FileProbes, SizesAboveFourGigabytesKeepTheirHighBits) {
    ScratchDir dir;
    auto big = dir / "sparse.bin";
    orv::test::WriteFile(big, "");
    // The value is 5368709123. Cut down to 32 bits it would read 1073741827, so lost high bits
    // cannot go unnoticed.
    const uint64_t size = (uint64_t{5} << 30) + 3;  // 5 GiB + 3, sparse: no disk space used
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(size)), 0);
    EXPECT_EQ(orv::GetFileSizeLow(big.native()), size);
    uint64_t got = 0;
    EXPECT_EQ(orv::GetPathKindAndSize(big.native(), got), 1);
    EXPECT_EQ(got, size);
}

TEST(FileProbes, TruncateFileMakesAnEmptyFile) {
    ScratchDir dir;
    auto f = dir / "t.log";
    orv::TruncateFile(f.native());
    // An ASSERT, because file_size on the next line throws when the file is not there.
    ASSERT_TRUE(std::filesystem::exists(f));
    EXPECT_EQ(std::filesystem::file_size(f), 0u);
    orv::test::WriteFile(f, "content");
    orv::TruncateFile(f.native());
    EXPECT_EQ(std::filesystem::file_size(f), 0u);
    // The missing parent folders are not created either, which the check of "no" confirms.
    orv::TruncateFile((dir / "no" / "such" / "x").native());  // ignored
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
    std::filesystem::create_directory(dir / "sub");
    orv::TruncateFile((dir / "sub").native());  // a folder stays a folder
    EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
}

TEST(FileProbes, RemovableDrive) {
    ScratchDir dir;
    EXPECT_EQ(orv::IsRemovableDrivePath(""), 0);
    EXPECT_EQ(orv::IsRemovableDrivePath("/proc/self"), 0) << "no block device behind it";
    // Whatever the scratch folder lies on, a missing file beside it answers the same.
    EXPECT_EQ(orv::IsRemovableDrivePath((dir / "missing" / "file").native()),
              orv::IsRemovableDrivePath(dir.Path().native()));
}
