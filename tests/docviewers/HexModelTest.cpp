// The hex viewer's byte model against real files and real tools: xxd, hexdump, coreutils.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <random>
#include <sstream>

#include "docviewers/HexByteModel.h"
#include "docviewers/HexLayout.h"
#include "tests/docviewers/HexTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace orv::docviewers;
using orv::test::ScratchDir;
using orv::test::hex::Quote;
using orv::test::hex::RunTool;

namespace {

// Reads the whole table in one call into a buffer sized from Length(). The count GetBytes answers
// is not checked, so a short read would show as zeros at the end when a test compares.
std::vector<uint8_t> TableContents(const HexPieceTable& t) {
    std::vector<uint8_t> v(t.Length());
    t.GetBytes(0, v.data(), v.size());
    return v;
}

// The same n and seed give the same bytes on each run, because the standard fixes the output of
// mt19937. A failure can therefore be repeated.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// The string is built from iterators, so zero bytes inside the data are kept and do not end it.
void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& v) {
    orv::test::WriteFile(p, std::string(v.begin(), v.end()));
}

// ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is recorded as a
// test failure and the null pointer still goes back to the caller.
std::shared_ptr<HexByteSource> OpenOk(const std::filesystem::path& p) {
    auto s = HexByteSource::Open(p);
    EXPECT_TRUE(s) << p;
    return s;
}

// The fields of one dump line: address, the hex pairs (upper case), the characters.
struct DumpLine {
    std::string address;
    std::vector<std::string> hex;
    std::string chars;
};

std::vector<DumpLine> ParseXxd(const std::string& out) {
    // "00000000: 00 01 ... 0F  ................"
    std::vector<DumpLine> lines;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) {
        DumpLine d;
        const auto colon = l.find(':');
        d.address = l.substr(0, colon);
        // 16 cells of 3 characters (the last without its blank), two blanks, the characters;
        // a short line is padded to the same column.
        const size_t charsAt = colon + 2 + 47 + 2;
        std::istringstream hex(l.substr(colon + 2, 47));
        for (std::string h; hex >> h;) d.hex.push_back(h);
        d.chars = l.substr(charsAt);
        lines.push_back(d);
    }
    return lines;
}

std::vector<DumpLine> ParseHexdump(const std::string& out) {
    // "00000000  00 01 02 03 04 05 06 07  08 09 ... 0f  |................|", then the end offset
    std::vector<DumpLine> lines;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) {
        // The hex columns hold no bar, so the first one opens the character column.
        const auto bar = l.find('|');
        if (bar == std::string::npos) continue;  // the closing offset line
        DumpLine d;
        d.address = l.substr(0, l.find(' '));
        std::istringstream hex(l.substr(d.address.size(), bar - d.address.size()));
        for (std::string h; hex >> h;) {
            // hexdump prints lower case, while xxd runs with -u and the hex pairs are compared
            // exactly. The cast to unsigned char keeps toupper's argument in its valid range.
            for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            d.hex.push_back(h);
        }
        // Searched from the end, because byte 0x7C prints as a bar inside the column. With bars at
        // 60 and 77 the length is 77 - 60 - 1 = 16.
        d.chars = l.substr(bar + 1, l.rfind('|') - bar - 1);
        lines.push_back(d);
    }
    return lines;
}

DumpLine Ours(const HexPieceTable& t, uint64_t offset, int digits) {
    uint8_t b[16];
    // Near the end of the table n is less than 16, and the formatters get that count, so the last
    // line comes out short like the tool's.
    const size_t n = t.GetBytes(offset, b, 16);
    HexLineText l = FormatHexLine(offset, b, n, digits);
    // The one-text form is the same line.
    char text[kHexLineCapacity];
    // The answer of FormatHexLineTo is used as the length of the text. One blank is added after
    // the address and none before the characters, so any gap there must already be part of l.hex
    // or l.chars.
    EXPECT_EQ(std::string(text, FormatHexLineTo(text, offset, b, n, digits)), l.address + ' ' + l.hex + l.chars);
    DumpLine d;
    d.address = l.address;
    std::istringstream hex(l.hex);
    for (std::string h; hex >> h;) d.hex.push_back(h);
    d.chars = l.chars;
    return d;
}

