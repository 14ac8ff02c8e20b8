// imgop IN OUT OP ARGS...: loads a picture, runs one effect of the image library on it and writes
// the result as a PNG file. Exit status 0 when the effect ran, 1 when it refused the picture or
// its arguments (nothing is written then), 2 for a usage error or a file that cannot be read or
// written.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/ColorFill.h"
#include "imaging/DibImage.h"
#include "imaging/DirectionalBlurs.h"
#include "imaging/DrawLine.h"
#include "imaging/Effects.h"
#include "imaging/KernelFilters.h"
#include "imaging/LoadDispatch.h"
#include "imaging/OctreePalette.h"
#include "imaging/ResizeDitherSmooth.h"
#include "imaging/RegionConvolve.h"
#include "imaging/RegionOps.h"
#include "imaging/RegionScale.h"
#include "imaging/SaveRequest.h"
#include "imaging/SelectionOps.h"
#include "imaging/formats/LayeredPsd.h"

namespace {

// One row of the command list. main picks the row whose name equals the third command-line
// argument, Arguments quotes the row in its error messages, and Usage prints it; the effect itself
// is chosen later, by comparing the name again in Run, RunMore and RunRegion.
struct Operation {
    const char* name;
    // Shown to the user as written and never parsed. The counts that are enforced are those given
    // to Arguments::Expect in each branch, so the two have to be changed together.
    const char* arguments;
    const char* what;
};

// A new row also needs a branch in Run, RunMore or RunRegion, otherwise the name is accepted here
// and then reported as a refusal. The psd-layers row has to stay last, because FlattenLayeredFile
// takes it by position.
constexpr Operation kOperations[] = {
    {"threshold", "LEVEL", "white where the luma reaches LEVEL (0..255), black elsewhere"},
    {"solarize", "PERCENT", "inverts the channel values above PERCENT x 256 / 100"},
    {"hide", "HIDDEN START", "hides the luma bits of picture HIDDEN in the low bits, from pixel START"},
    {"grey", "", "grey from 0.3 R + 0.59 G + 0.11 B"},
    {"softblur", "SIZE [PASSES]", "soft blur; PASSES more passes after the first"},
    {"blend", "OTHER ALPHA", "opacity blend towards picture OTHER by ALPHA / 256"},
    {"oilpaint", "RADIUS", "oil paint"},
    {"median", "SIZE", "median of a (SIZE + 1)-square window"},
    {"despeckle", "SIZE", "despeckle with a (SIZE + 1)-square window"},
    {"findedges", "SIZE", "edge finding"},
    {"sketch", "SIZE", "pencil sketch"},
    {"diffuse", "SIZE [SEED]", "random diffusion"},
    {"median3x3", "", "3 x 3 median filter"},
    {"mean3x3", "", "3 x 3 mean filter"},
    {"emboss", "TEXTURE AZIMUTH ELEVATION DEPTH", "relief; TEXTURE 1 keeps the colours"},
    {"pinch", "AMOUNT [RRGGBB]", "pinch (positive) or bulge (negative); RRGGBB fills outside"},
    {"motiontrail", "ANGLE STEPS", "motion trail"},
    {"bevel", "WIDTH HEIGHT RAISED", "bevelled edges; RAISED 1 raised, 0 sunken"},
    {"frame", "LEFT TOP WIDTH HEIGHT INNER OUTER RRGGBB", "frame on a WIDTH x HEIGHT canvas"},
    {"border", "A B RRGGBB", "flat border, A left and right, B above and below"},
    {"trim", "WIDTH HEIGHT LEFT TOP CORNER SIDES TOLERANCE",
     "crop; WIDTH and HEIGHT 0 find the content (LEFT and TOP the margins)"},
    {"gradient", "X0 Y0 X1 Y1 RRGGBB RRGGBB", "linear gradient"},
    {"line", "X0 Y0 X1 Y1 HALFWIDTH RRGGBB [OPACITY]", "anti-aliased line; prints the rectangle touched"},
    {"replacecolour", "TOLERANCE OLD NEW", "pixels within TOLERANCE of colour OLD become NEW"},
    {"flatten", "RRGGBB", "flattens the transparency onto the colour"},
    {"blendcolour", "RRGGBB PERCENT [KEEPMASK]", "blends every pixel towards the colour"},
    {"floodfill", "X Y RRGGBB TOLERANCE REFERENCE MODE",
     "fills from (X, Y); MODE 2 the pixels like REFERENCE, else up to a border of it"},
    {"floodfillmask", "X Y RRGGBB TOLERANCE REFERENCE MODE", "fills by transparency from (X, Y)"},
    {"boundaryfill", "X Y RRGGBB BORDER", "fills from (X, Y) up to pixels of colour BORDER"},
    {"dab", "X Y SIZE RRGGBB OPACITY", "a SIZE-square dab around (X, Y); prints its corner"},
    {"maskdab", "X Y SIZE VALUE", "sets the transparency of a SIZE-square around (X, Y)"},
    {"resizenearest", "WIDTH HEIGHT [SWIDTH SHEIGHT]", "nearest-neighbour resize of the SWIDTH x SHEIGHT source"},
    {"resizegrey", "WIDTH HEIGHT [SWIDTH SHEIGHT]", "nearest-neighbour resize to 8-bit grey (the red)"},
    {"dither", "BITS", "black and white by ordered dither at 1, 4, 8 or 24 bits"},
    {"smooth3x3", "", "3 x 3 smoothing inside the transparency mask"},
    {"smoothmask", "", "3 x 3 smoothing at double size inside the transparency mask"},
    {"coverage", "FIRST COUNT RRGGBB", "colour from the red of COUNT columns from FIRST, white where 0"},
    {"croptomask", "BORDER", "crop to the opaque pixels inside a transparent border; prints the box"},
    {"motionblur", "ANGLE LENGTH", "motion blur"},
    {"spinblur", "ANGLE", "spin blur about the centre"},
    {"zoomblur", "SAMPLES", "zoom blur from the centre"},
    {"octree", "COLOURS", "writes the octree palette of the picture as a COLOURS x 1 picture"},
    {"region-scale", "WIDTH HEIGHT [linear|cubic|nearest]", "resamples the picture to WIDTH x HEIGHT"},
    {"region-subsample", "STEP WIDTH HEIGHT", "area average of every STEP-th pixel into WIDTH x HEIGHT"},
    {"region-convolve", "SIZE DIVISOR MODE WEIGHTS...",
     "SIZE x SIZE integer kernel; MODE 0 clamps, 1 takes absolute values, 2 adds 128"},
    {"region-shade", "RRGGBB BLEND", "moves every pixel towards the colour by BLEND / 255"},
    {"region-flatten", "RRGGBB", "flattens the transparency onto the colour through the region's mask"},
    {"region-feather", "RX RY", "Gaussian feather of the selection (the red channel)"},
    {"region-grow", "RX RY", "grows the selection (the red channel) by an ellipse"},
    {"region-shrink", "RX RY LOCK", "shrinks the selection by an ellipse; LOCK 1 keeps the edges"},
    {"region-border", "RX RY", "soft border around the selection's edge"},
    {"region-distance", "", "distance map of the selection (whole parts, at most 255); prints the largest"},
    {"psd-layers", "[RRGGBB]", "reads IN as a layered picture file and flattens its layers onto the colour"},
};

// The stream is a parameter because help that was asked for goes to standard output, while help
// after a mistake goes to standard error.
void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: imgop IN OUT OPERATION [ARGUMENTS...]\n"
                 "Runs one effect on picture IN and writes the result to OUT as PNG.\n\nOperations:\n");
    for (const Operation& op : kOperations) std::fprintf(to, "  %-12s %-42s %s\n", op.name, op.arguments, op.what);
    std::fprintf(to,
                 "\nThe rectangle kept by trim and the picture's place after frame and border are printed "
                 "as LEFT,TOP,RIGHT,BOTTOM.\n");
}

