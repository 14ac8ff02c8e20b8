// Helpers of the pixel-region and layered-file tests: channels in own buffers, scipy references
// and a writer of small layered picture files for the cases no outside tool writes.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/PixelRegion.h"
#include "tests/imaging/ImagingTestSupport.h"

namespace orv::test {

// A folder of the test's own, removed with the object (it converts to its path).
class RegionsTemp : public std::filesystem::path {
public:
    // The base path is set first, then used to create the folder with any missing parents. An
    // existing folder is accepted; a failure throws.
    explicit RegionsTemp(std::filesystem::path dir) : std::filesystem::path(std::move(dir)) {
        std::filesystem::create_directories(*this);
    }
    // A copy would remove the folder while the first object still uses it. Deleting the copy also
    // leaves the class without a move, so it can be returned only as a fresh temporary.
    RegionsTemp(const RegionsTemp&) = delete;
    RegionsTemp& operator=(const RegionsTemp&) = delete;
    ~RegionsTemp() {
        // With an error code the removal reports a failure here instead of throwing a filesystem
        // error out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(*this, ec);
    }
};

// The process id keeps test programs running side by side apart. Within one process the same name
// gives the same folder, so objects alive together need different names.
inline std::filesystem::path RegionsTempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("orv-regions-" + name + "-" + std::to_string(::getpid()));
}

inline RegionsTemp RegionsTempDir(const std::string& name) { return RegionsTemp(RegionsTempPath(name)); }

// A one-byte channel w x h in its own buffer, rows from the top.
struct TestChannel {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    TestChannel(int width, int height, uint8_t fill = 0) : w(width), h(height), px(size_t(width) * height, fill) {}
    // No bounds check: x must lie in 0 to w - 1 and y in 0 to h - 1.
    uint8_t& at(int x, int y) { return px[size_t(y) * w + x]; }
    // The region points into px, so the channel must outlive it and px must not be reallocated
    // meanwhile.
    img::PixelRegion Region() {
        img::PixelRegion r;
        img::InitBufferRegion(r, px.data(), nullptr, w, h, 1);
        return r;
    }
};

// A smooth, varied channel (sums of waves).
inline TestChannel SmoothChannel(int w, int h, unsigned seed) {
    // The two waves add at most 120 to either side of 127.5, so values stay between 7.5 and 247.5
    // and the cast to a byte can't overflow. The seed only shifts the phases.
    TestChannel c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.at(x, y) = uint8_t(127.5 + 60 * std::sin(x * 0.21 + seed) + 60 * std::cos(y * 0.17 + 2 * seed));
    return c;
}