// Reference line i is taken to start at firstOffset + 16 * i, so the reference may leave no line
// out. hexdump -C folds repeated rows into a "*" line, which ParseHexdump drops, so files compared
// with it must not have equal rows next to each other.
void ExpectSameLines(const std::vector<DumpLine>& ref, const HexPieceTable& t, uint64_t firstOffset, int digits,
                     const std::string& what) {
    // A tool that failed to run gives no lines, and without this check the loop would compare
    // nothing and pass.
    ASSERT_FALSE(ref.empty()) << what;
    for (size_t i = 0; i < ref.size(); ++i) {
        DumpLine ours = Ours(t, firstOffset + 16 * i, digits);
        // Addresses compare without case (the tools differ in it).
        std::string addr = ours.address, theirs = ref[i].address;
        for (char& c : addr) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : theirs) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(addr, theirs) << what << " line " << i;
        EXPECT_EQ(ours.hex, ref[i].hex) << what << " line " << i;
        EXPECT_EQ(ours.chars, ref[i].chars) << what << " line " << i;
    }
}

}  // namespace

TEST(HexByteSource, OpensOnlyRegularFiles) {
    ScratchDir dir;
    orv::test::WriteFile(dir / "f", "abc");
    // A plain read-only open of a FIFO blocks until a writer comes. No writer ever comes here, so
    // an Open that waited would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ::symlink("f", (dir / "link").c_str());
    struct Row {
        const char* name;
        std::filesystem::path path;
        HexOpenResult result;
    } rows[] = {
        {"regular", dir / "f", HexOpenResult::Ok},
        {"symlink to a file", dir / "link", HexOpenResult::Ok},
        {"FIFO, without waiting for a writer", dir / "fifo", HexOpenResult::NotRegular},
        {"/dev/zero", "/dev/zero", HexOpenResult::NotRegular},
        {"folder", dir.Path(), HexOpenResult::NotRegular},
        {"missing", dir / "none", HexOpenResult::NotFound},
    };
    for (const Row& r : rows) {
        HexOpenResult why{};
        auto s = HexByteSource::Open(r.path, &why);
        EXPECT_EQ(why, r.result) << r.name;
        EXPECT_EQ(s != nullptr, r.result == HexOpenResult::Ok) << r.name;
    }
    // Root is not held back by mode bits and could open a file of mode 0, so this case needs an
    // ordinary user.
    if (::geteuid() != 0) {
        orv::test::WriteFile(dir / "locked", "x");
        ::chmod((dir / "locked").c_str(), 0);
        HexOpenResult why{};
        EXPECT_FALSE(HexByteSource::Open(dir / "locked", &why));
        EXPECT_EQ(why, HexOpenResult::Unreadable);
    }
}

TEST(HexByteSource, DeletedReplacedAndShrunkFiles) {
    ScratchDir dir;
    const auto bytes = RandomBytes(100000, 1);
    WriteBytes(dir / "f", bytes);
    auto src = OpenOk(dir / "f");
    HexPieceTable t(src);
    // Deleted, then replaced by another file: the descriptor still reads the old bytes.
    std::filesystem::remove(dir / "f");
    orv::test::WriteFile(dir / "f", "new");
    EXPECT_EQ(TableContents(t), bytes);

    // A file shrinking in place: the missing bytes read as zero and are reported.
    WriteBytes(dir / "g", bytes);
    HexPieceTable g(OpenOk(dir / "g"));
    ASSERT_EQ(::truncate((dir / "g").c_str(), 40000), 0);
    std::vector<uint8_t> tail(100);
    bool unreadable = false;
    // The table keeps the length it had at opening, so a read at 90000 still answers 100 bytes
    // though the file now ends at 40000. The flag is what tells these zeros from real ones.
    EXPECT_EQ(g.GetBytes(90000, tail.data(), 100, &unreadable), 100u);
    EXPECT_TRUE(unreadable);
    EXPECT_EQ(tail, std::vector<uint8_t>(100, 0));
    EXPECT_TRUE(g.NeedsMissingBytes());
    // Save refuses, and the file keeps what it has.
    HexSaveResult r = SaveHexPieces(g, dir / "g");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.missingBytes);
    EXPECT_EQ(std::filesystem::file_size(dir / "g"), 40000u);
    // Once the missing part is deleted, the rest can be saved.
    g.Delete(40000, g.Length());
    EXPECT_TRUE(SaveHexPieces(g, dir / "g").ok);
}

