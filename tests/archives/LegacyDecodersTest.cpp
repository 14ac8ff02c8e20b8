// compress, pack and LZH files through the gzip reader, with gzip -dc as the reference.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "archives/formats/GzipReader.h"
#include "archives/formats/LegacyDecoders.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

class VectorSink : public InflateOutput {
public:
    bool Write(const uint8_t* d, size_t n) override {
        bytes.append(reinterpret_cast<const char*>(d), n);
        return true;
    }
    std::string bytes;
};

// Decodes a gzip-family file in memory: "" and the output, or the failure.
std::string DecodeLegacyFile(const std::string& file, std::string& out) {
    InputBuffer in(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    VectorSink sink;
    Inflater inflater;
    std::string r = DecodeGzipStream(in, sink, inflater);
    out = sink.bytes;
    return r;
}

// Bits most significant first.
class MsbWriter {
public:
    void Put(uint32_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            acc_ = uint8_t(acc_ << 1 | (v >> i & 1));
            if (++count_ == 8) {
                bytes.push_back(char(acc_));
                count_ = 0;
            }
        }
    }
    std::string Finish() {
        while (count_ != 0) Put(0, 1);
        return bytes;
    }
    std::string bytes;

private:
    uint8_t acc_ = 0;
    unsigned count_ = 0;
};

// One LZH block whose literal/length code is the single symbol `symbol` (no bits per symbol)
// and whose position code is the single distance code 0.
void ConstantBlock(MsbWriter& w, unsigned count, unsigned symbol) {
    w.Put(count, 16);
    w.Put(0, 5);
    w.Put(0, 5);  // code-length code: one symbol
    w.Put(0, 9);
    w.Put(symbol, 9);  // literal/length code: one symbol
    w.Put(0, 4);
    w.Put(0, 4);  // position code: one symbol, distance 0
}

std::string GzipReference(const fs::path& file) {
    int code = -1;
    std::string out = Capture({"/usr/bin/gzip", "-dc", file.string()}, &code);
    return code == 0 ? out : "<gzip failed>";
}

}  // namespace

TEST(LegacyDecoders, CompressFilesOfEveryWidth) {
    ORV_NEED_TOOL("/usr/bin/compress");
    ScratchDir dir;
    std::string data = SampleBytes(300000, 21) + std::string(100000, 'z') + SampleBytes(50000, 22);
    // Widths 10 to 16: this ncompress writes -b9 files that neither it nor gzip can read.
    for (int bits = 10; bits <= 16; ++bits) {
        SCOPED_TRACE(bits);
        fs::path f = dir / ("d" + std::to_string(bits));
        WriteFile(f, data);
        RunTool({"/usr/bin/compress", "-f", "-b", std::to_string(bits), f.string()}, dir.Path());
        std::string file = ReadFile(f.string() + ".Z"), out;
        ASSERT_EQ(DecodeLegacyFile(file, out), "");
        size_t firstDiff = 0;
        while (firstDiff < out.size() && firstDiff < data.size() && out[firstDiff] == data[firstDiff]) ++firstDiff;
        EXPECT_TRUE(out == data) << "sizes " << out.size() << " " << data.size() << " first difference at "
                                 << firstDiff;
    }
    // Through the reader: listed by the archive's name, extracted whole.
    GzipReader reader;
    ZIPINFO e;
    ASSERT_TRUE(reader.GetGzipEntryInfo(dir / "d16.Z", e));
    EXPECT_EQ(e.name, "d16");
    EXPECT_EQ(e.attributes, kAttrNameFromArchive);
    std::string name;
    fs::path written;
    fs::create_directories(dir / "out");
    ASSERT_TRUE(reader.ExtractGzipFile(dir / "d16.Z", name, dir / "out", &written)) << reader.LastError();
    EXPECT_EQ(ReadFile(written), data);
}

TEST(LegacyDecoders, CompressDamage) {
    ORV_NEED_TOOL("/usr/bin/compress");
    ScratchDir dir;
    WriteFile(dir / "d", SampleBytes(20000, 23));
    RunTool({"/usr/bin/compress", "-f", dir.Path().string() + "/d"}, dir.Path());
    std::string good = ReadFile(dir / "d.Z"), out;
    std::string wide = good;
    wide[2] = char(0x91);  // largest width 17
    EXPECT_NE(DecodeLegacyFile(wide, out), "");
    std::string firstCode = good;
    firstCode[3] = char(0xFF);  // first code 0x1FF: above 255
    firstCode[4] = char(firstCode[4] | 0x01);
    EXPECT_NE(DecodeLegacyFile(firstCode, out), "");
    // Random damage never reads or writes outside the decoder's tables (sanitizers watch).
    for (size_t i = 3; i < good.size(); i += 97) {
        std::string bad = good;
        bad[i] = char(~bad[i]);
        DecodeLegacyFile(bad, out);
    }
}

