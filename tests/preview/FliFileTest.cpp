// FLI and FLC animations from tools/make-flic.py (every chunk kind) decoded frame by frame and
// compared with ffmpeg's decoding; seeks back and forward; damaged files end at the damage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "imaging/formats/FliFile.h"
#include "tests/support/TestSupport.h"

using orv::test::ScratchDir;

namespace {

// The command goes through the shell, so callers put paths in single quotes. Both output streams
// are discarded, and only exit status 0 counts as success.
bool RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<uint8_t> Bytes(const std::filesystem::path& p) {
    const std::string s = orv::test::ReadFile(p);
    return {s.begin(), s.end()};
}

// Writes a file with the generator; its bytes.
std::vector<uint8_t> Generate(const ScratchDir& dir, const std::string& name, const std::string& args = {}) {
    // EXPECT and not ASSERT, because ASSERT can only return from a void function. args is appended
    // unquoted so that one string can carry several options.
    const auto file = dir / name;
    EXPECT_TRUE(RunQuiet("/usr/bin/python3 '" + (orv::test::SourceDir() / "tools/make-flic.py").string() + "' '" +
                         file.string() + "' " + args));
    return Bytes(file);
}

// Overwrites two bytes in place, low byte first; the buffer must already reach past at + 1.
void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

}  // namespace

TEST(FliFile, FramesEqualFfmpegsFrameByFrame) {
    if (!orv::test::HaveTool("/usr/bin/ffmpeg")) ORV_SKIP_MISSING() << "ffmpeg missing";
    ScratchDir dir;
    // Widths of 34 (odd column skips, word runs) and 40 and 300 (a copied frame as well).
    for (const std::string name : {"boxes.flc", "boxes.fli", "wide.flc", "wide.fli"}) {
        const std::vector<uint8_t> bytes =
            Generate(dir, name, name.starts_with("wide") ? "--width 300 --height 40 --frames 20" : "");
        const auto raw = dir / (name + ".rgb");
        // passthrough makes ffmpeg write one picture per decoded frame. Repeated or dropped
        // pictures would shift the index used below. rgb24 has the same three bytes a pixel as
        // Rgb().
        ASSERT_TRUE(RunQuiet("/usr/bin/ffmpeg -v error -i '" + (dir / name).string() +
                             "' -f rawvideo -pix_fmt rgb24 -fps_mode passthrough -y '" + raw.string() + "'"))
            << name;
        const std::string reference = orv::test::ReadFile(raw);
        std::optional<img::FliDecoder> d = img::FliDecoder::Open(bytes);
        ASSERT_TRUE(d) << name;
        // For the wide files this is 300 x 40 x 3 = 36,000 bytes.
        const size_t frameBytes = size_t(d->Header().width) * size_t(d->Header().height) * 3;
        // This must stop the test on a mismatch: the loops below read the reference at i *
        // frameBytes and rely on its holding that many frames.
        ASSERT_EQ(reference.size() / frameBytes, size_t(d->Header().frames)) << name;
        for (int i = 0; i < d->Header().frames; ++i) {
            ASSERT_TRUE(d->Next()) << name << " frame " << i;
            const std::vector<uint8_t> rgb = d->Rgb();
            EXPECT_EQ(0, std::memcmp(rgb.data(), reference.data() + size_t(i) * frameBytes, frameBytes))
                << name << " frame " << i;
        }
        // After the header's last frame Next reports the end and does not start over.
        EXPECT_FALSE(d->Next()) << name;
        // Back and forward: the same pictures.
        for (int to : {7, 2, 9, 0}) {
            // The first seek follows a Next that failed, so the end must not be a state the
            // decoder is stuck in. Frames store changes to the picture before them, so going back
            // from 7 to 2 needs that picture rebuilt, while 2 to 9 can run forward.
            ASSERT_TRUE(d->SeekTo(to)) << name << " seek " << to;
            EXPECT_EQ(d->Index(), to);
            EXPECT_EQ(0, std::memcmp(d->Rgb().data(), reference.data() + size_t(to) * frameBytes, frameBytes))
                << name << " seek " << to;
        }
    }
}

TEST(FliFile, SpeedAndDamagedFiles) {
    ScratchDir dir;
    const std::vector<uint8_t> good = Generate(dir, "a.flc");
    // A speed of 7 in an FLI means 7/70 s, which is the 100 ms expected below.
    const std::vector<uint8_t> fli = Generate(dir, "a.fli", "--speed 7");
    ASSERT_TRUE(img::ReadFliHeader(good));
    EXPECT_EQ(img::ReadFliHeader(good)->delayMs, 70);  // FLC: milliseconds
    EXPECT_EQ(img::ReadFliHeader(fli)->delayMs, 100);  // FLI: 1/70 s
    std::vector<uint8_t> fast = good;
    // Bytes 16 and 17 hold the low half of the speed. With them zeroed the delay comes out as 10
    // ms and not 0.
    fast[16] = 0, fast[17] = 0;
    EXPECT_EQ(img::ReadFliHeader(fast)->delayMs, 10);  // never a busy loop

    // An FLC header keeps the offset of its first frame at byte 80. The low 16 bits are enough
    // here, as the frame sits near the start of the file.
    const size_t firstFrame = good[80] | good[81] << 8;
    // framesDecoded is the number of Next calls that succeed; -1 stands for some frames but not
    // the full 12.
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;
        int framesDecoded;
    };
    std::vector<Row> rows;
    // Copies the good file, lets change damage the copy and queues it, so each row carries its own
    // damage only.
    auto with = [&](const char* name, auto change, bool opens, int decoded) {
        std::vector<uint8_t> b = good;
        change(b);
        rows.push_back({name, std::move(b), opens, decoded});
    };
    with(
        "frame count 0", [](auto& b) { PutLe16(b, 6, 0); }, false, 0);
    with(
        "width 65535 beyond the data", [](auto& b) { PutLe16(b, 8, 65535); }, true, 0);
    // The count is believed on opening, but Next runs out of data after the 12 frames present.
    with(
        "frame count 65535 stops at the data's end", [](auto& b) { PutLe16(b, 6, 65535); }, true, 12);
    with(
        "frame chunk size 0", [&](auto& b) { b[firstFrame] = b[firstFrame + 1] = 0; }, true, 0);
    // Sets the top byte of the little-endian chunk size, which claims more than 2 billion bytes.
    with(
        "frame chunk past the end", [&](auto& b) { b[firstFrame + 3] = 0x7F; }, true, 0);
    with(
        "cut in the middle", [](auto& b) { b.resize(b.size() / 2); }, true, -1);
    with(
        "not an animation", [](auto& b) { b[4] = 0; }, false, 0);
    for (const Row& r : rows) {
        std::optional<img::FliDecoder> d = img::FliDecoder::Open(r.bytes);
        ASSERT_EQ(d.has_value(), r.opens) << r.name;
        if (!d) continue;
        // Counts until Next refuses. Frames before the damage must still come out, and the loop
        // must end even where the header claims 65535 frames.
        int n = 0;
        while (d->Next()) ++n;
        if (r.framesDecoded >= 0)
            EXPECT_EQ(n, r.framesDecoded) << r.name;
        else
            EXPECT_TRUE(n > 0 && n < 12) << r.name << ": " << n;
    }
}