// Each step makes the same edit on the table and on a plain vector, then compares the two. The
// seeds are fixed, so a step number in a failure message leads back to the same edit.
TEST(HexPieceTable, RandomEditsMatchAPlainVector) {
    ScratchDir dir;
    const auto bytes = RandomBytes(70000, 2);
    WriteBytes(dir / "f", bytes);
    HexPieceTable t(OpenOk(dir / "f"));
    std::vector<uint8_t> ref = bytes;
    std::mt19937 rng(3);
    for (int step = 0; step < 600; ++step) {
        const uint64_t len = ref.size();
        // The position may equal the length, which makes an insert an append.
        const uint64_t at = len ? rng() % (len + 1) : 0;
        switch (rng() % 4) {
        case 0: {  // overwrite
            if (at >= len) break;
            auto b = RandomBytes(1 + rng() % 40, static_cast<unsigned>(step));
            t.Overwrite(at, b.data(), b.size());
            // An overwrite running past the end is cut off there and does not grow the table: 10
            // bytes written 3 before the end change 3 bytes.
            for (size_t i = 0; i < b.size() && at + i < len; ++i) ref[at + i] = b[i];
            break;
        }
        case 1: {
            // Adding 1000 gives seeds 1000 to 1599, apart from the 0 to 599 of the overwrites, so
            // the two kinds of edit do not write the same bytes.
            auto b = RandomBytes(1 + rng() % 300, static_cast<unsigned>(step) + 1000);
            t.Insert(at, b.data(), b.size());
            ref.insert(ref.begin() + static_cast<ptrdiff_t>(at), b.begin(), b.end());
            break;
        }
        case 2: {
            const uint64_t n = 1 + rng() % 50;
            t.InsertZeros(at, n);
            ref.insert(ref.begin() + static_cast<ptrdiff_t>(at), n, 0);
            break;
        }
        case 3: {
            // The range is clipped to the end and can be empty, when the position is the length or
            // the random count is 0. Delete is still called then and must change nothing.
            const uint64_t to = std::min<uint64_t>(len, at + rng() % 2000);
            t.Delete(at, to);
            if (at < to) {
                ref.erase(ref.begin() + static_cast<ptrdiff_t>(at), ref.begin() + static_cast<ptrdiff_t>(to));
            }
            break;
        }
        }
        ASSERT_EQ(t.Length(), ref.size()) << "step " << step;
        // The length is checked at each step, the full contents every 50 steps because that reads
        // the whole table. Step 599 is named because 599 % 50 is 49 and the last state would go
        // unchecked.
        if (step % 50 == 0 || step == 599) {
            ASSERT_EQ(TableContents(t), ref) << "step " << step;
        }
    }
    // Reads that start inside a piece and cross several.
    for (int i = 0; i < 200 && !ref.empty(); ++i) {
        const uint64_t at = rng() % ref.size();
        std::vector<uint8_t> got(1 + rng() % 5000);
        const size_t n = t.GetBytes(at, got.data(), got.size());
        // A read that reaches the end answers just the bytes that are left.
        ASSERT_EQ(n, std::min<size_t>(got.size(), ref.size() - at));
        EXPECT_TRUE(
            std::equal(got.begin(), got.begin() + static_cast<ptrdiff_t>(n), ref.begin() + static_cast<ptrdiff_t>(at)));
    }
    // Saved, the file holds the same bytes.
    ASSERT_TRUE(SaveHexPieces(t, dir / "f").ok);
    EXPECT_EQ(orv::test::ReadFile(dir / "f"), std::string(ref.begin(), ref.end()));
}

TEST(HexSave, EditsEqualTheSameEditsByCoreutils) {
    if (!orv::test::HaveTool("/usr/bin/cmp") || !orv::test::HaveTool("/usr/bin/head"))
        ORV_SKIP_MISSING() << "coreutils";
    ScratchDir dir;
    const auto f = dir / "f.bin";
    ASSERT_EQ(
        system(("/usr/bin/head -c 200000 /dev/urandom > " + Quote(f) + " && cp " + Quote(f) + " " + Quote(dir / "orig"))
                   .c_str()),
        0);
    HexPieceTable t(OpenOk(f));
    // 1. overwrite 3 bytes at 1000 with "XYZ"; 2. insert "hello" at 50000; 3. delete [100000, 120000);
    // 4. insert 7 zero bytes at the end; 5. delete the first 10 bytes.
    t.Overwrite(1000, reinterpret_cast<const uint8_t*>("XYZ"), 3);
    t.Insert(50000, reinterpret_cast<const uint8_t*>("hello"), 5);
    t.Delete(100000, 120000);
    t.InsertZeros(t.Length(), 7);
    t.Delete(0, 10);
    ASSERT_TRUE(SaveHexPieces(t, f).ok);
    const std::string o = Quote(dir / "orig"), e = Quote(dir / "expect");
    // The cuts are the edits worked back to offsets in the original. Overwriting leaves 10 to 1000
    // and 1003 to 50000. The 5 inserted bytes shift what follows, so deleting 100000 to 120000
    // removes original bytes 99995 to 119995 and leaves a tail of 80005. The result is 200000 + 5
    // - 20000 + 7 - 10 = 180002 bytes.
    const std::string script = "{ head -c 1000 " + o + " | tail -c 990; printf XYZ; head -c 50000 " + o +
                               " | tail -c 48997; printf hello; head -c 99995 " + o +
                               " | tail -c 49995; tail -c 80005 " + o +
                               "; printf '\\000\\000\\000\\000\\000\\000\\000'; } > " + e;
    ASSERT_EQ(system(script.c_str()), 0);
    int status = -1;
    RunTool("/usr/bin/cmp " + e + " " + Quote(f), &status);
    EXPECT_EQ(status, 0);
}

