// The gzip reader against files made by gzip, bgzip and by hand.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "archives/formats/GzipReader.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Compresses in one call into a bare deflate stream. The negative window bits (-15) leave out
// zlib's own header and checksum, so HandMember can put a gzip header in front and its trailer
// behind.
std::string RawDeflate(const std::string& in) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the output can reach, so the single Z_FINISH call below
    // has room to end the stream; total_out then trims the string to what was written.
    std::string out(deflateBound(&z, in.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Appends the low byte first, the order gzip uses for its numbers: 1000 (0x3E8) goes in as E8 03
// 00 00.
void PutLe32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}

// A member with the given flags and header fields, made by hand.
std::string HandMember(const std::string& data, uint8_t flags, const std::string& name = "inner.txt") {
    // The fixed ten-byte header: two magic bytes, method 8 (deflate), the flags, a four-byte time,
    // then the extra-flags byte and the system byte (3 is Unix). The optional fields must follow
    // in the order of the ifs below, as a reader finds each one by skipping those before it.
    std::string m = {'\x1f', '\x8b', 8, char(flags)};
    PutLe32(m, 1331000000);
    m += '\0';
    m += '\3';
    if (flags & 0x04) {
        // One subfield: the id AB, a two-byte length of 3 and the data xyz, 7 bytes in total,
        // which is the length written ahead of it. The zero bytes are added one at a time because
        // a C string literal would end at them.
        std::string extra = "AB\x03";
        extra += '\0';
        extra += "xyz";
        m += char(extra.size());
        m += '\0';
        m += extra;
    }
    if (flags & 0x08) m += name + '\0';
    if (flags & 0x10) m += std::string("a comment") + '\0';
    // A fixed pair of bytes, not computed from the header, so a member with this flag extracts if
    // the reader passes over the field without comparing it.
    if (flags & 0x02) m += "\x12\x34";
    m += RawDeflate(data);
    // The trailer describes the uncompressed data: its CRC-32, then its length. The damage tests
    // below count back from the end of these eight bytes.
    PutLe32(m, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
    PutLe32(m, uint32_t(data.size()));
    return m;
}

}  // namespace

TEST(GzipReader, ListsAndExtractsWhatGzipWrote) {
    ORV_NEED_TOOL("/usr/bin/gzip");
    ScratchDir dir;
    std::string data = SampleBytes(300000, 1);
    WriteFile(dir / "report.txt", data);
    ::chmod((dir / "report.txt").c_str(), 0640);
    // Time and mode are set before gzip runs, since gzip stores the time in the header and gives
    // the .gz file the mode and time of its input. The checks after extraction look for both on
    // the output.
    struct timespec ts[2] = {{1331000000, 0}, {1331000000, 0}};
    ::utimensat(AT_FDCWD, (dir / "report.txt").c_str(), ts, 0);
    RunTool({"/usr/bin/gzip", "-9", "report.txt"}, dir.Path());

    GzipReader reader;
    ZIPINFO e;
    ASSERT_TRUE(reader.GetGzipEntryInfo(dir / "report.txt.gz", e));
    EXPECT_EQ(e.name, "report.txt");
    // Zero here means the name came from the header; the nameless case below expects
    // kAttrNameFromArchive instead.
    EXPECT_EQ(e.attributes, 0u);
    EXPECT_EQ(e.unpackedSize, data.size());
    EXPECT_EQ(e.packedSize, fs::file_size(dir / "report.txt.gz"));
    EXPECT_EQ(e.crc, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
    EXPECT_EQ(e.method, kMethodFromFile);
    EXPECT_EQ(e.dateText, FormatLocalTimeShortYear(1331000000));

    fs::create_directory(dir / "out");
    // Left empty, so the output is named by the archive: the stored report.txt.
    std::string name;
    fs::path written;
    ASSERT_TRUE(reader.ExtractGzipFile(dir / "report.txt.gz", name, dir / "out", &written)) << reader.LastError();
    EXPECT_EQ(written, dir / "out" / "report.txt");
    EXPECT_EQ(ReadFile(written), data);
    EXPECT_EQ(MtimeOf(written), 1331000000);
    EXPECT_EQ(ModeOf(written), 0640 & ~CurrentUmask());
}

TEST(GzipReader, NamelessMemberTakesTheArchiveName) {
    ORV_NEED_TOOL("/usr/bin/gzip");
    ScratchDir dir;
    WriteFile(dir / "backup.tar", SampleBytes(5000, 2));
    // -n keeps the name out of the header, so the listing has just the file name backup.tgz to go
    // by. It drops the extension and puts no .tar in its place.
    RunTool({"/usr/bin/gzip", "-n", "backup.tar"}, dir.Path());
    fs::rename(dir / "backup.tar.gz", dir / "backup.tgz");
    GzipReader reader;
    ZIPINFO e;
    ASSERT_TRUE(reader.GetGzipEntryInfo(dir / "backup.tgz", e));
    EXPECT_EQ(e.name, "backup");
    EXPECT_EQ(e.attributes, kAttrNameFromArchive);
}

TEST(GzipReader, EveryMemberOfAMultiMemberFileIsDecoded) {
    ORV_NEED_TOOL("/usr/bin/gzip");
    ScratchDir dir;
    std::string a = SampleBytes(70000, 3), b = SampleBytes(123, 4);
    WriteFile(dir / "a", a);
    WriteFile(dir / "b", b);
    // Gzip members placed end to end form one valid gzip file, which decodes to the contents
    // joined: here 70000 + 123 bytes. A reader stopping at the first trailer would lose b.
    std::string joined =
        Capture({"/usr/bin/gzip", "-c", (dir / "a").string()}) + Capture({"/usr/bin/gzip", "-c", (dir / "b").string()});
    WriteFile(dir / "joined.gz", joined);
    GzipReader reader;
    std::string name = "joined";
    fs::path written;
    fs::create_directory(dir / "out");
    ASSERT_TRUE(reader.ExtractGzipFile(dir / "joined.gz", name, dir / "out", &written)) << reader.LastError();
    EXPECT_EQ(ReadFile(written), a + b);
}

TEST(GzipReader, BgzipBlocksListTheirWholeSizeAndExtract) {
    ORV_NEED_TOOL("/usr/bin/bgzip");
    ScratchDir dir;
    std::string data = SampleBytes(400000, 5);  // several 64 KB blocks
    WriteFile(dir / "data.bin", data);
    RunTool({"/usr/bin/bgzip", "data.bin"}, dir.Path());
    GzipReader reader;
    ZIPINFO e;
    ASSERT_TRUE(reader.GetGzipEntryInfo(dir / "data.bin.gz", e));
    // Each block is a gzip member with its own size, and bgzip ends the file with an empty one.
    // The last trailer therefore says 0, and the 400000 has to come from adding up the blocks.
    EXPECT_EQ(e.unpackedSize, data.size());
    std::string name;
    fs::path written;
    fs::create_directory(dir / "out");
    ASSERT_TRUE(reader.ExtractGzipFile(dir / "data.bin.gz", name, dir / "out", &written)) << reader.LastError();
    EXPECT_EQ(ReadFile(written), data);
}

TEST(GzipReader, HeaderFlagsAreReadAsRfc1952Says) {
    ScratchDir dir;
    std::string data = SampleBytes(1000, 6);
    // listedName is null where the header must be refused, and the name check is then skipped.
    struct Case {
        uint8_t flags;
        bool extracts;
        const char* listedName;
    };
    // Each flag set is a sum of bits, such as 0x0C = 0x08 + 0x04. The rows with 0x08 and another
    // accepted flag still store inner.txt, yet the listing is expected to show h, from h.gz.
    const Case cases[] = {
        {0x08, true, "inner.txt"},  // FNAME only: the stored name is listed
        {0x0C, true, "h"},          // FEXTRA too: the archive's bare name
        {0x18, true, "h"},          // FCOMMENT
        {0x0A, true, "h"},          // FHCRC: valid, its two bytes skipped
        {0x20, false, nullptr},     // encrypted
        {0x48, false, nullptr},     // reserved bit
    };
    for (const Case& c : cases) {
        WriteFile(dir / "h.gz", HandMember(data, c.flags));
        GzipReader reader;
        ZIPINFO e;
        bool listed = reader.GetGzipEntryInfo(dir / "h.gz", e);
        EXPECT_EQ(listed, c.extracts) << int(c.flags);
        if (c.listedName) EXPECT_EQ(e.name, c.listedName) << int(c.flags);
        // A fresh folder for each case, so a file from the case before can't pass for this one's
        // output.
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        std::string name;
        fs::path written;
        EXPECT_EQ(reader.ExtractGzipFile(dir / "h.gz", name, dir / "out", &written), c.extracts) << int(c.flags);
        if (c.extracts) EXPECT_EQ(ReadFile(written), data) << int(c.flags);
    }
}

TEST(GzipReader, DamagedFilesLeaveNothingBehind) {
    ScratchDir dir;
    std::string data = SampleBytes(50000, 7);
    std::string good = HandMember(data, 0x08);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string badCrc = good;
    // The trailer is the last eight bytes, CRC first, so six from the end lies inside the CRC. XOR
    // with a nonzero value is sure to change the byte.
    badCrc[badCrc.size() - 6] ^= 0x55;
    std::string badSize = good;
    // Two from the end is the third byte of the size, so the flipped bit adds 65536: the trailer
    // claims 115536 bytes for 50000, while the data and CRC still agree.
    badSize[badSize.size() - 2] ^= 0x01;
    // The unknown-method bytes are given with a length because they contain zeros, at which a
    // string built from the bare literal would end.
    const Case cases[] = {
        {"trailer CRC", badCrc},
        {"trailer size", badSize},
        {"truncated", good.substr(0, good.size() / 2)},
        {"no trailer", good.substr(0, good.size() - 8)},
        {"empty file", ""},
        {"unknown method", std::string("\x1f\x8b\x05\x08\0\0\0\0\0\3inner.txt\0xx", 23)},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "bad.gz", c.bytes);
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        // An older file under the name stored in the damaged members. It must survive the failure
        // unchanged, and the count of one entry below shows that no partial output stays beside
        // it.
        WriteFile(dir / "out" / "inner.txt", "kept");
        GzipReader reader;
        std::string name;
        EXPECT_FALSE(reader.ExtractGzipFile(dir / "bad.gz", name, dir / "out")) << c.what;
        EXPECT_EQ(ReadFile(dir / "out" / "inner.txt"), "kept") << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1) << c.what;
    }
}

