/*
 * Loads the SANE scanner library at run time, lists scanners, reads the settings a dialog can
 * offer, and turns scanned pages into bottom-up DIB images in memory. Api fills a table of entry
 * points once, and the public functions go through OpenDevice, which picks and opens a scanner.
 * ScanPages then applies the requested options, and for each page calls sane_start, lets ReadPage
 * gather the frames into a RawPage, and hands the result of PackDib to the page callback. One
 * process-wide mutex is shared by listing, option reading and scanning. It is not recursive, so
 * code that holds it must not call a function that takes it again.
 */
#include "platform/scan/SaneScanner.h"

#include <dlfcn.h>
#include <sane/sane.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace plat::scan {

namespace {

// The entry points of libsane, found once.
struct SaneApi {
    // These pointers stay null until Api has looked them up, so callers test ready before they
    // call through them.
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
    SANE_Status (*getDevices)(const SANE_Device***, SANE_Bool) = nullptr;
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    const SANE_Option_Descriptor* (*getOptionDescriptor)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*controlOption)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*getParameters)(SANE_Handle, SANE_Parameters*) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
    SANE_String_Const (*strstatus)(SANE_Status) = nullptr;
    // True only when every entry point was found and sane_init answered GOOD.
    bool ready = false;
};

// SANE back ends are not made for calls from two threads at once: every use holds this.
std::mutex& SaneMutex() {
    static std::mutex m;
    return m;
}

// The lookup runs at most once in the process, and call_once makes other threads wait for it. A
// failed load is therefore remembered too: ready stays false and the library is not tried again
// before a restart.
const SaneApi& Api() {
    static SaneApi api;
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_NOW resolves the library's symbols at load time, so a broken installation fails
        // here and not at a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
        // afterwards.
        void* lib = ::dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto find = [lib](auto& fn, const char* name) {
            // dlsym gives an untyped pointer; the cast takes its target type from the table's own
            // field, so the field's signature must match the C function of that name.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            return fn != nullptr;
        };
        // The chain stops at the first name that is missing, which leaves the later pointers null;
        // sane_init is then not called.
        const bool all = find(api.init, "sane_init") && find(api.getDevices, "sane_get_devices") &&
                         find(api.open, "sane_open") && find(api.close, "sane_close") &&
                         find(api.getOptionDescriptor, "sane_get_option_descriptor") &&
                         find(api.controlOption, "sane_control_option") && find(api.start, "sane_start") &&
                         find(api.getParameters, "sane_get_parameters") && find(api.read, "sane_read") &&
                         find(api.cancel, "sane_cancel") && find(api.strstatus, "sane_strstatus");
        SANE_Int version = 0;
        // The library stays loaded and initialised until the process ends.
        api.ready = all && api.init(&version, nullptr) == SANE_STATUS_GOOD;
    });
    return api;
}

// Falls back to the number when the library offers no text, for example "SANE status 7".
std::string StatusText(const SaneApi& api, SANE_Status s) {
    const char* t = api.strstatus ? api.strstatus(s) : nullptr;
    return t ? t : "SANE status " + std::to_string(int(s));
}