TEST(HexSave, KeepsHolesModeAndLinksAndFailsSafely) {
    ScratchDir dir;
    const auto f = dir / "sparse";
    // 64 MiB with 4 KiB of data in the middle.
    ASSERT_TRUE(orv::test::hex::MakeSparseFile(f, "64M", "middle", 33554432));
    ::chmod(f.c_str(), 0640);
    ::symlink("sparse", (dir / "link").c_str());
    HexPieceTable t(OpenOk(f));
    t.Overwrite(10, reinterpret_cast<const uint8_t*>("A"), 1);
    t.InsertZeros(t.Length(), 1 << 20);  // a zero run stays a hole too
    // Saving through the link must change the file it points to and leave the link itself in
    // place, so the checks below look at both.
    ASSERT_TRUE(SaveHexPieces(t, dir / "link").ok);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, (64 << 20) + (1 << 20));
    // st_blocks counts units of 512 bytes. The limit of 1 MiB leaves room for the few blocks with
    // data, but filling the appended zero run alone would already reach it.
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "holes were filled";
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    HexPieceTable back(OpenOk(f));
    EXPECT_EQ(back.ByteAt(10), 'A');
    uint8_t mid[6];
    back.GetBytes(33554432, mid, 6);
    EXPECT_EQ(std::string(mid, mid + 6), "middle");

    // A full disk (a file size limit here): the write fails and the original stays.
    orv::test::WriteFile(dir / "small", "0123456789");
    HexPieceTable s(OpenOk(dir / "small"));
    const auto big = RandomBytes(1 << 20, 9);
    s.Insert(5, big.data(), big.size());
    {
        // The limit holds for the whole process, so the block ends it before later steps write
        // files of their own. The save needs over 1 MiB and meets the limit at 64 KiB.
        orv::test::hex::FileSizeLimit limit(64 * 1024);
        HexSaveResult r = SaveHexPieces(s, dir / "small");
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
    EXPECT_EQ(orv::test::ReadFile(dir / "small"), "0123456789");
    std::vector<std::string> left;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) left.push_back(e.path().filename().string());
    // The three are sparse, link and small. The count must come before the folder "ro" is made
    // below.
    EXPECT_EQ(left.size(), 3u) << "a temporary file was left behind";

    // A read-only folder: the save fails, the file is untouched.
    if (::geteuid() != 0) {
        std::filesystem::create_directory(dir / "ro");
        orv::test::WriteFile(dir / "ro" / "x", "keep");
        HexPieceTable x(OpenOk(dir / "ro" / "x"));
        x.Overwrite(0, reinterpret_cast<const uint8_t*>("K"), 1);
        ::chmod((dir / "ro").c_str(), 0555);
        // The file itself is writable, but no new entry can be made in the folder. Write
        // permission comes back right after, because x could not be removed from the folder
        // without it.
        EXPECT_FALSE(SaveHexPieces(x, dir / "ro" / "x").ok);
        ::chmod((dir / "ro").c_str(), 0755);
        EXPECT_EQ(orv::test::ReadFile(dir / "ro" / "x"), "keep");
    }
}

