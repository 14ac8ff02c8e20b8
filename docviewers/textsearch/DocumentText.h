// The text of older word-processor files (Word in its binary formats, Windows Write, WordPerfect,
// Works, Ami Pro), read without the programs that made them: the file is classified by its first
// bytes, the right stream of a compound file is read, a Word piece table is walked, and the text
// range the header names is decoded into UTF-8 with CR LF line ends.
//
// Everything here works on byte spans and local state: conversions may run on any thread. Every
// offset and length read from a file is checked against the data it points into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/GlobalBlock.h"

namespace orv::doc {

// Document type codes of the RTF word processor.
enum DocumentCode : uint16_t {
    kCodePlainText = 300,
    kCodeAmiPro = 301,
    kCodeWord = 302,
    kCodeWordPerfect = 303,
    kCodeWrite = 304,
    kCodeWorks = 305,
    kCodeRtf = 306,
};

// What one conversion may produce or read.
struct DocumentTextLimits {
    // Characters a Word piece table may name in all (many pieces over the same text add up).
    uint64_t maxTextChars = uint64_t(1) << 28;
    // A compound-file stream larger than this is refused.
    uint64_t maxStreamSize = uint64_t(1) << 31;
};

enum class TextResult : uint8_t {
    Ok,
    Unknown,     // no known kind of document
    NotComplex,  // a Word 2 or 6/95 document that is not fast-saved: its text is read directly
    Damaged,     // offsets or sizes that cannot be right
    TooLarge,    // beyond the limits
    Unreadable,  // the file cannot be opened or read, or is no regular file
};

// ---- Classification ----

// True for the first two bytes of a Write or a binary Word file (31 BE, 9B A5, 97 A6, DB A5,
// DC A5, EC A5).
bool IsWriteOrWordSignature(std::span<const uint8_t> first);
// The code (301 to 305) the first bytes and the extension ("doc", any case, dot optional) give,
// or 0 for none.
uint16_t ClassifyDocumentBytes(std::span<const uint8_t> first, std::string_view extension);
// The same for a file (reads up to 110 bytes); 0 when it cannot be read, is empty or no regular file.
uint16_t ClassifyDocumentFile(const std::filesystem::path& path);

// ---- Compound-file streams ----

enum class StreamKind : uint8_t { Workbook = 0, WordDocument = 1, Works = 2, WordPerfect = 3, Table0 = 4, Table1 = 5 };

// The first stream of the kind held by the root storage of a compound file, whole, its size
// carried by the block; an empty block when the data is no compound file, no stream matches, the
// stream is empty or cannot be read.
GlobalBlock ReadCompoundDocumentStream(std::span<const uint8_t> file, StreamKind kind,
                                       const DocumentTextLimits& limits = {});

// ---- Word piece tables ----

// The text of a Word document by its piece table, as code points (8-bit pieces read as code
// page 1252, 16-bit pieces as UTF-16 with surrogate pairs joined). `table0`/`table1` are the
// table streams (empty when missing; the main stream then stands in). Word 97 documents are
// always walked; Word 2 and 6/95 ones only when fast-saved (else NotComplex).
TextResult ExtractWordText(std::span<const uint8_t> main, std::span<const uint8_t> table0,
                           std::span<const uint8_t> table1, std::u32string& out, const DocumentTextLimits& limits = {},
                           std::string* reason = nullptr);

// ---- Header analysis and decoding ----

// Where the text source came from.
enum class SourceType : uint8_t {
    File = 0,         // a file as stored, or a stream of a compound file
    WordText = 1,     // code points from ExtractWordText
    WorksStream = 2,  // the Works stream of a compound file
};

// Where the text lies and how to decode it.
struct DocumentHeader {
    uint16_t kind = 0;           // decoding kind: 2, 3, 4, 5, 6, 7, 9, 10 or 11
    uint64_t start = 0;          // first text byte
    uint64_t length = 0;         // text bytes, clamped to the source
    uint16_t paragraphMark = 0;  // 10 or 13
    uint16_t codeSet = 0;        // WordPerfect: 0 or 1
};

// The header rules for a byte source (File or WorksStream). nullopt for unknown first bytes, a
// field the source is too short for, or a text start or end outside the source.
std::optional<DocumentHeader> AnalyseDocumentHeader(std::span<const uint8_t> source, SourceType type);
// The header of extracted Word text of `length` characters.
DocumentHeader WordTextHeader(size_t length);

// Decodes the whole text range into UTF-8 (appended to `out`), a CR LF for every paragraph mark.
// Bytes are read as code page 1252.
void DecodeDocumentText(std::span<const uint8_t> source, const DocumentHeader& header, std::string& out);
// The same over extracted Word text (code points).
void DecodeDocumentText(std::u32string_view source, const DocumentHeader& header, std::string& out);

// ---- Whole files ----

// The text of a document in memory as the import gives it: classified (with the extension),
// the right stream read, extracted, analysed and decoded. `code` receives the type code (0 for
// none). Unknown when the kind is not known; an empty document gives Ok and no text.
TextResult DocumentBytesToText(std::span<const uint8_t> file, std::string_view extension, std::string& text,
                               uint16_t* code = nullptr, const DocumentTextLimits& limits = {});

// Reads a regular file whole (never blocks on a FIFO); false for anything else.
bool ReadRegularFile(const std::filesystem::path& path, std::vector<uint8_t>& out);

// The import of a file: its converted text, or a failure result. An empty file gives an empty
// text (Ok).
TextResult ImportDocumentText(const std::filesystem::path& path, std::string& text, uint16_t* code = nullptr,
                              const DocumentTextLimits& limits = {});

// Writes the text of a document into a text file and returns its path: `output` when given
// (replaced atomically), else a new file in the program's private temporary folder. An empty
// path when nothing was written: an unknown or empty document (no message), or a failed write
// (message 486, the output removed).
std::filesystem::path ConvertDocumentToTextFile(const std::filesystem::path& path,
                                                const std::filesystem::path& output = {},
                                                const DocumentTextLimits& limits = {});

}  // namespace orv::doc