// Sets option `name` from its text; an option the device lacks is an error only when `needed`.
bool SetOption(const SaneApi& api, SANE_Handle h, const std::string& name, const std::string& value, bool needed,
               std::string* why) {
    // Option 0 of a SANE device holds the number of options, itself included, so the settable ones
    // run from 1 to count - 1. If it cannot be read, count becomes 0, the loop is skipped and the
    // option is treated as one the device lacks.
    SANE_Int count = 0;
    if (api.controlOption(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) count = 0;
    for (SANE_Int i = 1; i < count; ++i) {
        // Descriptors are fetched again on each call, so an option that an earlier setting
        // switched on or off is seen in its present state.
        const SANE_Option_Descriptor* d = api.getOptionDescriptor(h, i);
        if (!d || !d->name || name != d->name) continue;
        // An option can exist and still be locked, for example by the value of another one. That
        // is handled like a missing option: a failure only when it is needed.
        if (!SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) {
            if (why) *why = "option " + name + " cannot be set now";
            return !needed;
        }
        // Starts as an error, so a type the switch does not handle, such as a button or a group,
        // is reported as a failure.
        SANE_Status s = SANE_STATUS_INVAL;
        try {
            switch (d->type) {
            case SANE_TYPE_BOOL: {
                // Exactly these three lower-case spellings mean true; other text, "Yes" included,
                // sets false.
                SANE_Word w = (value == "yes" || value == "true" || value == "1") ? SANE_TRUE : SANE_FALSE;
                s = api.controlOption(h, i, SANE_ACTION_SET_VALUE, &w, nullptr);
                break;
            }
            case SANE_TYPE_INT: {
                // stol throws on text without a leading number or out of long's range; the handler
                // below turns that into an invalid value instead of letting it leave the scan.
                SANE_Word w = SANE_Word(std::stol(value));
                s = api.controlOption(h, i, SANE_ACTION_SET_VALUE, &w, nullptr);
                break;
            }
            case SANE_TYPE_FIXED: {
                // SANE fixed-point numbers carry 16 fraction bits: "215.9" becomes 215.9 * 65536,
                // cut to 14149222.
                SANE_Word w = SANE_FIX(std::stod(value));
                s = api.controlOption(h, i, SANE_ACTION_SET_VALUE, &w, nullptr);
                break;
            }
            case SANE_TYPE_STRING: {
                // The device may read or write d->size bytes through this pointer, so the buffer
                // has that full size, not the length of the value. Copying at most size - 1
                // characters keeps the final zero; longer text is cut.
                std::vector<char> text(size_t(std::max<SANE_Int>(d->size, 1)), '\0');
                std::strncpy(text.data(), value.c_str(), text.size() - 1);
                s = api.controlOption(h, i, SANE_ACTION_SET_VALUE, text.data(), nullptr);
                break;
            }
            default: break;
            }
        } catch (const std::exception&) {
            s = SANE_STATUS_INVAL;
        }
        if (s != SANE_STATUS_GOOD) {
            if (why) *why = "option " + name + " = " + value + ": " + StatusText(api, s);
            return false;
        }
        return true;
    }
    if (why && needed) *why = "the scanner has no option " + name;
    return !needed;
}

// Writes little-endian whatever the host's byte order: 300 (0x012C) is stored as 2C 01. The caller
// must have sized the buffer, since the index is not checked.
void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// One page as it came from the scanner: planes of rows (one plane for grey and interleaved
// colour, three for a three-pass scan, in R, G, B order).
struct RawPage {
    // In pixels; bytesPerLine may be larger than the pixels need, so rows must be found by
    // bytesPerLine and not by the width.
    int width = 0;
    int depth = 8;
    int channels = 1;  // 1 grey, 3 colour
    int bytesPerLine = 0;
    bool threePass = false;
    // Grey and interleaved pages use planes[0] alone. In a three-pass page each plane has the same
    // width, depth and bytesPerLine, which ReadPage enforces.
    std::vector<uint8_t> planes[3];
    // Counts whole rows, so a partial last row is dropped. For three passes the shortest plane
    // decides, and a colour that never came gives 0 rows. bytesPerLine must not be 0; ReadPage
    // refuses such a page before storing it.
    int Rows() const {
        size_t rows = planes[0].size() / size_t(bytesPerLine);
        if (threePass)
            for (int c = 1; c < 3; ++c) rows = std::min(rows, planes[c].size() / size_t(bytesPerLine));
        return int(rows);
    }
};

// A sample of 8 or 16 bits (16-bit samples come in the host's byte order) reduced to 8 bits.
uint8_t Sample8(const uint8_t* row, int index, int depth) {
    if (depth == 16) {
        // The copy avoids reading a 16-bit number from an address that may not be aligned. Keeping
        // the high byte turns 0xABCD into 0xAB.
        uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return uint8_t(v >> 8);
    }
    return row[index];
}

// Builds a 40-byte BITMAPINFOHEADER, the palette and the pixel rows in one block. The page must
// have passed ReadPage's checks, because rows are read here without testing bounds.
std::vector<uint8_t> PackDib(const RawPage& p, int resolution) {
    const int w = p.width, h = p.Rows();
    // Colour always becomes 24 bits. Grey keeps 1 bit per pixel for line art and is otherwise
    // reduced to 8 bits, also from 16-bit samples.
    const int bits = p.channels == 3 ? 24 : p.depth == 1 ? 1 : 8;
    // DIB rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31)
    // / 32 = 8 words, so 32 bytes for 30 bytes of pixels.
    const size_t stride = ((size_t(w) * size_t(bits) + 31) / 32) * 4;
    const uint32_t paletteCount = bits == 24 ? 0 : bits == 1 ? 2 : 256;
    // Pixels start after the palette, at 4 bytes an entry: offset 48 for 1 bit, 1064 for 8 bits
    // and 40 for 24 bits.
    const size_t header = 40 + 4 * size_t(paletteCount);
    // The zero fill also supplies the header fields not written below, such as compression 0 for
    // uncompressed pixels, and the padding at the end of the rows.
    std::vector<uint8_t> dib(header + stride * size_t(h), 0);
    PutU32(dib, 0, 40);
    PutU32(dib, 4, uint32_t(w));
    PutU32(dib, 8, uint32_t(h));  // positive: the last row comes first
    PutU16(dib, 12, 1);
    PutU16(dib, 14, uint32_t(bits));
    PutU32(dib, 20, uint32_t(stride * size_t(h)));
    // Dots per inch to pixels per metre: 300 * 10000 / 254 gives 11811. An unset resolution is
    // written as 0.
    const uint32_t ppm = uint32_t(resolution > 0 ? resolution * 10000 / 254 : 0);
    PutU32(dib, 24, ppm);
    PutU32(dib, 28, ppm);
    PutU32(dib, 32, paletteCount);
    if (bits == 1) {
        // SANE's line art keeps 1 for black.
        PutU32(dib, 40, 0x00FFFFFF);
        // Entry 0 above is white and entry 1 is black, so the scanner's bits can be copied without
        // inverting them.
        PutU32(dib, 44, 0);
    } else if (bits == 8) {
        // Equal blue, green and red bytes make a grey ramp: entry 128 is 0x808080, so a sample
        // serves as its own palette index.
        for (uint32_t i = 0; i < 256; ++i) PutU32(dib, 40 + 4 * i, i * 0x010101u);
    }
    for (int y = 0; y < h; ++y) {
        // Turns the page upside down for the bottom-up layout: with h = 100, scanned row 0 goes to
        // stored row 99.
        uint8_t* out = dib.data() + header + stride * size_t(h - 1 - y);
        const size_t rowAt = size_t(y) * size_t(p.bytesPerLine);
        if (bits == 1) {
            // Copies only the bytes that hold pixels, 2 for a width of 10, because the scanner's
            // row and the DIB row can have different padding. Both formats put the leftmost pixel
            // in the highest bit.
            std::memcpy(out, p.planes[0].data() + rowAt, (size_t(w) + 7) / 8);
            continue;
        }
        if (bits == 8) {
            const uint8_t* in = p.planes[0].data() + rowAt;
            for (int x = 0; x < w; ++x) out[x] = Sample8(in, x, p.depth);
            continue;
        }
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // A three-pass page takes sample x from the plane of colour c; an interleaved page
                // takes sample 3 * x + c from its single plane.
                const uint8_t v = p.threePass ? Sample8(p.planes[c].data() + rowAt, x, p.depth)
                                              : Sample8(p.planes[0].data() + rowAt, 3 * x + c, p.depth);
                out[3 * x + (2 - c)] = v;  // DIB pixels are blue, green, red
            }
    }
    return dib;
}