TEST(GzipReader, OutputNamesAndModesAreSafe) {
    ScratchDir dir;
    std::string data = "payload";
    fs::create_directory(dir / "out");
    // A stored name with folder steps is cut to its file-name part.
    WriteFile(dir / "evil.gz", HandMember(data, 0x08, "../../escaped"));
    GzipReader reader;
    std::string name;
    fs::path written;
    ASSERT_TRUE(reader.ExtractGzipFile(dir / "evil.gz", name, dir / "out", &written));
    EXPECT_EQ(written, dir / "out" / "escaped");
    EXPECT_FALSE(fs::exists(dir / "escaped"));

    // setuid and setgid bits of the input are not carried over.
    WriteFile(dir / "suid.gz", HandMember(data, 0x08, "suid"));
    ::chmod((dir / "suid.gz").c_str(), 06755);
    ASSERT_TRUE(reader.ExtractGzipFile(dir / "suid.gz", name, dir / "out", &written));
    // The mask 07000 covers the setuid, setgid and sticky bits; the input was given 06755, which
    // has the first two.
    EXPECT_EQ(ModeOf(written) & 07000, 0u);

    // An existing symlink of the output name is not written through.
    WriteFile(dir / "victim", "untouched");
    fs::create_symlink(dir / "victim", dir / "out" / "link");
    WriteFile(dir / "link.gz", HandMember(data, 0x08, "link"));
    EXPECT_FALSE(reader.ExtractGzipFile(dir / "link.gz", name, dir / "out"));
    EXPECT_EQ(ReadFile(dir / "victim"), "untouched");

    // The input is never its own output.
    WriteFile(dir / "out" / "self", HandMember(data, 0x08, "self"));
    // The input lies in the output folder and stores its own file name, so input and output are
    // the same path. Extraction must fail before the input is replaced.
    EXPECT_FALSE(reader.ExtractGzipFile(dir / "out" / "self", name, dir / "out"));
    EXPECT_EQ(ReadFile(dir / "out" / "self"), HandMember(data, 0x08, "self"));
}

