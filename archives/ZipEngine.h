// The ZIP engine: dunzipS lists and extracts, dzipS adds, updates and freshens. Both carry out
// a command record (ZipCommandRecords.h) over libzip, synchronously on the calling thread, and
// return the engine's result code.
#pragma once

#include <filesystem>

#include "archives/ZipCommandRecords.h"
#include "common/FileTypeCodes.h"

namespace orv::archives {

int dunzipS(UnzipCommandRecord& record);
int dzipS(ZipCommandRecord& record);

// Whether a file is a ZIP archive at all is the common file-type test IsZipArchive.

// An entry name in DOS 8.3 form: at most 8 characters before the dot and 3 after.
std::string ToShortName(std::string_view name);

}  // namespace orv::archives