// Only Page leaves a RawPage fit for PackDib; after the other results its data may be partial.
// ReadPage fills *why for Failed but not for Cancelled.
enum class PageEnd { Page, NoMorePages, Cancelled, Failed };

// Reads one page (all its frames) after sane_start answered GOOD for its first frame.
PageEnd ReadPage(const SaneApi& api, SANE_Handle h, const ScanRequest& r, RawPage& page,
                 const std::atomic<bool>& cancel, const std::function<void(int)>& progress, std::string* why) {
    // Unlike in the option functions, why must not be null here, as it is written without a test.
    // An empty progress function is allowed.
    std::vector<uint8_t> buffer(64 * 1024);
    for (int frame = 0; frame < 3; ++frame) {
        // The caller has already started frame 0, because only there can the status mean an empty
        // feeder. The later frames of a three-pass page each need their own start.
        if (frame > 0) {
            const SANE_Status s = api.start(h);
            if (s != SANE_STATUS_GOOD) {
                *why = StatusText(api, s);
                return PageEnd::Failed;
            }
        }
        // Asked after the start, since SANE promises exact parameters only once a frame has been
        // started; before that they are estimates.
        SANE_Parameters par{};
        if (const SANE_Status s = api.getParameters(h, &par); s != SANE_STATUS_GOOD) {
            *why = StatusText(api, s);
            return PageEnd::Failed;
        }
        const bool grey = par.format == SANE_FRAME_GRAY, rgb = par.format == SANE_FRAME_RGB;
        const bool single =
            par.format == SANE_FRAME_RED || par.format == SANE_FRAME_GREEN || par.format == SANE_FRAME_BLUE;
        const int samples = rgb ? 3 : 1;
        // Accepts only layouts that PackDib can read; one-bit samples are taken for grey alone.
        // The last test makes sure a row really holds its pixels: 2550 one-bit pixels need at
        // least 319 bytes. A negative line count means the length is unknown and passes, while 0
        // is refused.
        if (!(grey || rgb || single) || !(par.depth == 1 || par.depth == 8 || par.depth == 16) ||
            (par.depth == 1 && !grey) || par.pixels_per_line <= 0 || par.lines == 0 ||
            int64_t(par.bytes_per_line) * 8 < int64_t(par.pixels_per_line) * samples * par.depth) {
            *why = "the scanner sends a picture of a kind that cannot be shown";
            return PageEnd::Failed;
        }
        // Checked before any picture data is stored. The product is taken in 64 bits, because
        // 70000 x 70000 pixels would already overflow 32.
        if (uint32_t(par.pixels_per_line) > r.maxSide ||
            (par.lines > 0 &&
             (uint32_t(par.lines) > r.maxSide || uint64_t(par.pixels_per_line) * uint64_t(par.lines) > r.maxPixels))) {
            *why = "the page is larger than a picture may be: choose a lower resolution";
            return PageEnd::Failed;
        }
        // The first frame fixes the geometry of the page. Later frames must be single-colour ones
        // of the same width, row size and depth, or the planes could not be merged by one row
        // offset.
        if (frame == 0) {
            page.width = par.pixels_per_line;
            page.depth = par.depth;
            page.bytesPerLine = par.bytes_per_line;
            page.channels = grey ? 1 : 3;
            page.threePass = single;
        } else if (!single || !page.threePass || par.pixels_per_line != page.width ||
                   par.bytes_per_line != page.bytesPerLine || par.depth != page.depth) {
            *why = "the frames of the page do not match";
            return PageEnd::Failed;
        }
        // Frames are filed by colour and not by arrival, so a device may send blue first. Grey and
        // interleaved data use plane 0.
        const int plane = par.format == SANE_FRAME_GREEN ? 1 : par.format == SANE_FRAME_BLUE ? 2 : 0;
        std::vector<uint8_t>& data = page.planes[plane];
        // A colour sent twice replaces its earlier data, so the plane it stands in for stays empty
        // and the row count later comes out as 0.
        data.clear();
        // A page of unknown length is read to its end, as far as the size limit allows.
        const uint64_t limitRows = par.lines > 0
                                       ? uint64_t(par.lines)
                                       : std::min<uint64_t>(r.maxSide, r.maxPixels / uint64_t(par.pixels_per_line));
        // Caps the memory one frame can take, counted in the device's own row size with its
        // padding.
        const uint64_t limitBytes = limitRows * uint64_t(par.bytes_per_line);
        for (;;) {
            // Tested before each read, so a cancel takes effect once the current read has
            // returned.
            if (cancel.load()) return PageEnd::Cancelled;
            SANE_Int got = 0;
            const SANE_Status s = api.read(h, buffer.data(), SANE_Int(buffer.size()), &got);
            // EOF ends this frame, not necessarily the page; last_frame decides that below.
            if (s == SANE_STATUS_EOF) break;
            if (s != SANE_STATUS_GOOD) {
                *why = StatusText(api, s);
                return PageEnd::Failed;
            }
            // The count comes from the back end and is used as a length below, so one outside the
            // buffer would read past its end.
            if (got < 0 || size_t(got) > buffer.size()) {
                *why = "the scanner sends more than it was asked for";
                return PageEnd::Failed;
            }
            if (data.size() + size_t(got) > limitBytes) {
                if (par.lines > 0) {
                    // Fills the frame exactly to its limit: with a limit of 1000, 900 stored and
                    // 300 received, 100 bytes are kept. Reading goes on to EOF so that the frame
                    // is finished properly; later blocks add 0 bytes.
                    data.insert(data.end(), buffer.begin(), buffer.begin() + ptrdiff_t(limitBytes - data.size()));
                    continue;  // a back end that sends more than it said: the rest is dropped
                }
                *why = "the page is larger than a picture may be: choose a lower resolution";
                return PageEnd::Failed;
            }
            data.insert(data.end(), buffer.begin(), buffer.begin() + got);
            if (progress && par.lines > 0) {
                const int frames = page.threePass ? 3 : 1;
                // Spreads the percentage over the frames: halfway through the second of three it
                // is (100 + 50) / 3 = 50. Pages of unknown length report nothing, as there is no
                // total to measure against.
                progress(int((uint64_t(frame) * 100 + data.size() * 100 / limitBytes) / uint64_t(frames)));
            }
        }
        if (par.last_frame) {
            // A three-pass page is complete only after its third frame; ending earlier would leave
            // a colour missing.
            if (page.threePass && frame != 2) {
                *why = "the scanner ended the page after " + std::to_string(frame + 1) + " of three frames";
                return PageEnd::Failed;
            }
            if (page.Rows() == 0) {
                *why = "the scanner sent no picture";
                return PageEnd::Failed;
            }
            return PageEnd::Page;
        }
        // Grey and interleaved pages consist of one frame, so a device that announces another is
        // refused here instead of being started again.
        if (!page.threePass) {
            *why = "the scanner sends more frames than a page has";
            return PageEnd::Failed;
        }
    }
    *why = "the scanner sends more frames than a page has";
    return PageEnd::Failed;
}

}  // namespace

