// Extraction of one listed entry through the reader of its archive's kind (every kind but ZIP,
// whose engine has settings of its own): the one place that knows which reader takes which
// kind and which message names its failure. The entry views and the Unzip Files runs share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv::archives {

class TarArchive;
class RarExtractor;
class CabExtractor;

// The readers that keep their archive open between the entries of one run.
struct KindReaders {
    KindReaders();
    ~KindReaders();
    KindReaders(const KindReaders&) = delete;
    KindReaders& operator=(const KindReaders&) = delete;
    std::unique_ptr<TarArchive> tar;
    std::unique_ptr<RarExtractor> rar;
    std::unique_ptr<CabExtractor> cab;
};

struct KindEntryResult {
    bool ok = false;
    std::filesystem::path written;  // the file or folder written
    std::string error;              // why not (may be empty)
    unsigned failText = 0;          // the kind's failure message (resource text id)
};

// True for the kinds the ZIP engine extracts: ZIP, and any kind no reader here takes.
bool IsZipEngineKind(int32_t kind);

// Extracts the entry at `position` of the listing of `archive` under `dest`, keeping the
// entry's stored folders when `keepFolders` is set (the text kinds have none). ZIP and unknown
// kinds fail.
KindEntryResult ExtractKindEntry(KindReaders& readers, int32_t kind, const std::filesystem::path& archive,
                                 const ZIPINFO& entry, size_t position, bool keepFolders,
                                 const std::filesystem::path& dest, ExtractBudget& budget, const ExtractLimits& limits);

}  // namespace orv::archives