TEST(LegacyDecoders, PackFilesAsGzipReadsThem) {
    ORV_NEED_TOOL("/usr/bin/gzip");
    ScratchDir dir;
    // Codes: 'a' 1, 'b' 01, 'c' 000, end 001 (a full tree, as pack writes).
    auto packFile = [](uint32_t storedLength, const std::string& text) {
        std::string f = "\x1f\x1e";
        for (int s = 24; s >= 0; s -= 8) f.push_back(char(storedLength >> s));
        f += std::string("\x03\x01\x01\x00", 4);  // L = 3; leaf counts per length
        f += "abc";
        MsbWriter w;
        for (char ch : text) {
            if (ch == 'a')
                w.Put(1, 1);
            else if (ch == 'b')
                w.Put(1, 2);
            else
                w.Put(0, 3);
        }
        w.Put(1, 3);  // end of data
        return f + w.Finish();
    };
    std::string text = "abacabcaabbbccca";
    WriteFile(dir / "good.z", packFile(uint32_t(text.size()), text));
    ASSERT_EQ(GzipReference(dir / "good.z"), text);  // the hand-made file is valid
    std::string out;
    EXPECT_EQ(DecodeLegacyFile(ReadFile(dir / "good.z"), out), "");
    EXPECT_EQ(out, text);
    // A stored length that does not match fails although every byte was decoded.
    EXPECT_NE(DecodeLegacyFile(packFile(uint32_t(text.size() + 1), text), out), "");
    // A longest length above 25.
    std::string bad = packFile(uint32_t(text.size()), text);
    bad[6] = 26;
    EXPECT_NE(DecodeLegacyFile(bad, out), "");
}

TEST(LegacyDecoders, LzhFilesAsGzipReadsThem) {
    ORV_NEED_TOOL("/usr/bin/gzip");
    ScratchDir dir;
    MsbWriter w;
    ConstantBlock(w, 1, 'x');   // one literal
    ConstantBlock(w, 40, 509);  // 40 matches of 256 at distance 1: across the 8 KB buffer
    ConstantBlock(w, 2, 'y');
    ConstantBlock(w, 1, 256);  // a match of 3
    w.Put(0, 16);              // a block count of 0 ends the data
    std::string file = "\x1f\xa0" + w.Finish();
    WriteFile(dir / "l.z", file);
    std::string expected = "x" + std::string(40 * 256, 'x') + "yy" + "yyy";
    ASSERT_EQ(GzipReference(dir / "l.z"), expected);
    std::string out;
    EXPECT_EQ(DecodeLegacyFile(file, out), "");
    EXPECT_EQ(out, expected);
    // Damage ends the data early but never fails or overruns.
    for (size_t i = 2; i < file.size(); ++i) {
        std::string bad = file;
        bad[i] = char(bad[i] ^ 0x5A);
        DecodeLegacyFile(bad, out);
    }
}

// The decoder reads its input a buffer at a time: after the data, the input stands just past
// the last byte it used, in memory and across the file reader's refills alike, so whatever
// follows (a trailer) is still there to read.
TEST(LegacyDecoders, LzhDataLeavesTheBytesAfterIt) {
    MsbWriter w;
    std::string expected;
    for (int i = 0; i < 6000; ++i) {  // about 39 KB: more than one refill of a file's buffer
        ConstantBlock(w, 1, 'a' + i % 26);
        expected += char('a' + i % 26);
    }
    w.Put(0, 16);
    const std::string data = w.Finish(), trailer = "TRAILER-after-the-data";
    ScratchDir dir;
    WriteFile(dir / "lzh", data + trailer);
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        const std::string all = data + trailer;
        int fd = fromFile ? ::open((dir / "lzh").c_str(), O_RDONLY | O_CLOEXEC) : -1;
        InputBuffer in =
            fromFile ? InputBuffer(fd)
                     : InputBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(all.data()), all.size()));
        VectorSink sink;
        EXPECT_EQ(DecodeGzipLzh(in, sink), LegacyResult::Ok);
        EXPECT_EQ(sink.bytes, expected);
        EXPECT_EQ(in.Consumed(), data.size());
        std::string rest(trailer.size(), '\0');
        EXPECT_TRUE(in.ReadExact(reinterpret_cast<uint8_t*>(rest.data()), rest.size()));
        EXPECT_EQ(rest, trailer);
        EXPECT_TRUE(in.AtEnd());
        if (fd >= 0) ::close(fd);
    }
}