bool SaneLoaded() { return Api().ready; }

// Ignores case: "ADF Duplex" and "Document Feeder" match, "Flatbed" and an empty source do not.
// ScanPages uses the answer to decide whether more than one page may be taken.
bool IsFeederSource(const std::string& source) {
    std::string lower;
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII text.
    for (char c : source) lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("feeder") != std::string::npos || lower.find("adf") != std::string::npos;
}

bool ListSaneDevices(std::vector<SaneDevice>& devices, std::string* why) {
    // Cleared first, so a failed call leaves an empty list and not stale devices.
    devices.clear();
    const SaneApi& api = Api();
    if (!api.ready) {
        if (why) *why = "SANE (libsane1) is not installed";
        return false;
    }
    // Taken here and not by the caller, so this must not be called while the lock is held.
    std::lock_guard<std::mutex> lock(SaneMutex());
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network scanners as well as those attached to this machine.
    const SANE_Status s = api.getDevices(&list, SANE_FALSE);
    if (s != SANE_STATUS_GOOD) {
        if (why) *why = StatusText(api, s);
        return false;
    }
    // The array ends with a null pointer and belongs to SANE, which may replace it at the next
    // listing; the strings are therefore copied while the lock is held.
    for (; list && *list; ++list) {
        const SANE_Device* d = *list;
        auto text = [](const char* t) { return std::string(t ? t : ""); };
        devices.push_back({text(d->name), text(d->vendor), text(d->model), text(d->type)});
    }
    return true;
}

