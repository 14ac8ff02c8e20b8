// Macintosh files sent as text: BinHex 4.0 and the older hex format with "***" sections. The
// file lists as one entry named by the Macintosh name inside it; extraction writes its data
// fork, or its resource fork when the data fork is empty.
#pragma once

#include <filesystem>
#include <string>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv::archives {

// Fills the entry (sizes and date of the file itself; the Macintosh name with "/" shown as
// "\"). False when the file is not BinHex or its header is damaged.
bool ListBinHexFile(const std::filesystem::path& path, ZIPINFO& entry);
// Writes the fork into destFolder. The fork's check value must match; the file appears only
// when complete. A "/" in the Macintosh name becomes "_" on disk.
bool ExtractBinHexFile(const std::filesystem::path& path, const std::filesystem::path& destFolder,
                       ExtractBudget& budget, std::filesystem::path* written = nullptr, std::string* error = nullptr);

// CRC-16 with polynomial 0x1021, initial value 0, no reflection (the BinHex check value).
uint16_t BinHexCrc(uint16_t crc, uint8_t byte);

}  // namespace orv::archives