// Thrown for a mistake in the command line, including a second picture that cannot be read. It is
// caught in main and in FlattenLayeredFile, which print the text and return 2; an effect that
// declines its input returns false instead and ends in status 1.
struct UsageError {
    std::string text;
};

// The words after the operation name, converted on demand by position, counting from 0. The
// accessors use at(), whose std::out_of_range is not a UsageError and is not caught in main, so a
// branch must check the count before it reads a position, and check Count() before an optional
// one.
class Arguments {
public:
    // Only a reference to op is kept, so the row must outlive this object; the rows of kOperations
    // last as long as the program.
    Arguments(std::vector<std::string> values, const Operation& op) : values_(std::move(values)), op_(op) {}
    size_t Count() const { return values_.size(); }
    // Both bounds are inclusive: Expect(2, 3) accepts two or three values, and equal bounds ask
    // for an exact count.
    void Expect(size_t least, size_t most) const {
        if (values_.size() < least || values_.size() > most)
            throw UsageError{std::string(op_.name) + " takes " + op_.arguments};
    }
    template <class T>
    T Number(size_t i) const {
        // from_chars ignores the locale and skips neither blanks nor a leading plus sign, so "+5"
        // fails.
        const std::string& s = values_.at(i);
        T v{};
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // The second test demands that the whole word was used: "12x" converts to 12 but stops at
        // the x and is rejected. An empty word and a value outside the range of T are caught by
        // the error code.
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            throw UsageError{"'" + s + "' is not a number (" + op_.name + " " + op_.arguments + ")"};
        return v;
    }
    int Int(size_t i) const { return Number<int>(i); }
    double Real(size_t i) const { return Number<double>(i); }
    // RRGGBB as a 0x00BBGGRR colour.
    uint32_t Colour(size_t i) const {
        const std::string& s = values_.at(i);
        unsigned v = 0;
        // Base 16 takes no 0x prefix, so "0x12FF" stops at the x and fails the end test below. The
        // length test is needed as well, since "FFF" would otherwise pass as a valid number.
        auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
        if (s.size() != 6 || r.ec != std::errc() || r.ptr != s.data() + s.size())
            throw UsageError{"'" + s + "' is not a colour RRGGBB"};
        // FF8000 is read as v = 0xFF8000, split into red 0xFF, green 0x80 and blue 0x00, and comes
        // out as 0x000080FF.
        return img::MakeRgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
    }
    const std::string& Text(size_t i) const { return values_.at(i); }

private:
    std::vector<std::string> values_;
    const Operation& op_;
};

