/*
 * Feeds one input of arbitrary bytes to the preview's parsers, then drives whatever parses through
 * the decoding and conversion calls that follow. Results are thrown away: an input counts only
 * when a call crashes, hangs or trips a sanitizer, so each target returns 0 whether or not the
 * bytes parse. The targets share no state, and the bytes stay the caller's.
 */
#include "tests/preview/fuzz/FuzzTargets.h"

#include "common/LocaleDates.h"
#include "imaging/formats/FliFile.h"
#include "platform/pe/PeResources.h"
#include "preview/DbaseTable.h"
#include "preview/IconResource.h"
#include "preview/TrueTypeName.h"
#include "preview/VersionInfo.h"

namespace orv::preview::fuzz {

int FuzzPe(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    if (std::optional<plat::pe::PeResources> pe = plat::pe::PeResources::Parse(bytes)) {
        for (const plat::pe::ResourceEntry& e : pe->Entries()) {
            if (pe->Id(e.type).id == plat::pe::kRtGroupIcon) {
                plat::pe::LookupIconIdFromDirectory(e.data);
                if (std::optional<IconResource> icon = ReadIconGroup(*pe, pe->Id(e.name)))
                    for (const IconImage& im : icon->images) DecodeIconImage(im);
            }
        }
    }
    // Runs on the raw bytes even when they did not parse as a program file, so the version reader
    // also meets input the PE parser turned away.
    FileVersionInfo info;
    CQvlVersionInfo().ReadVersionBytes(info, bytes);
    return 0;
}

int FuzzIcon(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    // In an ICO header type 1 is an icon and 2 a cursor; both are tried on the same bytes.
    for (uint16_t type : {uint16_t(1), uint16_t(2)})
        if (std::optional<IconResource> icon = ReadIconFromIcoBytes(bytes, type)) {
            for (const IconImage& im : icon->images) {
                DecodeIconImage(im);
                IconImageAsPackedDib(im);
            }
            IconToIcoBytes(*icon);
        }
    ReadCursorBytes(bytes);
    return 0;
}

int FuzzAni(const uint8_t* data, size_t size) {
    // Goes two steps past the end: with 3 steps it asks for 0 to 4.
    if (std::optional<AnimatedCursor> ani = ReadAnimatedCursorBytes({data, size}))
        for (uint64_t step = 0; step < ani->steps.size() + 2; ++step) AnimatedCursorFrame(*ani, step);
    return 0;
}

int FuzzDbf(const uint8_t* data, size_t size) {
    if (std::optional<DbaseTable> t = DbaseTable::Open({data, size})) {
        const uint64_t n = t->LineCount();
        for (uint64_t i = 0; i < n && i < 2000; ++i) t->Line(i, DateLocale::User());
        // The last 50 lines and one past the end: n = 5000 gives 4950 to 5000, n = 30 gives 0 to
        // 30. The test on n keeps the unsigned subtraction from wrapping.
        for (uint64_t i = n > 50 ? n - 50 : 0; i <= n; ++i) t->Line(i, DateLocale::User());
    }
    return 0;
}

int FuzzTtfName(const uint8_t* data, size_t size) {
    ReadTrueTypeFontNameBytes({data, size});
    return 0;
}

int FuzzFli(const uint8_t* data, size_t size) {
    // Small limits keep a fuzzed header from asking for a large picture on every input.
    img::DecodeLimits limits;
    // 1 << 20 is 1,048,576 pixels, a picture of 1024 x 1024.
    limits.maxPixels = 1 << 20;
    if (std::optional<img::FliDecoder> d = img::FliDecoder::Open({data, size}, limits)) {
        int frames = 0;
        while (frames < 1000 && d->Next()) ++frames;
        d->Rgb();
        d->SeekTo(frames / 2);
    }
    return 0;
}

}  // namespace orv::preview::fuzz