TEST(HexLines, EqualXxdAndHexdumpInCAndCUtf8) {
    if (!orv::test::HaveTool("/usr/bin/xxd") || !orv::test::HaveTool("/usr/bin/hexdump"))
        ORV_SKIP_MISSING() << "xxd or hexdump missing";
    ScratchDir dir;
    // Every byte value, then random bytes, ending 4 bytes into a line.
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    // 324 random bytes after the 256 make 580, which is 36 full lines and one of 4 bytes.
    const auto rnd = RandomBytes(16 * 20 + 4, 5);
    bytes.insert(bytes.end(), rnd.begin(), rnd.end());
    const auto f = dir / "all.bin";
    WriteBytes(f, bytes);
    HexPieceTable t(OpenOk(f));
    for (const char* locale : {"C", "C.UTF-8"}) {
        // setlocale answers null for a locale that is not installed and leaves the current one, so
        // comparing would test the wrong locale.
        if (!std::setlocale(LC_CTYPE, locale)) {
            ORV_NOTE_MISSING() << locale;
            continue;
        }
        // Follows each setlocale in these tests, so that the character column is judged by the new
        // locale. The tools get the same locale through LC_ALL, and the two must agree.
        ResetPrintableBytes();
        const std::string env = std::string("LC_ALL=") + locale + " ";
        ExpectSameLines(ParseXxd(RunTool(env + "/usr/bin/xxd -u -g1 -c16 " + Quote(f))), t, 0, 8,
                        std::string("xxd ") + locale);
        ExpectSameLines(ParseHexdump(RunTool(env + "/usr/bin/hexdump -C " + Quote(f))), t, 0, 8,
                        std::string("hexdump ") + locale);
    }
    // The locale belongs to the process, so "C" is put back for the tests that run after this one.
    std::setlocale(LC_CTYPE, "C");
    ResetPrintableBytes();
}

TEST(HexLines, TenGibSparseFileOpensAtOnceAndItsTailEqualsXxd) {
    if (!orv::test::HaveTool("/usr/bin/xxd")) ORV_SKIP_MISSING() << "xxd missing";
    ScratchDir dir;
    const auto f = dir / "ten";
    const uint64_t size = 10ull << 30;
    // The text is 18 bytes long, so written at size - 18 it ends exactly on the last byte.
    ASSERT_TRUE(orv::test::hex::MakeSparseFile(f, "10G", "the end of ten GiB", size - 18));
    std::setlocale(LC_CTYPE, "C");
    ResetPrintableBytes();
    auto src = OpenOk(f);
    HexPieceTable t(src);
    EXPECT_EQ(t.Length(), size);
    const int digits = AddressDigits(t.Length());
    // 10 GiB is 0x280000000, which takes nine hex digits, one more than the usual eight.
    EXPECT_EQ(digits, 9);
    // The last 64 bytes make four lines. The size is a multiple of 16, so they start on a line
    // boundary in both outputs.
    ExpectSameLines(ParseXxd(RunTool("LC_ALL=C /usr/bin/xxd -u -g1 -c16 -s -64 " + Quote(f))), t, size - 64, digits,
                    "xxd -s -64");
    // Paging through the file reads little of it.
    HexViewState s;
    for (int i = 0; i < 200; ++i) HandleHexKey(s, HexKey::PageDown, false, size, 60);
    for (int i = 0; i < 60; ++i) {
        uint8_t b[16];
        t.GetBytes((s.firstLine + static_cast<uint64_t>(i)) * 16, b, 16);
    }
    HandleHexKey(s, HexKey::CtrlEnd, false, size, 60);
    EXPECT_EQ(s.caret, size - 1);
    // The count covers the tail comparison as well as the paging, and must stay under 1 MiB of the
    // 10 GiB. The test holds src beside the table to read it.
    EXPECT_LT(src->BytesFetched(), 1u << 20);
}

TEST(HexFind, AcrossChunksEditsAndCancel) {
    ScratchDir dir;
    auto bytes = RandomBytes(9 << 20, 7);
    const std::vector<uint8_t> pat = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04};
    // Straddles the 4 MiB chunk boundary.
    std::copy(pat.begin(), pat.end(), bytes.begin() + (4 << 20) - 3);
    WriteBytes(dir / "f", bytes);
    HexPieceTable t(OpenOk(dir / "f"));
    EXPECT_EQ(FindInPieces(t, pat, 0), (4 << 20) - 3);
    // Starting one byte past the hit must not find it again.
    EXPECT_EQ(FindInPieces(t, pat, (4 << 20) - 2), -1);
    // A hit made of added bytes after the old one.
    t.Insert(8 << 20, pat.data(), 4);
    t.Insert((8 << 20) + 4, pat.data() + 4, 4);
    EXPECT_EQ(FindInPieces(t, pat, (4 << 20) - 2), 8 << 20);
    std::atomic<bool> cancel{true};
    // The flag is already set when the search starts, so it answers -1 although the pattern is in
    // the file.
    EXPECT_EQ(FindInPieces(t, pat, 0, &cancel), -1);
    EXPECT_EQ(FindInPieces(t, {}, 0), -1);
}