// Leaves the picture at 24 bits a pixel or returns false. RedChannel and WriteChannel rely on that
// when they address three bytes at each pixel.
bool Load(const std::filesystem::path& path, img::CDibImage& image) {
    uint16_t code = 0;
    // The type comes from the content of the file and not from its extension; a file with no
    // recognised signature is still tried as a bitmap.
    if (!img::SniffImageSignature(path, code)) code = img::kTypeBmp;
    if (!image.LoadFile(path, code, true)) return false;
    return image.GetBitsPerPixel() == 24 || image.ConvertToTrueColor();
}

void PrintRect(const img::Rect& r) { std::printf("%d,%d,%d,%d\n", r.left, r.top, r.right, r.bottom); }

// Turns the bitmap returned by a resize into a picture of its own, taking over the bitmap. A null
// bitmap and a failed attach both become a null pointer, so callers have one test for refusal.
std::unique_ptr<img::CDibImage> FromDib(img::PackedDib dib) {
    auto out = std::make_unique<img::CDibImage>();
    if (dib.IsNull() || !out->Attach(std::move(dib))) return nullptr;
    return out;
}

// The selection channel of a picture: its red bytes.
std::vector<uint8_t> RedChannel(img::CDibImage& image) {
    // Packed one byte a pixel with no padding between rows: in a picture 10 wide, pixel (3, 2) is
    // at index 23. WriteChannel and the buffer regions use the same layout.
    std::vector<uint8_t> channel(size_t(image.width) * size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            channel[size_t(y) * size_t(image.width) + size_t(x)] = image.GetPixelAddress(x, y)[2];
    return channel;
}

// Expects a channel of exactly width x height bytes. Setting blue, green and red to the same value
// makes the saved picture a grey view of the selection.
void WriteChannel(img::CDibImage& image, const std::vector<uint8_t>& channel) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint8_t* p = image.GetPixelAddress(x, y);
            p[0] = p[1] = p[2] = channel[size_t(y) * size_t(image.width) + size_t(x)];
        }
}

// The cast keeps the low eight bits after the shift, so colour 0x000080FF with shift 8 gives 0x80.
uint8_t ColourByte(uint32_t colour, int shift) { return uint8_t(colour >> shift); }