TEST(GzipReader, ExtractionLimitsStopABomb) {
    ScratchDir dir;
    // 20 MiB of zeros deflate to roughly 20 KB, about a thousand to one. That is far over both the
    // 1 MiB entry limit and the ratio of 100 used below.
    std::string zeros(20 << 20, '\0');
    WriteFile(dir / "bomb.gz", HandMember(zeros, 0x08, "bomb"));
    fs::create_directory(dir / "out");
    ExtractLimits limits;
    limits.maxEntryBytes = 1 << 20;
    GzipReader reader(limits);
    std::string name;
    EXPECT_FALSE(reader.ExtractGzipFile(dir / "bomb.gz", name, dir / "out"));
    // Comparing the text shows that the limit stopped the extraction, not some other error in the
    // file.
    EXPECT_EQ(reader.LastError(), LimitExceededText());
    EXPECT_TRUE(fs::is_empty(dir / "out"));

    // The entry size limit keeps its default here, so this run is aimed at the ratio.
    ExtractLimits ratio;
    ratio.ratioFloor = 1 << 20;
    ratio.maxRatio = 100;
    GzipReader ratioReader(ratio);
    EXPECT_FALSE(ratioReader.ExtractGzipFile(dir / "bomb.gz", name, dir / "out"));
}

TEST(GzipReader, SizesAsTheFilesHoldThem) {
    ORV_NEED_TOOL("/usr/bin/gzip");
    ORV_NEED_TOOL("/usr/bin/compress");
    ScratchDir dir;
    std::string data = SampleBytes(200000, 3);
    WriteFile(dir / "a.txt", data);
    WriteFile(dir / "b.txt", data);
    RunTool({"/usr/bin/compress", "-f", "a.txt"}, dir.Path());
    RunTool({"/usr/bin/gzip", "-n", "b.txt"}, dir.Path());
    std::string gz = ReadFile(dir / "b.txt.gz");
    WriteFile(dir / "zeros.gz", gz + std::string(1024, '\0'));  // tape padding
    // Read low byte first, these four bytes are 0x7FFFFFFF, a believable size of 2147483647. In
    // zeros.gz the same place reads as 0.
    WriteFile(dir / "noise.gz", gz + "\xff\xff\xff\x7f");       // read as the size by a tail reader

    struct Case {
        const char* file;
        bool measured;  // small enough to be decoded for its size
        uint64_t size;  // listed size
        bool note;      // bytes after the last member
    };
    // Without measuring, b.txt.gz can still give the size in its trailer. The .Z format stores no
    // size, and in the padded files the last four bytes are not the trailer, so those rows expect
    // kUnknownSize. The note also appears just in the measured rows, as finding the extra bytes
    // takes decoding to the end of the member.
    const Case cases[] = {
        {"a.txt.Z", true, data.size(), false},  // the real size, not the compressed one
        {"a.txt.Z", false, kUnknownSize, false}, {"b.txt.gz", false, data.size(), false},
        {"zeros.gz", true, data.size(), true},   {"zeros.gz", false, kUnknownSize, false},
        {"noise.gz", true, data.size(), true},   {"noise.gz", false, kUnknownSize, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.measured ? " measured" : " stated"));
        // A new reader for each row, so a limit set to 0 or a note left by one row doesn't reach
        // the next.
        GzipReader reader;
        if (!c.measured) reader.SetMeasuredSizeLimit(0);
        ZIPINFO e;
        ASSERT_TRUE(reader.GetGzipEntryInfo(dir / c.file, e)) << reader.LastError();
        EXPECT_EQ(e.unpackedSize, c.size);
        EXPECT_EQ(e.packedSize, fs::file_size(dir / c.file));
        EXPECT_EQ(!reader.LastNote().empty(), c.note) << reader.LastNote();
        // Extraction streams whatever the listing said, and ignores what follows the member.
        std::string name;
        fs::path written;
        // The suffix keeps the measured and unmeasured rows of one file in separate folders, so
        // each extraction starts with an empty one.
        fs::path out = dir / "out" / (std::string(c.file) + (c.measured ? "1" : "2"));
        fs::create_directories(out);
        ASSERT_TRUE(reader.ExtractGzipFile(dir / c.file, name, out, &written)) << reader.LastError();
        EXPECT_EQ(ReadFile(written), data);
    }
}