namespace {

// The settings a scan dialog offers.
bool DialogOption(const char* name) {
    // Options outside this list are left out by ReadSaneOptions, but a scan request can still set
    // them by name through SetOption.
    static const char* const names[] = {"mode", "resolution", "source", "tl-x", "tl-y", "br-x", "br-y"};
    return std::any_of(std::begin(names), std::end(names), [name](const char* n) { return std::strcmp(n, name) == 0; });
}

std::string UnitText(SANE_Unit unit) {
    switch (unit) {
    case SANE_UNIT_PIXEL: return "pixel";
    case SANE_UNIT_BIT: return "bit";
    case SANE_UNIT_MM: return "mm";
    case SANE_UNIT_DPI: return "dpi";
    case SANE_UNIT_PERCENT: return "%";
    case SANE_UNIT_MICROSECOND: return "us";
    default: return "";
    }
}

// A word of an INT or FIXED option as text ("300", "215.9").
std::string WordText(SANE_Value_Type type, SANE_Word w) {
    if (type != SANE_TYPE_FIXED) return std::to_string(w);
    char text[32];
    // Four significant digits hide the rounding of fixed-point storage: 14149222 / 65536 prints as
    // 215.9. Larger precision is lost, so 297.18 becomes 297.2.
    std::snprintf(text, sizeof text, "%.4g", SANE_UNFIX(w));
    return text;
}

double WordValue(SANE_Value_Type type, SANE_Word w) { return type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); }