// A selection of blocks and single pixels, 0 and 255 with some grey.
inline TestChannel BlobChannel(int w, int h, unsigned seed) {
    TestChannel c(w, h);
    // A linear congruential generator in wrapping 32-bit arithmetic: the same seed gives the same
    // channel on every run. The upper 16 bits are used because the low bits of such a generator
    // repeat after short periods.
    uint32_t s = seed * 2654435761u + 1;
    auto next = [&] { return (s = s * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 12; ++i) {
        const int x0 = int(next() % unsigned(w)), y0 = int(next() % unsigned(h));
        const int bw = 1 + int(next() % 9), bh = 1 + int(next() % 7);
        // Blocks 3, 7 and 11 get a drawn value, the other nine 255. Later blocks overwrite earlier
        // ones, and blocks are cut off at the right and bottom edges.
        const uint8_t v = (i % 4 == 3) ? uint8_t(next() % 256) : 255;
        for (int y = y0; y < std::min(h, y0 + bh); ++y)
            for (int x = x0; x < std::min(w, x0 + bw); ++x) c.at(x, y) = v;
    }
    return c;
}

// Several scipy-reference.py jobs in one run of Python (its start is the slow part).
class ScipyBatch {
public:
    // Returns the index of the job's result.
    size_t Add(const std::string& op, int w, int h, const std::vector<uint8_t>& in,
               const std::vector<std::string>& args) {
        // Only writes the input file and extends the command line; nothing is computed until Run.
        // Call Add for all jobs, then Run once, then Result with the returned indices.
        const size_t i = count_++;
        const auto src = dir_ / ("in" + std::to_string(i)), dst = dir_ / ("out" + std::to_string(i));
        // The temporary stream is closed at the end of this statement, so the input is written out
        // before Python starts.
        std::ofstream(src, std::ios::binary)
            .write(reinterpret_cast<const char*>(in.data()), std::streamsize(in.size()));
        // Separates jobs on the shared command line, so the first one has no separator before it.
        if (i) argv_.push_back("--");
        argv_.insert(argv_.end(), {op, std::to_string(w), std::to_string(h), src.string(), dst.string()});
        argv_.insert(argv_.end(), args.begin(), args.end());
        return i;
    }
    bool Run() { return orv::test::Run(argv_).has_value(); }
    // Valid after Run. An output file that is absent reads as an empty vector, which no comparison
    // with a non-empty channel accepts.
    std::vector<uint8_t> Result(size_t i) const {
        std::ifstream f(dir_ / ("out" + std::to_string(i)), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

private:
    RegionsTemp dir_ = RegionsTempDir("scipy-batch");
    // ORV_REGIONS_DIR must be a string literal, as it is joined to the file name at compile time.
    std::vector<std::string> argv_ = {"/usr/bin/python3", ORV_REGIONS_DIR "/scipy-reference.py"};
    size_t count_ = 0;
};

// Largest difference of two byte runs of the same length (256 when the lengths differ).
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // 256 exceeds any possible difference of two bytes, so unequal lengths fail every tolerance a
    // test can set.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Small layered picture files written by hand, for the layouts no tool writes.
class PsdWriter {
public:
    struct Channel {
        int16_t id = 0;
        std::vector<uint8_t> data;  // compression field and the channel's bytes
        // From 0 up, this is written as the channel's length in place of the real one, while the
        // data stays as it is. A file can thus declare a wrong length.
        int64_t lengthOverride = -1;
    };
    struct Layer {
        // bottom and right are exclusive: a layer at top 2 with height 3 has bottom 5.
        int32_t top = 0, left = 0, bottom = 0, right = 0;
        std::vector<Channel> channels;
        // Written without a length, so it must have exactly four characters or every later field
        // shifts.
        std::string key = "norm";
        uint8_t opacity = 255, flags = 0;
        bool mask = false;
        int32_t maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
        std::string name = "layer";
        int64_t extraOverride = -1;
    };
    uint16_t channels = 3, depth = 8, mode = 3;
    uint32_t rows = 4, columns = 4;
    int16_t layerCount = 0;  // 0: the number of layers
    // Decides the count field: true writes layers.size(), false writes layerCount as given, 0 and
    // negative values included. False also forces a layer section when there are no layers.
    bool countFromLayers = true;
    std::vector<Layer> layers;
    std::vector<uint8_t> colourData;
    std::vector<uint8_t> composite;  // after the compression field (raw planes by default)
    uint16_t compression = 0;
    int64_t layerSectionOverride = -1;

    static Channel Raw(int16_t id, const std::vector<uint8_t>& bytes) {
        Channel c{id, {0, 0}};
        c.data.insert(c.data.end(), bytes.begin(), bytes.end());
        return c;
    }
    // Each row packed alone: literal runs of at most 128 bytes.
    static Channel Packed(int16_t id, const std::vector<uint8_t>& bytes, int width, int height) {
        std::vector<std::vector<uint8_t>> rows;
        for (int y = 0; y < height; ++y) {
            std::vector<uint8_t> row;
            // Each run is a byte n - 1 followed by n bytes. A row of 200 becomes 127 with 128
            // bytes and 71 with 72 bytes, 202 bytes in all.
            for (int x = 0; x < width; x += 128) {
                const int n = std::min(128, width - x);
                row.push_back(uint8_t(n - 1));
                row.insert(row.end(), bytes.begin() + y * width + x, bytes.begin() + y * width + x + n);
            }
            rows.push_back(row);
        }
        return PackedRows(id, rows);
    }
    // Writes compression 1, then the 16-bit lengths of all rows, then the rows. The rows go in
    // unchecked, so a caller can pass ones that don't unpack to the layer's width.
    static Channel PackedRows(int16_t id, const std::vector<std::vector<uint8_t>>& rows) {
        Channel c{id, {0, 1}};
        for (const auto& r : rows) Put16(c.data, uint16_t(r.size()));
        for (const auto& r : rows) c.data.insert(c.data.end(), r.begin(), r.end());
        return c;
    }
    static Layer Solid(int top, int left, int h, int w, uint8_t r, uint8_t g, uint8_t b, int alpha = -1) {
        Layer l;
        l.top = top, l.left = left, l.bottom = top + h, l.right = left + w;
        const size_t n = size_t(w) * h;
        // A negative alpha leaves the transparency channel, id -1, out altogether; 0 to 255 fills
        // one.
        if (alpha >= 0) l.channels.push_back(Raw(-1, std::vector<uint8_t>(n, uint8_t(alpha))));
        l.channels.push_back(Raw(0, std::vector<uint8_t>(n, r)));
        l.channels.push_back(Raw(1, std::vector<uint8_t>(n, g)));
        l.channels.push_back(Raw(2, std::vector<uint8_t>(n, b)));
        return l;
    }

    // Length fields precede what they measure, so the layer records and the section are built in
    // buffers of their own and appended once their size is known.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
        Put16(out, channels);
        Put32(out, rows);
        Put32(out, columns);
        Put16(out, depth);
        Put16(out, mode);
        Put32(out, uint32_t(colourData.size()));
        out.insert(out.end(), colourData.begin(), colourData.end());
        Put32(out, 0);  // no image resources
        std::vector<uint8_t> info;
        Put16(info, uint16_t(countFromLayers ? int16_t(layers.size()) : layerCount));
        for (const Layer& l : layers) {
            Put32(info, uint32_t(l.top)), Put32(info, uint32_t(l.left));
            Put32(info, uint32_t(l.bottom)), Put32(info, uint32_t(l.right));
            Put16(info, uint16_t(l.channels.size()));
            for (const Channel& c : l.channels) {
                Put16(info, uint16_t(c.id));
                // The real length counts the two bytes of the compression field, because data
                // starts with them.
                Put32(info, uint32_t(c.lengthOverride >= 0 ? c.lengthOverride : int64_t(c.data.size())));
            }
            info.insert(info.end(), {'8', 'B', 'I', 'M'});
            info.insert(info.end(), l.key.begin(), l.key.end());
            info.insert(info.end(), {l.opacity, 0, l.flags, 0});
            std::vector<uint8_t> extra;
            if (l.mask) {
                // 20 bytes follow: four 32-bit edges and the four zero bytes at the end.
                Put32(extra, 20);
                Put32(extra, uint32_t(l.maskTop)), Put32(extra, uint32_t(l.maskLeft));
                Put32(extra, uint32_t(l.maskBottom)), Put32(extra, uint32_t(l.maskRight));
                extra.insert(extra.end(), {0, 0, 0, 0});
            } else {
                Put32(extra, 0);
            }
            Put32(extra, 0);  // blending ranges
            std::string name = l.name;
            // Pads the name so that its length byte and text fill a multiple of four. "layer"
            // grows to 7 characters, 8 with the length byte, which itself still says 5.
            name.resize(((name.size() + 1 + 3) & ~size_t(3)) - 1, '\0');
            extra.push_back(uint8_t(l.name.size()));
            extra.insert(extra.end(), name.begin(), name.end());
            Put32(info, uint32_t(l.extraOverride >= 0 ? l.extraOverride : int64_t(extra.size())));
            info.insert(info.end(), extra.begin(), extra.end());
        }
        // Channel data follows all records, in the same layer and channel order. The records hold
        // lengths but no offsets, so the order is what ties the two together.
        for (const Layer& l : layers)
            for (const Channel& c : l.channels) info.insert(info.end(), c.data.begin(), c.data.end());
        std::vector<uint8_t> section;
        if (!layers.empty() || !countFromLayers) {
            Put32(section, uint32_t(info.size()));
            section.insert(section.end(), info.begin(), info.end());
            Put32(section, 0);  // global mask info
        }
        // An override changes only this field; the section still follows in full.
        Put32(out, uint32_t(layerSectionOverride >= 0 ? layerSectionOverride : int64_t(section.size())));
        out.insert(out.end(), section.begin(), section.end());
        Put16(out, compression);
        // Without composite data the planes are zeros: by default 4 * 4 * 3 * 1 = 48 bytes.
        if (composite.empty())
            out.resize(out.size() + size_t(rows) * columns * channels * (depth / 8), 0);
        else
            out.insert(out.end(), composite.begin(), composite.end());
        return out;
    }

    static void Put16(std::vector<uint8_t>& v, uint16_t x) { v.insert(v.end(), {uint8_t(x >> 8), uint8_t(x)}); }
    // Most significant byte first. Negative coordinates arrive cast to unsigned, so -1 is written
    // as four bytes of 255.
    static void Put32(std::vector<uint8_t>& v, uint32_t x) {
        v.insert(v.end(), {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)});
    }
};

}  // namespace orv::test
