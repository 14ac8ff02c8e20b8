// JPEG 2000 components sampled and deep unlike the picture: codestreams made here by OpenJPEG's
// encoder with each component's own sampling (dx, dy) and precision, losslessly, and two files
// of the shared fixtures whose first component holds one sample a row or four in all at 24-25
// bits beside a full-size opacity component. The picture shows the samples the codestream holds:
// each component brought to the picture grid by its own sampling, scaled to 8 bits.
#include <openjpeg.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

using img::DecodeResult;

struct Component {
    uint32_t dx = 1, dy = 1, prec = 8;
    bool sgnd = false;
};

// A sample of component c at its own column and row: spread over the precision's range, so that
// the top bits (the ones kept at 8 bits) vary.
int32_t SampleOf(size_t c, const Component& k, uint32_t x, uint32_t y) {
    const uint64_t range = uint64_t(1) << k.prec;
    const uint64_t v = (uint64_t(x) * 37 + uint64_t(y) * 91 + c * 53) % 256 * range / 256 + (x + y) % 2;
    return int32_t(int64_t(v % range) - (k.sgnd ? int64_t(range / 2) : 0));
}

// A w x h picture of the components as a lossless codestream (the reversible wavelet, no colour
// transform), by OpenJPEG's encoder; empty when the encoder refused it.
using Sampler = std::function<int32_t(size_t c, uint32_t x, uint32_t y)>;
std::string Encode(const std::filesystem::path& file, uint32_t w, uint32_t h, const std::vector<Component>& comps,
                   Sampler sample = {}) {
    if (!sample) sample = [&comps](size_t c, uint32_t x, uint32_t y) { return SampleOf(c, comps[c], x, y); };
    std::vector<opj_image_cmptparm_t> parms(comps.size());
    for (size_t c = 0; c < comps.size(); ++c) {
        parms[c] = {};
        parms[c].dx = comps[c].dx, parms[c].dy = comps[c].dy;
        parms[c].w = (w + comps[c].dx - 1) / comps[c].dx, parms[c].h = (h + comps[c].dy - 1) / comps[c].dy;
        parms[c].prec = comps[c].prec, parms[c].sgnd = comps[c].sgnd;
    }
    opj_image_t* image =
        opj_image_create(OPJ_UINT32(comps.size()), parms.data(), comps.size() >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!image) return {};
    image->x0 = image->y0 = 0, image->x1 = w, image->y1 = h;
    for (size_t c = 0; c < comps.size(); ++c)
        for (uint32_t y = 0; y < parms[c].h; ++y)
            for (uint32_t x = 0; x < parms[c].w; ++x) image->comps[c].data[y * parms[c].w + x] = sample(c, x, y);
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1, p.tcp_rates[0] = 0, p.cp_disto_alloc = 1;
    p.numresolution = 1;  // (the smallest component has a sample or two a side)
    p.tcp_mct = 0, p.irreversible = 0;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_stream_t* stream = nullptr;
    bool ok = codec && opj_setup_encoder(codec, &p, image);
    if (ok) ok = (stream = opj_stream_create_default_file_stream(file.c_str(), OPJ_FALSE)) != nullptr;
    ok = ok && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? ReadFile(file) : std::string();
}

// A sample scaled from its precision to 8 bits, as an unsigned value.
uint8_t To8(int64_t v, const Component& k) {
    if (k.sgnd) v += int64_t(1) << (k.prec - 1);
    if (k.prec > 8) return uint8_t(v >> (k.prec - 8));
    return uint8_t(v * 255 / ((int64_t(1) << k.prec) - 1));
}

// Component c's sample that covers picture pixel (x, y), at 8 bits.
uint8_t OnGrid(const std::vector<Component>& comps, size_t c, uint32_t x, uint32_t y) {
    return To8(SampleOf(c, comps[c], x / comps[c].dx, y / comps[c].dy), comps[c]);
}