// The pixel-region operations, over the whole picture.
bool RunRegion(img::CDibImage& image, std::unique_ptr<img::CDibImage>& result, std::string_view name,
               const Arguments& a, bool& handled) {
    // Tells RunMore whether the name belonged here, which the return value cannot do, since false
    // also means a refusal. It is set first so that every early return below counts as handled,
    // and is cleared only for a name that matches nothing.
    handled = true;
    img::PixelRegion whole;
    img::InitPixelRegion(whole, &image, 0, 0, image.width, image.height, true);
    // A colour 0x00BBGGRR in DIB order, then an opaque mask byte.
    const auto dibColour = [](uint32_t c) {
        // FF8000 arrives as 0x000080FF and becomes the bytes 0, 128, 255, 255: blue, green, red,
        // mask.
        return std::vector<uint8_t>{ColourByte(c, 16), ColourByte(c, 8), ColourByte(c, 0), 255};
    };
    if (name == "region-scale") {
        a.Expect(2, 3);
        img::RegionInterpolation how = img::RegionInterpolation::Linear;
        if (a.Count() > 2) {
            const std::string& kind = a.Text(2);
            if (kind == "cubic")
                how = img::RegionInterpolation::Cubic;
            else if (kind == "nearest")
                how = img::RegionInterpolation::Nearest;
            else if (kind != "linear")
                throw UsageError{"'" + kind + "' is not linear, cubic or nearest"};
        }
        const int w = a.Int(0), h = a.Int(1);
        // A size below 1 is a refusal with status 1, not a usage error, because the words
        // themselves were valid numbers.
        if (w < 1 || h < 1) return false;
        result = std::make_unique<img::CDibImage>();
        // A later failure may leave result holding an unfinished picture. That does no harm to the
        // output, because main looks at result only after Run has returned true.
        if (!result->Create(w, h, 24)) return false;
        image.FreeMask();
        img::PixelRegion out;
        img::InitPixelRegion(out, result.get(), 0, 0, w, h, true);
        return img::ScalePixelRegion(whole, out, how);
    }
    if (name == "region-subsample") {
        a.Expect(3, 3);
        const int w = a.Int(1), h = a.Int(2);
        if (w < 1 || h < 1) return false;
        result = std::make_unique<img::CDibImage>();
        if (!result->Create(w, h, 24)) return false;
        image.FreeMask();
        img::PixelRegion out;
        img::InitPixelRegion(out, result.get(), 0, 0, w, h, true);
        return img::SubsamplePixelRegion(whole, out, a.Int(0));
    }
    if (name == "region-convolve") {
        if (a.Count() < 3) throw UsageError{"region-convolve takes SIZE DIVISOR MODE WEIGHTS..."};
        const int size = a.Int(0);
        // SIZE is tested before it is multiplied, so a negative value never reaches the conversion
        // to size_t and the product stays at 9801 or less. A SIZE of 3 needs 3 + 9 = 12 arguments
        // in all.
        if (size < 1 || size > 99 || a.Count() != 3 + size_t(size) * size_t(size))
            throw UsageError{"region-convolve needs SIZE x SIZE weights (SIZE 1..99)"};
        std::vector<int32_t> kernel;
        for (size_t i = 3; i < a.Count(); ++i) kernel.push_back(a.Number<int32_t>(i));
        // Checked before the cast to ConvolveMode below, so only 0, 1 and 2 are passed on. Another
        // number is a refusal, whereas a wrong count of weights is a usage error.
        const int mode = a.Int(2);
        if (mode < 0 || mode > 2) return false;
        image.FreeMask();
        result = std::make_unique<img::CDibImage>();
        if (!result->Create(image.width, image.height, 24)) return false;
        img::PixelRegion out;
        img::InitPixelRegion(out, result.get(), 0, 0, image.width, image.height, true);
        if (!img::CopyPixelRegion(whole, out)) return false;
        return img::ConvolvePixelRegion(whole, out, kernel, size, a.Int(1), img::ConvolveMode(mode));
    }
    if (name == "region-shade") {
        a.Expect(2, 2);
        // Source and destination are the same region, so the picture is changed in place and
        // result stays null.
        return img::ShadePixelRegion(whole, whole, dibColour(a.Colour(0)), a.Int(1));
    }
    if (name == "region-flatten") {
        a.Expect(1, 1);
        // Without a mask there is nothing to flatten; this counts as success and the picture is
        // written with its colours as they were.
        if (!image.HasMask()) return true;
        if (!img::FlattenPixelRegion(whole, whole, dibColour(a.Colour(0)))) return false;
        // The mask may go only after the flattening, which reads it through the region; dropping
        // it then leaves a picture without transparency.
        image.FreeMask();
        return true;
    }
    const bool selection = name == "region-feather" || name == "region-grow" || name == "region-shrink" ||
                           name == "region-border" || name == "region-distance";
    // Any other name leaves here, before the channel is copied, and RunMore goes on with its own
    // list.
    if (!selection) {
        handled = false;
        return false;
    }
    std::vector<uint8_t> channel = RedChannel(image);
    img::PixelRegion region;
    // The region works directly on the memory of channel, so the vector must not be resized while
    // the region is in use. The effects change these bytes and the picture itself stays untouched
    // until WriteChannel.
    img::InitBufferRegion(region, channel.data(), nullptr, image.width, image.height, 1);
    bool ok = false;
    if (name == "region-feather") {
        a.Expect(2, 2);
        ok = img::FeatherPixelRegion(region, a.Real(0), a.Real(1));
    } else if (name == "region-grow") {
        a.Expect(2, 2);
        ok = img::GrowPixelRegion(region, a.Int(0), a.Int(1));
    } else if (name == "region-shrink") {
        a.Expect(3, 3);
        ok = img::ShrinkPixelRegion(region, a.Int(0), a.Int(1), a.Int(2) != 0);
    } else if (name == "region-border") {
        a.Expect(2, 2);
        ok = img::BorderPixelRegion(region, a.Int(0), a.Int(1));
    } else {
        a.Expect(0, 0);
        std::vector<float> map(channel.size());
        img::PixelRegion out;
        // Each map element is a four-byte float, hence the 4 bytes a pixel; the region only sees
        // raw bytes.
        img::InitBufferRegion(out, reinterpret_cast<uint8_t*>(map.data()), nullptr, image.width, image.height, 4);
        const float largest = img::DistanceMapPixelRegion(region, out);
        // A negative largest distance is the sign of failure; 0 is a valid answer.
        ok = largest >= 0;
        if (ok) {
            // The value is limited before the cast, which then drops the fraction: 2.8 is stored
            // as 2 and 300.5 as 255. The number printed below is the largest distance without this
            // limit.
            for (size_t i = 0; i < map.size(); ++i) channel[i] = uint8_t(std::min(255.0f, map[i]));
            std::printf("%.8g\n", double(largest));
        }
    }
    // A refused operation skips this, so the picture keeps both its pixels and its mask.
    if (ok) {
        image.FreeMask();
        WriteChannel(image, channel);
    }
    return ok;
}

