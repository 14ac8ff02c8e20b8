// Reading RTF into the word processor's document, and writing it back.
//
// RTF is a tree of groups ({...}) holding control words (\b, \fs24, \'e9) and text. What makes
// it tricky: character and paragraph formats belong to the group and come back when it closes;
// text bytes are in the code page of the current font (\fcharset) or of the document
// (\ansicpg), a double-byte character may be split over two \'hh escapes, and \uN gives a
// UTF-16 unit followed by N fallback characters (\ucN) that a reader of Unicode drops; \binN
// embeds N raw bytes that must not be parsed; destinations a reader does not know are skipped
// when marked \*. Every count and length comes from the file, so each one is clamped here
// (RtfLimits) before it is used. Tests: tests/docviewers/RtfReaderTest.cpp (files made by
// pandoc, LibreOffice and unrtf at test time) and the fuzz target rtf_reader_fuzz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "docviewers/rtf/RtfModel.h"

namespace orv::docviewers::rtf {

struct RtfLimits {
    size_t maxDepth = 1000;  // deeper groups read as part of the deepest kept one
    size_t maxFonts = 4096;  // fonts past this read in the default face
    size_t maxColors = 4096;
    size_t maxPictureBytes = 64u << 20;  // one picture
    size_t maxAllPictureBytes = 256u << 20;
    size_t maxObjects = 10000;         // embedded objects kept; later ones show their result only
    size_t maxControlWordLength = 32;  // longer words are read through and ignored
    int32_t maxUnicodeSkip = 16;       // \ucN past this counts as this
};

enum class RtfReadResult : uint8_t {
    Ok,
    NotRtf,  // the bytes do not begin with "{\rtf"
};

// True when the bytes begin as an RTF file does ("{\rtf", blanks before it allowed).
bool LooksLikeRtf(std::string_view bytes);

// Reads an RTF file's bytes. A file that ends early or breaks a limit is read as far as it
// goes; `doc` then holds what came before.
RtfReadResult ReadRtf(std::string_view bytes, Document& doc, const RtfLimits& limits = {});

// The font words (\fN) of RTF bytes, in order, a \binN's bytes passed over: where each
// begins and ends (the blank that may end it left out) and its number (0 when it has none).
void ForEachFontWord(std::string_view rtf, const std::function<void(size_t begin, size_t end, int32_t number)>& each);

// The document as RTF: \ansicpg1252, every character past ASCII as \uN with "?" as fallback.
std::string WriteRtf(const Document& doc);
// The same bytes handed to `sink` in pieces of about a megabyte, in order. Stops as soon as the
// sink answers false, and then answers false itself.
using RtfSink = std::function<bool(std::string_view)>;
bool WriteRtf(const Document& doc, const RtfSink& sink);

}  // namespace orv::docviewers::rtf