// Opens `device` (the first scanner when empty, and *device names it then).
ScanResult OpenDevice(const SaneApi& api, std::string& device, SANE_Handle* h, std::string* why) {
    if (!api.ready) {
        if (why) *why = "SANE (libsane1) is not installed";
        return ScanResult::NoSane;
    }
    if (device.empty()) {
        std::vector<SaneDevice> devices;
        std::string listWhy;
        if (!ListSaneDevices(devices, &listWhy) || devices.empty()) {
            if (why) *why = listWhy.empty() ? "no scanner was found" : listWhy;
            return ScanResult::NoDevice;
        }
        // Written back through the reference, so the caller learns which scanner was chosen and
        // can ask for the same one again.
        device = devices.front().name;
    }
    if (const SANE_Status s = api.open(device.c_str(), h); s != SANE_STATUS_GOOD || !*h) {
        if (why) *why = device + ": " + StatusText(api, s);
        return ScanResult::NoDevice;
    }
    return ScanResult::Done;
}

}  // namespace

ScanResult ReadSaneOptions(std::string& device, std::vector<ScanOption>& options, std::string* why) {
    options.clear();
    const SaneApi& api = Api();
    SANE_Handle h = nullptr;
    if (const ScanResult r = OpenDevice(api, device, &h, why); r != ScanResult::Done) return r;
    // Locked only after OpenDevice, which may take the same mutex itself; locking earlier would
    // block this thread on its own lock.
    std::lock_guard<std::mutex> lock(SaneMutex());
    SANE_Int count = 0;
    if (api.controlOption(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) count = 0;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = api.getOptionDescriptor(h, i);
        if (!d || !d->name || !DialogOption(d->name) || !SANE_OPTION_IS_ACTIVE(d->cap) ||
            !SANE_OPTION_IS_SETTABLE(d->cap))
            continue;
        // These three types share one storage form, a single SANE_Word, so they are read and
        // size-checked alike.
        const bool word = d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED || d->type == SANE_TYPE_BOOL;
        // Only single values: an option that is an array of words has no place in the dialog.
        if ((word && d->size != SANE_Int(sizeof(SANE_Word))) || (!word && d->type != SANE_TYPE_STRING) || d->size <= 0)
            continue;
        ScanOption o;
        o.name = d->name;
        o.title = d->title ? d->title : d->name;
        o.kind = d->type == SANE_TYPE_FIXED    ? ScanOption::Kind::Fixed
                 : d->type == SANE_TYPE_STRING ? ScanOption::Kind::String
                 : d->type == SANE_TYPE_BOOL   ? ScanOption::Kind::Bool
                                               : ScanOption::Kind::Int;
        o.unit = UnitText(d->unit);
        // The constraint is a union, and constraint_type tells which member is valid; the pointer
        // must not be looked at before that test.
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            o.range = true;
            o.min = WordValue(d->type, d->constraint.range->min);
            o.max = WordValue(d->type, d->constraint.range->max);
            // A quant of 0 means that any value within the range is allowed, so step can be 0 and
            // must not be used as a divisor unchecked.
            o.step = WordValue(d->type, d->constraint.range->quant);
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
            const SANE_Word* list = d->constraint.word_list;
            // Word 0 of the list is its length: {3, 75, 150, 300} gives "75", "150" and "300". The
            // cap bounds the loop if a back end reports a nonsensical length.
            for (SANE_Word n = 0; n < list[0] && n < 4096; ++n) o.choices.push_back(WordText(d->type, list[n + 1]));
        } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
            for (const SANE_String_Const* t = d->constraint.string_list; *t; ++t) o.choices.emplace_back(*t);
        }
        // The extra zero byte ends a string value even if the device fills all d->size bytes.
        std::vector<char> value(size_t(d->size) + 1, '\0');
        if (api.controlOption(h, i, SANE_ACTION_GET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD) {
            if (word) {
                SANE_Word w;
                std::memcpy(&w, value.data(), sizeof w);
                // Written in the form SetOption reads back, so a value shown in a dialog can be
                // returned in a request: "yes" sets true and "no" sets false.
                o.value = d->type == SANE_TYPE_BOOL ? (w ? "yes" : "no") : WordText(d->type, w);
            } else {
                o.value = value.data();
            }
        }
        options.push_back(std::move(o));
    }
    // No scan was started on this handle, so it is closed without a cancel.
    api.close(h);
    return ScanResult::Done;
}