// The drawing, filling, resizing, smoothing, blurring and palette operations.
bool RunMore(img::CDibImage& image, std::unique_ptr<img::CDibImage>& result, std::string_view name,
             const Arguments& a) {
    bool handled = false;
    // done has a meaning only when handled is true; for a name that is not a region operation it
    // is false as well.
    const bool done = RunRegion(image, result, name, a, handled);
    if (handled) return done;
    if (name == "line") {
        a.Expect(6, 7);
        img::CDrawLine line;
        // OPACITY is 100 when left out. The returned rectangle is printed and the operation always
        // counts as done, so a line cannot be refused.
        const img::Rect r = line.Draw(image, {a.Int(0), a.Int(1)}, {a.Int(2), a.Int(3)}, a.Int(4), a.Colour(5),
                                      a.Count() > 6 ? a.Int(6) : 100);
        PrintRect(r);
        return true;
    }
    // The comma operator completes Expect before the right-hand side is evaluated, so a wrong
    // count throws before any argument is read. The other one-line branches depend on the same
    // order.
    if (name == "replacecolour") return a.Expect(3, 3), img::ReplaceColor(image, a.Int(0), a.Colour(1), a.Colour(2));
    if (name == "flatten") return a.Expect(1, 1), img::FlattenMaskOnColor(image, a.Colour(0));
    if (name == "blendcolour")
        return a.Expect(2, 3), img::BlendWithColor(image, a.Colour(0), a.Int(1), a.Count() > 2 && a.Int(2) != 0);
    if (name == "floodfill" || name == "floodfillmask") {
        a.Expect(6, 6);
        // Both fills have the same signature, so one call serves the two names. The call takes its
        // values in another order than the command line: colour, tolerance and reference come
        // first, then X, Y and MODE.
        auto fill = name == "floodfill" ? img::FloodFill : img::FloodFillMask;
        return fill(image, a.Colour(2), a.Int(3), a.Colour(4), a.Int(0), a.Int(1), a.Int(5), nullptr);
    }
    if (name == "boundaryfill")
        return a.Expect(4, 4), img::BoundaryFill(image, a.Int(0), a.Int(1), a.Colour(2), a.Colour(3));
    if (name == "dab" || name == "maskdab") {
        a.Expect(name == "dab" ? 5 : 4, name == "dab" ? 5 : 4);
        // Kept in a variable and printed only after the call, because the help text promises the
        // corner of the dab while X and Y give its centre.
        img::LinePoint p{a.Int(0), a.Int(1)};
        if (name == "dab")
            img::PaintSquareDab(image, p, a.Int(2), a.Colour(3), a.Int(4));
        else
            img::SetMaskSquare(image, p, a.Int(2), uint8_t(std::clamp(a.Int(3), 0, 255)));
        std::printf("%d,%d\n", p.x, p.y);
        return true;
    }
    if (name == "resizenearest" || name == "resizegrey") {
        a.Expect(2, 4);
        // Each source dimension falls back to the picture's own size separately, so SWIDTH may be
        // given without SHEIGHT.
        const int sw = a.Count() > 2 ? a.Int(2) : image.width, sh = a.Count() > 3 ? a.Int(3) : image.height;
        result = FromDib(name == "resizenearest" ? img::ResizeNearest(image, a.Int(0), a.Int(1), sw, sh)
                                                 : img::ResizeNearestToGray(image, a.Int(0), a.Int(1), sw, sh));
        return result != nullptr;
    }
    if (name == "dither") return a.Expect(1, 1), img::DitherToBlackAndWhite(image, a.Int(0));
    if (name == "smooth3x3") {
        a.Expect(0, 0);
        // A null pointer stands for a picture without a mask; the same convention is used for
        // smoothmask.
        img::SmoothDibSection3x3(image, image.HasMask() ? image.mask.get() : nullptr);
        return true;
    }
    if (name == "smoothmask")
        return a.Expect(0, 0), img::SmoothBitmapInMask(image, image.HasMask() ? image.mask.get() : nullptr);
    if (name == "coverage") {
        a.Expect(3, 3);
        img::CDibImage grey;
        // A resize to the same size serves here purely as a conversion to 8-bit grey taken from
        // the red channel, which is the input the coverage step is given.
        if (!grey.Attach(img::ResizeNearestToGray(image, image.width, image.height, image.width, image.height)))
            return false;
        result = img::CreateImageFromCoverage(grey, a.Int(0), a.Int(1), a.Colour(2));
        return result != nullptr;
    }
    if (name == "croptomask") {
        a.Expect(1, 1);
        int left = 0, top = 0, right = 0, bottom = 0;
        // The box is in the coordinates of the uncropped picture and is printed only if the crop
        // succeeds.
        image.GetMaskBounds(&left, &top, &right, &bottom);
        result = img::CropToMaskBounds(image, a.Int(0));
        if (result) PrintRect(img::Rect{left, top, right, bottom});
        return result != nullptr;
    }
    if (name == "motionblur") return a.Expect(2, 2), img::MotionBlur(image, a.Int(0), a.Int(1));
    if (name == "spinblur") return a.Expect(1, 1), img::SpinBlur(image, a.Int(0));
    if (name == "zoomblur") return a.Expect(1, 1), img::ZoomBlur(image, a.Int(0));
    if (name == "octree") {
        a.Expect(1, 1);
        img::OctreePalette octree;
        // The steps have to run in this order, each working on what the one before it left in
        // octree; the first that fails stops the chain and refuses the operation.
        if (!octree.Init(a.Int(0)) || !octree.AddImage(image) || !octree.BuildPalette()) return false;
        const img::Palette& palette = octree.GetPalette();
        result = std::make_unique<img::CDibImage>();
        // One pixel for each palette entry. The width follows the number of entries in the
        // finished palette and not the COLOURS argument.
        if (!result->Create(palette.GetEntryCount(), 1, 24)) return false;
        for (int i = 0; i < palette.GetEntryCount(); ++i)
            result->SetPixelColor(
                i, 0, img::MakeRgb(palette[size_t(i)].peRed, palette[size_t(i)].peGreen, palette[size_t(i)].peBlue));
        return true;
    }
    // Reached only by a name with no branch in any of the three functions; main reports it like a
    // refusal.
    return false;
}

