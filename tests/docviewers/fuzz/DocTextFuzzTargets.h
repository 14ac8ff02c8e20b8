// One entry per document-text parser, taking arbitrary bytes: run by the libFuzzer programs (a
// separate clang build, see tests/docviewers/CMakeLists.txt) and by the replay test over the
// saved corpora.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::doc::fuzz {

// The compound-file reader: open, then read every stream of the root storage.
int FuzzCompoundFile(const uint8_t* data, size_t size);
// The Word piece-table walk: the bytes are the main stream, and also the table stream.
int FuzzWordPieceTable(const uint8_t* data, size_t size);
// Header analysis and decoding of a file as stored, and the whole import under each extension.
int FuzzDocumentHeader(const uint8_t* data, size_t size);
// The resource viewer: the bytes as a program file walked to every picture and dialog template,
// and as a bare template and a bare DIB (tests/docviewers/fuzz/ResViewFuzzTarget.cpp).
int FuzzResourceViewer(const uint8_t* data, size_t size);
// The word processor's RTF reader and writer (tests/docviewers/fuzz/RtfFuzzTarget.cpp).
int FuzzRtfReader(const uint8_t* data, size_t size);

}  // namespace orv::doc::fuzz