ScanOutcome ScanPages(const ScanRequest& request, const std::function<void(std::vector<uint8_t>)>& page,
                      const std::atomic<bool>& cancel, const std::function<void(int)>& progress) {
    ScanOutcome out;
    const SaneApi& api = Api();
    std::string device = request.device;
    SANE_Handle h = nullptr;
    if (const ScanResult r = OpenDevice(api, device, &h, &out.why); r != ScanResult::Done) {
        out.result = r;
        return out;
    }
    // Held until the function returns, so the callbacks run under it: they must not list devices,
    // read options or start another scan on this thread.
    std::lock_guard<std::mutex> lock(SaneMutex());
    // Declared after the lock and so destroyed before it: cancel and close still run under the
    // mutex on every way out. SANE wants the cancel after a normal end too, to finish the batch.
    struct Closer {
        const SaneApi& api;
        SANE_Handle h;
        ~Closer() {
            api.cancel(h);
            api.close(h);
        }
    } closer{api, h};

    std::string why;
    // An empty mode or source, or a resolution of 0 or less, leaves the device's own setting in
    // place. A value that was asked for is required, so the first one refused ends the scan before
    // any page is started.
    if ((!request.mode.empty() && !SetOption(api, h, "mode", request.mode, true, &why)) ||
        (request.resolution > 0 && !SetOption(api, h, "resolution", std::to_string(request.resolution), true, &why)) ||
        (!request.source.empty() && !SetOption(api, h, "source", request.source, true, &why))) {
        out.why = why;
        return out;
    }
    // Applied after the three main settings and in the container's order, so an entry here that
    // repeats one of them wins.
    for (const auto& [name, value] : request.options)
        if (!SetOption(api, h, name, value, true, &why)) {
            out.why = why;
            return out;
        }

    // A flatbed would answer each start with the same sheet again, so other sources give one page.
    // A feeder gives at least one even when maxPages is 0 or negative.
    const int limit = IsFeederSource(request.source) ? std::max(request.maxPages, 1) : 1;
    while (out.pages < limit) {
        if (cancel.load()) {
            out.result = ScanResult::Cancelled;
            return out;
        }
        const SANE_Status s = api.start(h);
        // Running out of sheets is the normal end of a feeder batch only after a page was read; on
        // the first start it falls through to the error below with SANE's own text.
        if (s == SANE_STATUS_NO_DOCS && out.pages > 0) break;  // the feeder is empty
        if (s == SANE_STATUS_CANCELLED) {
            out.result = ScanResult::Cancelled;
            return out;
        }
        if (s != SANE_STATUS_GOOD) {
            out.why = StatusText(api, s);
            return out;
        }
        // A fresh page for each round, so no geometry or planes carry over from the sheet before.
        RawPage raw;
        switch (ReadPage(api, h, request, raw, cancel, progress, &out.why)) {
        case PageEnd::Page: break;
        case PageEnd::Cancelled: out.result = ScanResult::Cancelled; return out;
        case PageEnd::NoMorePages:
        case PageEnd::Failed: return out;
        }
        // Each page is delivered as soon as it is read, so only one is held here at a time. The
        // resolution written into it is the requested one, or 0 when none was set.
        page(PackDib(raw, request.resolution));
        ++out.pages;
    }
    out.result = ScanResult::Done;
    return out;
}

}  // namespace plat::scan
