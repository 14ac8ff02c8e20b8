// Mail files read as archives: the header fields and parameters of a MIME message, its parts
// walked in order (multipart bodies, attached messages, a plain body handed to the posting
// scanner), each leaf part counted, listed with its decoded size, or decoded into a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv::archives::mail {

class MimeReader;

// Limits of one walk.
struct MimeLimits {
    int maxDepth = 100;                       // multiparts and attached messages together
    size_t maxHeaderBytes = size_t(1) << 20;  // per message; the rest is skipped
    size_t maxParamBytes = size_t(64) << 10;  // per parameter value
    // What the walk's arena may take (the names given and the split messages open); past it the
    // walk stops with "Out of memory".
    size_t maxWalkBytes = size_t(256) << 20;
};

enum class MimeEncoding { None, Base64, QuotedPrintable };

struct MimeHeader {
    std::string contentType;
    std::string transferEncoding;
    std::string disposition;
    std::string contentMd5;
    std::string subject;
    std::string text;  // the header lines as read (at most the header limit)
    bool mimeVersion = false;
    bool any = false;  // at least one header line was read
};

// Reads header lines up to and including the empty line that ends them; a line that is not a
// header line is put back. Header text past the limit is read and dropped.
MimeHeader ReadMimeHeader(MimeReader& reader, const MimeLimits& limits = {});
// A "name: value" line: printable characters other than blanks up to the colon.
bool IsHeaderLine(std::string_view line);
MimeEncoding ParseTransferEncoding(std::string_view value);
// "type/subtype" in lower case, blanks and comments dropped; empty when absent.
std::string MediaTypeOf(std::string_view contentType);
// The first parameter of that name (ASCII case ignored), unquoted; none when absent or when its
// quote is not closed.
std::optional<std::string> GetContentParam(std::string_view field, std::string_view name,
                                           const MimeLimits& limits = {});
// A file name from a parameter: the plain form, else the RFC 2231 form (percent escapes and
// continuations, converted to UTF-8); encoded words are decoded in either.
std::optional<std::string> GetNameParam(std::string_view field, std::string_view name, const MimeLimits& limits = {});
// Encoded words (=?charset?B|Q?text?=) turned into UTF-8; other text unchanged.
std::string DecodeEncodedWords(std::string_view text);
// The name a part is extracted under: what follows the last "/" or "\", "part<k>" for "", "."
// and "..", at most 255 bytes cut at a UTF-8 boundary keeping the extension.
std::string CleanMimeName(std::string_view raw, int partNumber);

// Entry points. The part count (0 when none or unreadable).
int CountMimeParts(const std::filesystem::path& file, const MimeLimits& limits = {});
// One entry a part: its name, decoded size (unpackedSize) and encoded size (packedSize).
int ListMimeParts(const std::filesystem::path& file, std::vector<ZIPINFO>& entries, const MimeLimits& limits = {});
// Writes part `index` (from 0) under `folder`. True only when that part was written whole.
bool ExtractMimePart(const std::filesystem::path& file, int index, const std::filesystem::path& folder,
                     ExtractBudget& budget, std::filesystem::path* written, std::string* error);
// The walks over mail files started in this process (for diagnostics and tests).
uint64_t MimeWalksStarted();

// One wanted part of a multi-part extraction: the file written, or why not.
struct ExtractedMimePart {
    int index = -1;
    std::filesystem::path written;
    std::string error;
    bool ok = false;
};
// Writes every part of `indexes` under `folder` in one walk of the file; `results` holds one
// row per index, in the same order. True only when all were written whole. Parts whose
// Content-MD5 differs from their decoded content are kept and named in one warning. A walk
// that passes the allocation limit tells "Out of memory" and fails (its entry points answer 0).
bool ExtractMimeParts(const std::filesystem::path& file, const std::vector<int>& indexes,
                      const std::filesystem::path& folder, ExtractBudget& budget,
                      std::vector<ExtractedMimePart>& results, std::string* error, const MimeLimits& limits = {});
// The text before the message's header (the header is the block of header lines that holds
// "MIME-Version:"). False when the file cannot be read.
bool ReadMimePreamble(const std::filesystem::path& file, std::string& text);

}  // namespace orv::archives::mail
