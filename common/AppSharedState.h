// The one shared record of Orvix: display metrics, the shared palette, print settings, search
// flags, the current file's path and type code, the current picture and the text font.
//
// The application owns one instance from start-up to exit and hands a reference to whoever needs
// it; there is no global pointer. Every field starts at zero (or empty) until somebody writes it.
// Sizes follow content: paths and texts are std::filesystem::path / std::string, byte blocks are
// GlobalBlock.
//
// Things that only the gui can make (the main window, the palette, the device bitmap of the
// current picture, the text font) are held as opaque handles: `GuiWindowRef` is a non-owning
// pointer the gui sets; `GuiObjectHandle` owns the gui object through the deleter the gui gave
// when it made it, so core code can drop one without knowing what it is.
//
// Nothing locks the record: it belongs to the user-interface thread. A worker copies the values
// it needs when its job is made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/GlobalBlock.h"

namespace orv {

using GuiWindowRef = void*;
using GuiObjectHandle = std::shared_ptr<void>;

// The text font of the text views, as the settings describe it (a logical-font description:
// height in logical units, negative for a character height, and the face name). The members the
// settings do not give stay zero.
struct TextLogFont {
    int32_t height = 0;
    int32_t width = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;
};

// The part of the record that routines working on the current picture receive by reference.
struct SharedViewBlock {
    int16_t printOption = 0;  // chosen picture print-size button, 3701 to 3704
    int16_t printXScale = 0;
    int16_t printYScale = 0;
    GuiObjectHandle hCurrentBitmap;  // current picture as a display bitmap (clipboard, printing)
    GlobalBlock currentDib;          // packed DIB of the current picture
    // Save options of the current picture: background colour, JPEG quality, interlace flag and
    // keep-alpha flag, in that order.
    int32_t saveOptions[4] = {0, 0, 0, 0};
    int32_t viewWidth = 0;  // display area of the current picture
    int32_t viewHeight = 0;
    GuiObjectHandle hTextFont;  // font of the text views, made by the gui from textLogFont
    TextLogFont textLogFont;
};

struct AppSharedState {
    int16_t colourDepthClass = 0;  // 1, 4, 8 or 24; 0 until a display of up to 24 bits is seen
    int32_t conversionMode = 0;
    int16_t saveBitDepth = 0;
    int32_t useActiveXPrint = 0;
    int32_t paperSize = 0;         // 0 Letter
    int32_t printOrientation = 0;  // 1 portrait
    int32_t printOutput = 0;
    int32_t printLayout = 0;
    int32_t printFontIndex = 0;
    int32_t printTab = 0;
    int32_t printOutline = 0;
    int32_t printHeader = 0;
    // The printer choice of the print set-up, in the byte form the print subsystem keeps.
    GlobalBlock hDevMode;
    GlobalBlock hDevNames;
    int32_t logPixelsX = 0;  // screen pixels per logical inch
    int32_t logPixelsY = 0;
    float marginTop = 0.0f;
    float marginBottom = 0.0f;
    float marginLeft = 0.0f;
    float marginRight = 0.0f;
    GuiWindowRef hMainWnd = nullptr;  // the main frame, set by the gui
    int32_t paletteSize = 0;          // 256, the entry count of the shared palette
    GuiObjectHandle hPalette;         // the shared display palette, or empty
    GlobalBlock paletteBlock;         // 1032-byte logical palette block (AllocPaletteBlock)
    int32_t paletteDevice = 0;        // 1 when the screen is a palette device
    uint16_t printPhotoOption = 0;
    uint16_t previewPaletteMode = 0;
    int16_t colourDepthClass2 = 0;  // the preview's copy of colourDepthClass
    uint16_t currentTypeCode = 0;   // file-type code of the current file
    int32_t searchWholeWord = 0;
    int32_t searchCase = 0;
    int32_t searchApprox = 0;
    int32_t searchSpreadsheet = 0;
    std::string searchText;             // text of the current content search
    std::filesystem::path currentPath;  // display path of the file being opened
    std::filesystem::path scratchPath;  // the shared path of the open dispatcher and friends
    GlobalBlock sharedTextBlock;        // path list read by the file lists (ResetSharedTextBlock)
    SharedViewBlock view;
};

}  // namespace orv
