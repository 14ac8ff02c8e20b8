// Extracts one listed entry into the program's private temporary folder so that it can be
// opened, for every kind of container, and reports a failure with one message per kind.
// One extraction run (one entry, or the selected entry with the rest) opens its archive once
// and keeps one budget, so the limits hold across the run and time grows with the entries.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"

namespace orv::archives {

enum ExtractDestinationMode : int {
    kExtractToTempFolder = 0,     // the private temporary folder itself
    kExtractToArchiveFolder = 1,  // "Orvix90/<archive file name>" inside it
};

// What the extraction works on: the listing of the calling view (its own kind, archive path
// and block), so two views never mix their archives.
struct ExtractSource {
    int32_t kind = 0;
    std::filesystem::path archive;
    const ListingBlock* block = nullptr;
};

class ExtractDriver {
public:
    explicit ExtractDriver(ExtractSource source, const ExtractLimits& limits = {}, std::filesystem::path tempRoot = {});
    ~ExtractDriver();
    ExtractDriver(const ExtractDriver&) = delete;
    ExtractDriver& operator=(const ExtractDriver&) = delete;

    // Extracts the entry at `position` in the block. True on success; ExtractedEntryName()
    // then holds the written file's full path. A failure shows the kind's message through the
    // notifier (none for ZIP, whose engine result the caller has).
    bool ExtractArchiveEntry(size_t position, int destinationMode);
    // Exactly one selected position, else false without extracting.
    bool ExtractSelectedEntry(const std::vector<size_t>& selection, int destinationMode);
    // The selected entry, then every other entry of the list (their failures only reported);
    // ExtractedEntryName() is the selected entry's path.
    bool ExtractSelectedEntryWithRest(const std::vector<size_t>& selection, size_t listSize, int destinationMode);

    const std::filesystem::path& ExtractedEntryName() const { return extracted_; }
    // The destination folder of a mode (made when missing). Empty when it cannot be made.
    std::filesystem::path DestinationFolder(int destinationMode) const;
    // The last failure's detail (for logs and tests).
    const std::string& LastError() const { return error_; }
    int LastZipResult() const { return zipResult_; }
    // Whether the last failure was shown to the user already (the kinds' own messages).
    bool FailureShown() const { return failureShown_; }
    // Whether the last failure was the user's Cancel of a question (the decryption code): no
    // failure to tell.
    bool Cancelled() const { return cancelled_; }

private:
    struct Run;  // the open archive and the budget of one extraction run
    class RunScope;
    bool ExtractInRun(size_t position, int destinationMode);
    bool ExtractMimeWithRest(const std::vector<size_t>& selection, size_t listSize, int destinationMode);
    bool Fail(unsigned messageId, const std::string& detail);
    bool ExtractZip(const ZIPINFO& entry, const std::filesystem::path& dest);

    std::unique_ptr<Run> run_;
    ExtractSource source_;
    ExtractLimits limits_;
    std::filesystem::path tempRoot_;
    std::filesystem::path extracted_;
    std::string error_;
    int zipResult_ = 0;
    bool failureShown_ = false;
    bool cancelled_ = false;
};

// The prompt of the decryption-code question for an entry ("Enter the decryption code for %1").
std::string DecryptionPrompt(const std::string& entryName);

}  // namespace orv::archives
