// A small byte source for the DICOM, DCX and PNM readers: bytes, 16- and 32-bit integers in
// either byte order, blocks, lines and seeks over a block of memory (or a stream read into one).
// Reads never fail loudly: a short read shows in the count it returns, in the end flag and in
// the sentinels 0xFFFF and -1 of the integer reads. Bounds checks are the byte reader's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "common/ByteReader.h"

namespace img {

constexpr size_t kReaderLineMax = 2052;  // bytes ReaderGetLine stores before its NUL

struct BinaryReader {
    orv::ByteReader bytes;
    std::vector<uint8_t> owned;  // the stream form's copy of the file
    bool atEnd = false;          // a read delivered fewer bytes than asked
};

void ReaderInit(BinaryReader& reader);
// Binds the reader to the rest of an open stream (read into memory); 1, or 0 when it cannot be read.
int ReaderAttachFile(std::FILE* stream, BinaryReader& reader);
// Binds the reader to bytes the caller keeps alive.
void ReaderAttachMemory(BinaryReader& reader, std::span<const uint8_t> block);
void ReaderClose(BinaryReader& reader);
uint32_t ReaderGetSize(const BinaryReader& reader);
bool ReaderAtEnd(const BinaryReader& reader);
// Up to count bytes into destination; the number delivered (fewer sets the end flag).
size_t ReaderRead(BinaryReader& reader, size_t count, void* destination);
// 0-255, or -1 at the end.
int ReaderGetByte(BinaryReader& reader);
// 0xFFFF / -1 (as 0xFFFFFFFF) when nothing could be read; a value cut short has zero for its
// missing bytes.
uint16_t ReaderGetU16LE(BinaryReader& reader);
uint16_t ReaderGetU16BE(BinaryReader& reader);
uint32_t ReaderGetU32LE(BinaryReader& reader);
uint32_t ReaderGetU32BE(BinaryReader& reader);
// Bytes up to a carriage return or line feed (replaced by the NUL) or kReaderLineMax bytes;
// buffer holds kReaderLineMax + 1 bytes. Null when the data ends before a line end.
char* ReaderGetLine(BinaryReader& reader, char* buffer);
// Origin 0 start, 1 position, 2 end. The new position, or -1 (nothing changed) outside 0..size.
int64_t ReaderSeek(BinaryReader& reader, int64_t offset, int origin);
int64_t ReaderTell(const BinaryReader& reader);
// Reverse every 2- or 4-byte group of the buffer in place (a trailing part group is left).
void SwapBytes16(void* buffer, size_t length);
void SwapBytes32(void* buffer, size_t length);

}  // namespace img
