// The ZIP engine: dunzipS lists and extracts, dzipS adds, updates and freshens. Both carry out
// a command record (ZipCommandRecords.h) over libzip, synchronously on the calling thread, and
// return the engine's result code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "archives/ZipCommandRecords.h"
#include "common/FileTypeCodes.h"

namespace orv::archives {

int dunzipS(UnzipCommandRecord& record);
int dzipS(ZipCommandRecord& record);

// Reports a failed extraction result through the record's message callback, as dunzipS does at
// the end of a call: for callers that run several calls as one operation (retries after a wrong
// decryption code) and report only the operation's outcome. Nothing for 0, a cancel or the end
// of a listing. Returns the code reported (0: none).
int ReportUnzipResult(UnzipCommandRecord& record, int result);

// 1 when the file is a regular file carrying a ZIP signature (a local header at its start, or
// an end-of-central-directory record in its last 64 KiB, as in self-extracting programs) that
// libzip opens; else 0. Without libzip's consistency check, which refuses archives that other
// readers take (padding before the central directory, data descriptors, repeated names).
int IsZipFile(const std::filesystem::path& path);

// Registers the ZIP test with the common file-type tests (orv::IsZipArchive). Every program
// calls it once at start-up, before any file type is asked for.
void RegisterFileTypeTests();

// A string-table text with its "%s", "%u" and "%d" places filled in order by `values`.
std::string ResourceTextWith(unsigned id, std::initializer_list<std::string> values);

// The status text of an extraction step: "Extracting N of M name".
std::string ExtractingStatusText(uint64_t n, uint64_t m, const std::string& name);

// An entry name in DOS 8.3 form: at most 8 characters before the dot and 3 after.
std::string ToShortName(std::string_view name);

}  // namespace orv::archives
