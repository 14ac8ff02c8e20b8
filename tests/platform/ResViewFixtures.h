// A program file for the resource viewer's tests, made at test time: pictures by ImageMagick and
// icotool, bitmaps of every depth written here (short colour tables, bit fields, top-down rows),
// and a resource script of icons, bitmaps, cursors, DIALOG and DIALOGEX templates, named and
// numbered, one in two languages, compiled by windres and linked by ld of mingw-w64.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/PeFixtures.h"

namespace orv::test {

inline bool HaveResViewTools() {
    return HavePeTools() && HaveTool("/usr/bin/icotool") && HaveTool("/usr/bin/wrestool") &&
           HaveTool("/usr/bin/convert");
}

// A bitmap file whose pixels follow a pattern of x and y.
struct TestBitmap {
    const char* file;
    int bits;
    int colorsUsed;  // palette entries written (bits <= 8)
    bool bitFields;  // 16 bits with RGB565 masks
    bool topDown;
};
inline constexpr TestBitmap kTestBitmaps[] = {
    {"b1.bmp", 1, 2, false, false},  {"b4.bmp", 4, 5, false, false},   {"b8.bmp", 8, 7, false, false},
    {"b16.bmp", 16, 0, true, false}, {"b24.bmp", 24, 0, false, false}, {"b32.bmp", 32, 0, false, false},
    {"btd.bmp", 24, 0, false, true},
};

inline std::string MakeTestBmp(const TestBitmap& b, int width = 13, int height = 7) {
    auto put16 = [](std::string& s, uint32_t v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& s, uint32_t v) {
        put16(s, v & 0xFFFF);
        put16(s, v >> 16);
    };
    const int stride = ((width * b.bits + 31) / 32) * 4;
    std::string header;
    put32(header, 40);
    put32(header, uint32_t(width));
    put32(header, uint32_t(b.topDown ? -height : height));
    put16(header, 1);
    put16(header, uint32_t(b.bits));
    put32(header, b.bitFields ? 3 : 0);
    put32(header, uint32_t(stride * height));
    put32(header, 2835);
    put32(header, 2835);
    put32(header, uint32_t(b.colorsUsed));
    put32(header, 0);
    if (b.bitFields) {
        put32(header, 0xF800);
        put32(header, 0x07E0);
        put32(header, 0x001F);
    }
    for (int i = 0; i < b.colorsUsed; ++i) {
        header += char(i * 53 % 256);  // blue, green, red, reserved
        header += char(i * 91 % 256);
        header += char(i * 37 % 256 + 10);
        header += char(0);
    }
    std::string rows(size_t(stride) * height, '\0');
    for (int y = 0; y < height; ++y) {
        // Stored rows run bottom-up unless the height is negative.
        const int stored = b.topDown ? y : height - 1 - y;
        auto* row = reinterpret_cast<uint8_t*>(&rows[size_t(stored) * stride]);
        for (int x = 0; x < width; ++x) {
            if (b.bits <= 8) {
                const unsigned v = unsigned(x + 2 * y) % unsigned(b.colorsUsed);
                const int perByte = 8 / b.bits;
                const int shift = 8 - b.bits * (x % perByte + 1);
                row[x / perByte] |= uint8_t(v << shift);
            } else if (b.bits == 16) {
                const unsigned v = ((x * 5) & 31) << 11 | ((y * 9) & 63) << 5 | ((x + y) & 31);
                row[2 * x] = uint8_t(v);
                row[2 * x + 1] = uint8_t(v >> 8);
            } else {
                const int n = b.bits / 8;
                row[n * x] = uint8_t(x * 19);
                row[n * x + 1] = uint8_t(y * 37);
                row[n * x + 2] = uint8_t(x * y * 7);
                if (n == 4) row[n * x + 3] = 0;
            }
        }
    }
    std::string file = "BM";
    put32(file, uint32_t(14 + header.size() + rows.size()));
    put32(file, 0);
    put32(file, uint32_t(14 + header.size()));
    return file + header + rows;
}

// The test's resource script. Named icons, a custom control class, and a resource with two
// languages (German listed first in the directory, as its language id is lower).
inline const char kResViewScript[] = R"(#define WS_POPUP 0x80000000
#define WS_CAPTION 0x00C00000
#define WS_SYSMENU 0x00080000
#define WS_VISIBLE 0x10000000
#define WS_TABSTOP 0x00010000
#define DS_MODALFRAME 0x80
#define DS_SETFONT 0x40
#define ES_AUTOHSCROLL 0x80
#define BS_AUTORADIOBUTTON 0x9
#define CBS_DROPDOWNLIST 0x3
#define SBS_VERT 0x1
LANGUAGE 9, 1
1 ICON "a.ico"
APPICON ICON "b.ico"
1 BITMAP "b1.bmp"
4 BITMAP "b4.bmp"
8 BITMAP "b8.bmp"
16 BITMAP "b16.bmp"
24 BITMAP "b24.bmp"
32 BITMAP "b32.bmp"
TOPDOWN BITMAP "btd.bmp"
5 CURSOR "c.cur"
ARROW CURSOR "c.cur"
100 DIALOG 10, 20, 180, 90
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Plain Dialog"
FONT 8, "MS Shell Dlg"
BEGIN
  DEFPUSHBUTTON "OK", 1, 120, 70, 50, 14
  PUSHBUTTON "Cancel", 2, 60, 70, 50, 14
  LTEXT "Name:", 101, 7, 9, 30, 8
  EDITTEXT 102, 40, 7, 130, 12, ES_AUTOHSCROLL
  CHECKBOX "Remember", 103, 7, 25, 60, 10
  GROUPBOX "Kind", 104, 7, 38, 100, 28
  LISTBOX 105, 110, 25, 60, 40
  ICON 1, 106, 150, 7, 20, 20
  CONTROL 8, 107, "Static", 0x0E, 150, 40, 20, 20
  CONTROL "NOSUCH", 108, "Static", 0x03, 150, 60, 20, 20
END
ABOUTBOX DIALOGEX 0, 0, 200, 60
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "About"
FONT 9, "Segoe UI", 400, 0, 1
BEGIN
  CONTROL "Fast", 201, "Button", BS_AUTORADIOBUTTON | WS_TABSTOP, 10, 10, 50, 10
  COMBOBOX 202, 70, 10, 60, 50, CBS_DROPDOWNLIST
  CONTROL "", 203, "msctls_progress32", 0, 10, 30, 120, 8
  CONTROL "", 204, "ScrollBar", SBS_VERT, 180, 5, 10, 50
END
201 DIALOG 0, 0, 100, 40
STYLE WS_POPUP | WS_CAPTION
CAPTION "Custom"
BEGIN
  CONTROL "x", 1, "KestrelGauge", WS_VISIBLE, 5, 5, 50, 10
END
LANGUAGE 7, 1
24 BITMAP "b8.bmp"
)";

// Makes every input file and the DLL ("res.dll") in the folder.
inline std::filesystem::path MakeResViewDll(const std::filesystem::path& folder, bool is64) {
    for (const TestBitmap& b : kTestBitmaps) WriteFile(folder / b.file, MakeTestBmp(b));
    RunOk({"/usr/bin/convert", "-size", "16x16", "xc:red", "-colors", "2", "r.png"}, folder);
    RunOk(
        {"/usr/bin/convert", "-size", "32x32", "xc:none", "-fill", "blue", "-draw", "circle 16,16 16,4", "PNG32:b.png"},
        folder);
    RunOk({"/usr/bin/convert", "-size", "48x48", "gradient:yellow-blue", "-depth", "8", "PNG32:p.png"}, folder);
    RunOk({"/usr/bin/icotool", "-c", "-o", "a.ico", "r.png", "b.png", "-r", "p.png"}, folder);
    RunOk({"/usr/bin/icotool", "-c", "-o", "b.ico", "b.png"}, folder);
    RunOk({"/usr/bin/icotool", "-c", "--cursor", "-X", "3", "-Y", "5", "-o", "c.cur", "b.png"}, folder);
    return MakePe(folder, "res", kResViewScript, is64);
}

}  // namespace orv::test