TEST(Jpeg2000Components, EachComponentOnThePictureGridByItsOwnSampling) {
    ScratchDir dir;
    constexpr uint32_t w = 37, h = 23;
    struct Row {
        const char* name;
        std::vector<Component> comps;
        bool opacity;  // the last component is the picture's opacity
    };
    const std::vector<Row> rows = {
        {"grey at 1 bit", {{1, 1, 1}}, false},
        {"grey at 12 bits sampled 2 x 3", {{2, 3, 12}}, false},
        {"grey sampled 40 x 1 at 24 bits, opacity at 8 bits", {{40, 1, 24}, {1, 1, 8}}, true},
        {"grey sampled 24 x 24 at 16 bits, opacity at 4 bits", {{24, 24, 16}, {1, 1, 4}}, true},
        {"grey signed at 10 bits, opacity sampled 3 x 2", {{1, 1, 10, true}, {3, 2, 8}}, true},
        {"colour with red sampled 4 x 1 at 5 bits", {{4, 1, 5}, {1, 1, 8}, {1, 2, 16}}, false},
        {"colour and opacity, each its own", {{2, 2, 8}, {1, 3, 12}, {5, 1, 3}, {1, 1, 20}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = Encode(dir / "t.j2k", w, h, row.comps);
        ASSERT_FALSE(bytes.empty());
        img::CDibImage image;
        ASSERT_TRUE(image.LoadFile(dir / "t.j2k", img::kTypeJpeg2000, true));
        EXPECT_EQ(image.lastLoadResult, DecodeResult::Ok);
        ASSERT_EQ(image.GetWidth(), int(w));
        ASSERT_EQ(image.GetHeight(), int(h));
        const size_t colours = row.comps.size() - (row.opacity ? 1 : 0);
        std::string rgb, mask;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                for (size_t c = 0; c < 3; ++c) rgb += char(OnGrid(row.comps, colours == 3 ? c : 0, x, y));
                mask += char(row.opacity ? OnGrid(row.comps, row.comps.size() - 1, x, y) : 255);
            }
        EXPECT_TRUE(SameRgb(PictureRgb(image), rgb));
        EXPECT_EQ(PictureMask(image), mask);
    }
}

// Luma at full size and neutral chroma (128) sampled 2 x 2: a codestream that names no colour
// space with its chroma subsampled holds luma and chroma, so its picture is the luma's greys (as
// red, green and blue its green and blue would be a flat 128).
TEST(Jpeg2000Components, SubsampledChromaIsTurnedToColours) {
    ScratchDir dir;
    const std::vector<Component> comps = {{1, 1, 8}, {2, 2, 8}, {2, 2, 8}};
    const auto sample = [](size_t c, uint32_t x, uint32_t y) { return c == 0 ? int32_t(x * 15 + y * 3) : 128; };
    ASSERT_FALSE(Encode(dir / "t.j2k", 16, 8, comps, sample).empty());
    img::CDibImage image;
    ASSERT_TRUE(image.LoadFile(dir / "t.j2k", img::kTypeJpeg2000, true));
    EXPECT_EQ(image.lastLoadResult, DecodeResult::Ok);
    std::string grey;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) grey.append(3, char(x * 15 + y * 3));
    EXPECT_TRUE(SameRgb(PictureRgb(image), grey));
}

// The two shared fixtures: a grey of one sample a row (a) or of 2 x 2 samples (b) at 24 or 25
// bits, mid-grey, and a full-size opacity with 22 and 44 values. The picture is that grey, its
// opacity the mask, by the JPEG 2000 reader and under a name of another kind.
TEST(Jpeg2000Components, SharedFixturesShowTheirOpacity) {
    const std::filesystem::path folder = SharedDir() / "fixtures" / "j2k-components";
    if (!std::filesystem::exists(folder)) ORV_SKIP_MISSING() << folder << " missing";
    ScratchDir dir;
    for (const auto& [name, values] :
         {std::pair{"coarse-first-component-a.j2k", 22u}, {"coarse-first-component-b.j2k", 44u}}) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(folder / name, dir / "t.pct", std::filesystem::copy_options::overwrite_existing);
        for (const auto& [path, code] :
             {std::pair{folder / name, img::kTypeJpeg2000}, {dir / "t.pct", img::kTypePict}}) {
            img::CDibImage image;
            ASSERT_TRUE(image.LoadFile(path, code, true));
            EXPECT_EQ(image.lastLoadResult, DecodeResult::Ok);
            EXPECT_EQ(image.GetWidth(), 32);
            EXPECT_EQ(image.GetHeight(), 32);
            EXPECT_EQ(PictureRgb(image), std::string(32 * 32 * 3, char(128)));
            const std::string mask = PictureMask(image);
            EXPECT_EQ(std::set<char>(mask.begin(), mask.end()).size(), values);
        }
    }
}

}  // namespace
}  // namespace orv::test
