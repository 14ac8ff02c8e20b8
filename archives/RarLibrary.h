// RAR listing and extraction over libarchive, in the shape of the RAR library calls the
// listers and the extraction driver make: open, read a header, process (skip or extract) the
// entry, close. libarchive cannot decrypt RAR entries: encrypted entries are listed with the
// encrypted flag and refused on extraction with kRarMissingPassword.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv::archives {

enum RarResult : int {
    kRarSuccess = 0,
    kRarEndArchive = 10,
    kRarNoMemory = 11,
    kRarBadData = 12,
    kRarBadArchive = 13,
    kRarUnknownFormat = 14,
    kRarOpenError = 15,
    kRarCreateError = 16,
    kRarReadError = 18,
    kRarWriteError = 19,
    kRarMissingPassword = 22,
    // Of RARProcessFile with a budget: the replace question kept the existing file, or cancelled.
    kRarKept = 100,
    kRarCancelled = 101,
};

enum RarOpenMode : unsigned { kRarOpenList = 0, kRarOpenExtract = 1 };
enum RarOperation : int { kRarSkip = 0, kRarTest = 1, kRarExtract = 2 };

struct RAROpenArchiveData {
    std::string ArcName;
    unsigned OpenMode = kRarOpenList;
    int OpenResult = 0;
    std::string* CmtBuf = nullptr;  // archive comment (libarchive gives none for RAR)
    unsigned CmtBufSize = 0;
};

struct RARHeaderData {
    std::string FileName;   // '/'-separated as libarchive gives it
    uint64_t PackSize = 0;  // libarchive does not say: the unpacked size
    uint64_t UnpSize = 0;
    uint32_t FileCRC = 0;   // not available through libarchive
    uint32_t FileTime = 0;  // MS-DOS date (high 16 bits) and time (low 16 bits), local
    uint32_t FileAttr = 0;  // DOS attributes
    uint32_t Method = 0;
    bool Encrypted = false;
    bool IsFolder = false;
    bool IsLink = false;
    int64_t Mtime = 0;
    uint32_t Mode = 0644;
};

// Callback: (message, user data, first parameter, second parameter); kept for the shape of
// the calls. libarchive reads single-volume archives only, so no volume message comes.
using RarCallback = int (*)(unsigned message, void* user, intptr_t p1, intptr_t p2);

class RarArchive;

std::unique_ptr<RarArchive> RAROpenArchive(RAROpenArchiveData& data);
void RARSetCallback(RarArchive& archive, RarCallback callback, void* user);
int RARReadHeader(RarArchive& archive, RARHeaderData& header);
// kRarSkip passes over the entry's data; kRarTest decodes it; kRarExtract writes it to
// destName (a full path made safe by the caller) under the budget, whose replace question is
// asked (once the data is complete) when destName exists.
int RARProcessFile(RarArchive& archive, int operation, const std::filesystem::path& destName = {},
                   ExtractBudget* budget = nullptr, const std::string& entryName = {});
int RARCloseArchive(std::unique_ptr<RarArchive> archive);

// The listers and the extraction call of the RAR kind.
int CountRarEntries(const std::filesystem::path& path, std::string* comment);
int ReadRarEntries(const std::filesystem::path& path, std::vector<ZIPINFO>& out, size_t max);
bool ExtractRarEntry(const std::filesystem::path& archive, const std::string& name, int index, bool keepFolders,
                     const std::filesystem::path& destFolder, ExtractBudget& budget,
                     std::filesystem::path* written = nullptr, std::string* error = nullptr);

// An archive kept open across the entries of one extraction run: entries asked for in archive
// order are reached by reading on; an earlier one opens the archive again. Extract() is
// ExtractRarEntry's work; an existing file is replaced only when the budget's replace question
// allows it, and every failure names the entry.
class RarExtractor {
public:
    explicit RarExtractor(std::filesystem::path archive);
    ~RarExtractor();
    RarExtractor(const RarExtractor&) = delete;
    RarExtractor& operator=(const RarExtractor&) = delete;

    bool Extract(const std::string& name, int index, bool keepFolders, const std::filesystem::path& destFolder,
                 ExtractBudget& budget, std::filesystem::path* written = nullptr, std::string* error = nullptr);

private:
    std::filesystem::path path_;
    std::unique_ptr<RarArchive> arc_;
    int next_ = 0;              // index of the next header to read
    bool dataPending_ = false;  // the last header's data is still to be passed over
};

}  // namespace orv::archives
