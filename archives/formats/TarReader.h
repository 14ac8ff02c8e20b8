// TAR archives (v7, ustar, GNU and pax): every entry that has data is listed, and one entry at
// a time is copied out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv::archives {

// An octal number field: leading blanks, octal digits, then NUL, a blank or the field's end.
// A field whose first byte has the high bit set holds a big-endian binary number (GNU and
// star base-256). -1 for a malformed field.
int64_t ParseTarOctal(size_t length, const char* text);

struct TarEntry {
    std::string name;      // as stored, '/'-separated, long names and pax paths applied
    uint64_t size = 0;
    int64_t mtime = 0;
    uint32_t mode = 0644;
    char type = '0';
    uint64_t dataOffset = 0;  // where the entry's data starts in the file
};

// Walks the entries with data in archive order. Links, long-name and pax headers are applied
// or passed over; the walk ends at the end of the file, at the zero blocks, or at a header
// whose checksum is wrong.
class TarWalker {
public:
    explicit TarWalker(const std::filesystem::path& path);
    ~TarWalker();
    TarWalker(const TarWalker&) = delete;
    TarWalker& operator=(const TarWalker&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Next(TarEntry& entry);
    // True when the walk ended at a damaged header rather than at the end.
    bool Damaged() const { return damaged_; }
    int Fd() const { return fd_; }

private:
    bool ReadBlock(uint8_t* block);
    bool ReadData(uint64_t size, std::string& out);
    int fd_ = -1;
    uint64_t offset_ = 0;
    uint64_t fileSize_ = 0;
    bool damaged_ = false;
};

// The listing name of a stored name: '/' becomes '\', and a leading ".\" loses its dot.
std::string TarListingName(std::string_view stored);

int CountTarEntries(const std::filesystem::path& path);
// Appends one record per entry with data; returns how many.
int ListTarEntries(const std::filesystem::path& path, std::vector<ZIPINFO>& out);

// Writes entry n into destFolder (its folders kept when keepFolders), with its time and
// permission bits. `name` may be empty (the header's name is used). False on any failure, with
// the reason in *error.
bool ExtractTarEntry(const std::filesystem::path& archive, const std::string& name, int n, bool keepFolders,
                     const std::filesystem::path& destFolder, ExtractBudget& budget,
                     std::filesystem::path* written = nullptr, std::string* error = nullptr);

}  // namespace orv::archives