// Runs the operation; false when the effect refused.
bool Run(img::CDibImage& image, std::unique_ptr<img::CDibImage>& result, const Operation& op, const Arguments& a) {
    const std::string_view name = op.name;
    img::Rect rect;
    // A second picture that cannot be read is thrown as a usage error, so the exit status is 2, as
    // for IN, and not the 1 of a refused effect.
    auto otherPicture = [&](size_t i, img::CDibImage& other) {
        if (!Load(a.Text(i), other)) throw UsageError{"cannot read picture " + a.Text(i)};
    };
    if (name == "threshold") return a.Expect(1, 1), img::Threshold(image, a.Real(0));
    if (name == "solarize") return a.Expect(1, 1), img::Solarize(image, a.Real(0));
    if (name == "hide") {
        a.Expect(2, 2);
        img::CDibImage hidden;
        otherPicture(0, hidden);
        // The effect returns a new picture, or null when it refuses; image is not replaced until
        // main chooses what to save.
        result = img::HideImageInLowBits(image, hidden, a.Int(1));
        return result != nullptr;
    }
    if (name == "grey") return a.Expect(0, 0), img::ConvertToGrey(image);
    if (name == "softblur")
        return a.Expect(1, 2), img::SoftBlur(image, a.Int(0), nullptr, a.Count() > 1 ? a.Int(1) : 0);
    if (name == "blend") {
        a.Expect(2, 2);
        img::CDibImage other;
        otherPicture(0, other);
        // The value is dropped on purpose: BlendImage takes ALPHA as text, and reading it here
        // first turns a word such as "abc" into a usage error.
        a.Int(1);
        return img::BlendImage(image, a.Text(1).c_str(), img::kBlendOpacity, other);
    }
    if (name == "oilpaint") return a.Expect(1, 1), img::OilPaint(image, a.Int(0));
    if (name == "median") return a.Expect(1, 1), img::Median(image, a.Int(0));
    if (name == "despeckle") return a.Expect(1, 1), img::Despeckle(image, a.Int(0));
    if (name == "findedges") return a.Expect(1, 1), img::FindEdges(image, a.Int(0));
    if (name == "sketch") return a.Expect(1, 1), img::Sketch(image, a.Int(0));
    if (name == "diffuse")
        return a.Expect(1, 2), img::Diffuse(image, a.Int(0), nullptr, a.Count() > 1 ? a.Number<uint32_t>(1) : 1);
    if (name == "median3x3") return a.Expect(0, 0), img::MedianFilter3x3(image);
    if (name == "mean3x3") return a.Expect(0, 0), img::MeanFilter3x3(image);
    if (name == "emboss") return a.Expect(4, 4), img::Emboss(image, a.Int(0) != 0, a.Real(1), a.Real(2), a.Real(3));
    // Outside pixels are white by default; white reads the same in RRGGBB and in 0x00BBGGRR order.
    if (name == "pinch") return a.Expect(1, 2), img::Pinch(image, a.Real(0), a.Count() > 1 ? a.Colour(1) : 0xFFFFFF);
    if (name == "motiontrail") return a.Expect(2, 2), img::MotionTrail(image, a.Int(0), a.Int(1));
    if (name == "bevel") return a.Expect(3, 3), img::BevelEdges(image, a.Int(0), a.Int(1), a.Int(2) != 0);
    if (name == "frame") {
        a.Expect(7, 7);
        // The fields are filled by position from the first six arguments, so the order of the
        // members of FrameSpec has to match the order in the help text.
        img::FrameSpec spec{a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
        if (!img::AddFrame(image, spec, a.Colour(6), nullptr, rect)) return false;
        PrintRect(rect);
        return true;
    }
    if (name == "border") {
        a.Expect(3, 3);
        if (!img::AddBorder(image, a.Int(0), a.Int(1), a.Colour(2), nullptr, rect)) return false;
        PrintRect(rect);
        return true;
    }
    if (name == "trim") {
        a.Expect(7, 7);
        img::TrimSpec spec{a.Int(0), a.Int(1), a.Int(2), a.Int(3)};
        // rect is filled in by the call and printed only on success, so a refused trim leaves
        // standard output empty.
        if (!img::Trim(image, spec, a.Int(4), a.Int(5), a.Int(6), rect)) return false;
        PrintRect(rect);
        return true;
    }
    if (name == "gradient")
        return a.Expect(6, 6),
               img::FillLinearGradient(image, a.Int(0), a.Int(1), a.Int(2), a.Int(3), a.Colour(4), a.Colour(5));
    return RunMore(image, result, name, a);
}

// Gives the cause for the message of psd-layers. Results without a case of their own get the
// helper text if IsHelperFailure says so, and otherwise an empty string.
const char* ReasonText(img::DecodeResult result) {
    switch (result) {
    case img::DecodeResult::Truncated: return "the file ends before the picture does";
    case img::DecodeResult::TooLarge: return "beyond the size limits";
    case img::DecodeResult::Unsupported: return "a kind of file this program does not read";
    case img::DecodeResult::Damaged: return "damaged";
    default: return img::IsHelperFailure(result) ? "the picture helper failed" : "";
    }
}

// psd-layers: the flattened layers of IN onto the colour (the editor's background by default).
int FlattenLayeredFile(const char* in, const char* out, int argc, char** argv) {
    img::ImagingSettings settings;
    try {
        // Takes the last row of kOperations as its own, for the error messages. main has already
        // made sure that argc is at least 4, so the range is valid and is empty when no colour was
        // given.
        Arguments a(std::vector<std::string>(argv + 4, argv + argc), kOperations[std::size(kOperations) - 1]);
        a.Expect(0, 1);
        // Without an argument the default background of ImagingSettings stays in force.
        if (a.Count() == 1) settings.editorBackgroundColor = a.Colour(0);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "imgop: %s\n", e.text.c_str());
        return 2;
    }
    // Checked separately so that a missing file or a directory gives status 2; once the file is
    // there, a failure to decode it gives status 1.
    if (!std::filesystem::is_regular_file(in)) {
        std::fprintf(stderr, "imgop: cannot read picture %s\n", in);
        return 2;
    }
    img::DecodeResult reason = img::DecodeResult::Ok;
    std::unique_ptr<img::CDibImage> picture = img::LoadLayeredPsd(std::filesystem::path(in), reason, settings);
    if (!picture) {
        std::fprintf(stderr, "imgop: psd-layers: %s: %s; nothing written\n", in, ReasonText(reason));
        return 1;
    }
    picture->saveBitCount = 24;
    if (!picture->SaveAs(out, img::kSavePng)) {
        std::fprintf(stderr, "imgop: cannot write %s\n", out);
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is recognised only as the sole argument; with more words, "--help" is taken as the name
    // of the input file.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    // Guarantees that argv[1] to argv[3] exist. With exactly four entries the operation simply
    // gets an empty argument list.
    if (argc < 4) {
        Usage(stderr);
        return 2;
    }
    const Operation* op = nullptr;
    for (const Operation& o : kOperations)
        if (std::strcmp(o.name, argv[3]) == 0) op = &o;
    if (!op) {
        std::fprintf(stderr, "imgop: unknown operation '%s'\n\n", argv[3]);
        Usage(stderr);
        return 2;
    }
    // Has to come before Load, because this operation reads IN with LoadLayeredPsd and does its
    // own saving and error reporting.
    if (std::strcmp(op->name, "psd-layers") == 0) return FlattenLayeredFile(argv[1], argv[2], argc, argv);
    img::CDibImage image;
    if (!Load(argv[1], image)) {
        std::fprintf(stderr, "imgop: cannot read picture %s\n", argv[1]);
        return 2;
    }
    std::unique_ptr<img::CDibImage> result;
    try {
        // Saving comes after this block, so neither a refusal nor a usage error creates or changes
        // OUT.
        if (!Run(image, result, *op, Arguments(std::vector<std::string>(argv + 4, argv + argc), *op))) {
            std::fprintf(stderr, "imgop: %s refused the picture or its arguments; nothing written\n", op->name);
            return 1;
        }
    } catch (const UsageError& e) {
        std::fprintf(stderr, "imgop: %s\n", e.text.c_str());
        return 2;
    }
    // Effects that build a new picture leave it in result; the others changed image in place and
    // left result null.
    img::CDibImage& out = result ? *result : image;
    out.saveBitCount = 24;
    if (!out.SaveAs(argv[2], img::kSavePng)) {
        std::fprintf(stderr, "imgop: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
