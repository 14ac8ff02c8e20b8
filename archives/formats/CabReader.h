// Cabinet (.cab) archives: the listing walks the cabinet's own directory (CFHEADER, CFFOLDER,
// CFFILE), so files continued from an earlier cabinet show as "Partial " entries; extraction
// decompresses through libmspack.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv::archives {

struct CabFileRecord {
    std::string name;  // as stored, '\'-separated
    uint32_t size = 0;
    uint32_t folderOffset = 0;
    uint16_t folder = 0;  // 0xFFFD/0xFFFE/0xFFFF mark files continued across cabinets
    uint16_t date = 0, time = 0, attributes = 0;
    bool partial = false;  // began in an earlier cabinet
};

struct CabDirectory {
    uint16_t folderCount = 0;
    std::vector<uint16_t> compression;  // typeCompress of each folder
    std::vector<CabFileRecord> files;
    std::string previousCabinet, nextCabinet, nextDisk;
};

// Reads the directory of a cabinet. False when the file is not a cabinet or is damaged.
bool ReadCabDirectory(const std::filesystem::path& path, CabDirectory& dir);

int CountCabEntries(const std::filesystem::path& path);
int ListCabEntries(const std::filesystem::path& path, std::vector<ZIPINFO>& out);
// Writes entry n (the listing's record index) into destFolder, with the cabinet's date and
// time and its read-only attribute. Following cabinets of a set are looked for beside this
// one; a missing one fails the extraction of files that need it.
bool ExtractCabEntry(const std::filesystem::path& cabinet, const std::filesystem::path& destFolder, int n,
                     bool keepFolders, ExtractBudget& budget, std::filesystem::path* written = nullptr,
                     std::string* error = nullptr);

// Extracts entries of one cabinet, keeping it (and the cabinets of its set that an entry
// needed) open between entries: entries taken in order from a solid folder are decompressed
// in one pass.
class CabExtractor {
public:
    explicit CabExtractor(std::filesystem::path cabinet);
    ~CabExtractor();
    CabExtractor(const CabExtractor&) = delete;
    CabExtractor& operator=(const CabExtractor&) = delete;

    bool Extract(int n, bool keepFolders, const std::filesystem::path& destFolder, ExtractBudget& budget,
                 std::filesystem::path* written = nullptr, std::string* error = nullptr);

private:
    struct State;
    std::filesystem::path path_;
    std::unique_ptr<State> state_;
};

}  // namespace orv::archives
