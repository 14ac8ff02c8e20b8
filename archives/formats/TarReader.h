// TAR archives (v7, ustar, GNU and pax): every file, folder and link is listed, and entries are
// copied out one at a time from an archive opened and indexed once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"
#include "platform/fs/UniqueFd.h"

namespace orv::archives {

// An octal number field: leading blanks, octal digits, then NUL, a blank or the field's end.
// A field whose first byte has the high bit set holds a big-endian binary number (GNU and
// star base-256). -1 for a malformed field.
int64_t ParseTarOctal(size_t length, const char* text);

// One stretch of data of a sparse file: `length` bytes at `offset` of the real file.
struct TarSegment {
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct TarEntry {
    std::string name;         // as stored, '/'-separated, long names and pax paths applied
    uint64_t size = 0;        // the file's real size (a sparse file's holes included)
    uint64_t storedSize = 0;  // bytes of data in the archive
    int64_t mtime = 0;
    uint32_t mode = 0644;
    char type = '0';
    uint64_t dataOffset = 0;  // where the entry's data starts in the file
    std::string linkTarget;
    bool sparse = false;
    std::vector<TarSegment> segments;  // a sparse file's data, in order

    bool IsFolder() const { return type == '5' || type == 'D'; }
    bool IsLink() const { return type == '1' || type == '2'; }
};

// Walks the listed entries (files, sparse files, folders and links) in archive order.
// Long-name and pax headers are applied; devices, pipes and volume labels are passed over.
// The walk ends at the end of the file, at the zero blocks, or at a damaged header; then
// Damaged() is true and Error() says which entry and why.
class TarWalker {
public:
    explicit TarWalker(const std::filesystem::path& path);

    bool IsOpen() const { return fd_.valid(); }
    bool Next(TarEntry& entry);
    bool Damaged() const { return damaged_; }
    const std::string& Error() const { return error_; }
    int Fd() const { return fd_.get(); }

private:
    bool ReadBlock(uint8_t* block);
    bool ReadData(uint64_t size, std::string& out);
    bool Fail(std::string why);
    bool ReadSparseMap(TarEntry& e, const uint8_t* header);
    bool ReadSparseMapFromData(TarEntry& e);
    bool BodyFollows(uint64_t size) const;
    plat::UniqueFd fd_;
    uint64_t offset_ = 0;
    uint64_t fileSize_ = 0;
    bool damaged_ = false;
    std::string error_;
};

// The listing name of a stored name: '/' becomes '\', and a leading ".\" loses its dot.
std::string TarListingName(std::string_view stored);

int CountTarEntries(const std::filesystem::path& path);
// Appends one record per listed entry; returns how many. When the walk ended at a damaged
// header, *error names the entry and the reason (the entries before it are listed).
int ListTarEntries(const std::filesystem::path& path, std::vector<ZIPINFO>& out, std::string* error = nullptr);

// An archive opened once and indexed once, from which entries are extracted in any order.
class TarArchive {
public:
    explicit TarArchive(const std::filesystem::path& path);
    bool IsOpen() const { return walker_.IsOpen(); }
    const std::vector<TarEntry>& Entries() const { return entries_; }

    // Writes entry n into destFolder (its folders kept when keepFolders), with its time and
    // permission bits; a folder entry makes the folder. `name` may be empty (the header's name
    // is used). An existing file is replaced only when the budget's replace question allows
    // it. False on any failure, with the reason (naming the entry) in *error.
    bool Extract(const std::string& name, int n, bool keepFolders, const std::filesystem::path& destFolder,
                 ExtractBudget& budget, std::filesystem::path* written = nullptr, std::string* error = nullptr);

private:
    TarWalker walker_;
    std::vector<TarEntry> entries_;
    std::string indexError_;
};

// Extracts one entry of an archive opened for this call alone (TarArchive::Extract).
bool ExtractTarEntry(const std::filesystem::path& archive, const std::string& name, int n, bool keepFolders,
                     const std::filesystem::path& destFolder, ExtractBudget& budget,
                     std::filesystem::path* written = nullptr, std::string* error = nullptr);

}  // namespace orv::archives
