// The file layer the mail decoders share: what a walk over a mail file does with each part it
// finds (count it, name it in the listing, or write the wanted one), the opening of a part's
// output with its pending description, and the per-message folders that hold the pieces of
// split messages and postings until the last one arrives.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"
#include "archives/formats/DecodedFile.h"

namespace orv::archives::mail {

class MimeReader;

enum class DecoderMode { Count, List, Extract };

// The state of one walk over one mail file; every call makes its own.
struct DecoderState {
    DecoderMode mode = DecoderMode::Count;
    int partIndex = 0;     // leaf parts handled so far
    int wantedIndex = -1;  // Extract: the part to write
    std::set<int> wanted;  // Extract: more parts to write in the same walk
    bool keepFolderNames = true;
    int unnamedCounter = 0;                   // raised before each generated "part<k>" name
    std::vector<ZIPINFO>* listing = nullptr;  // List: names go into these entries
    std::filesystem::path outputFolder;       // Extract: where the wanted part goes
    std::string extractedEntryName;           // Extract: the name the wanted part got
    std::filesystem::path extractedPath;      // Extract: the file written
    ExtractBudget* budget = nullptr;          // Extract: limits and the replace question
    // Where per-message folders live (the program's state folder's "parts" unless set), and the
    // pending description a posting join leaves for the next output (in the program's private
    // temporary folder unless set).
    std::filesystem::path partsRoot;
    std::filesystem::path pendingDescription;
    std::string lastError;
    // Extract: the wanted parts written whole (part index to file), and those that failed (part
    // index to the reason).
    std::map<int, std::filesystem::path> writtenParts;
    std::map<int, std::string> failedParts;

    bool IsWanted(int index) const { return index == wantedIndex || wanted.count(index) != 0; }
};

// A part's output file. It is written to a temporary file and appears under its name only when
// Close succeeds; a failed or abandoned output leaves nothing.
class PartOutput {
public:
    PartOutput(DecoderState& state, std::filesystem::path path, std::string entryName);
    int index = -1;  // the part it holds
    bool Open(std::string* error) { return file_.Open(path_, error); }
    bool Write(const char* data, size_t size) { return file_.Put(data, size); }
    bool Close(std::string* error) { return file_.Finish(entryName_, error); }
    void Abort() { file_.Abort(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string entryName_;
    ExtractBudget ownBudget_;  // when the walk has no budget of its own
    DecodedFile file_;
};

// The output of the current part, or none: in Count and List mode, for a part that is not the
// wanted one, or when the file cannot be made (reported). `name` may be absent. Bit 0 of
// `flags` asks for a binary file (all files are written as they are decoded here).
std::unique_ptr<PartOutput> OpenPartOutput(DecoderState& state, const std::string* name, std::string_view mediaType,
                                           int flags);
// Closes and keeps the output; false (reported) when it could not be written whole.
bool ClosePartOutput(DecoderState& state, std::unique_ptr<PartOutput> output);
// Reports a file that could not be made or read, with the system's reason.
void ReportFileError(DecoderState& state, const std::filesystem::path& file, int err);
// The folder that collects the pieces of one message or posting: named by the hex SHA-256 of
// the whole id under the parts root (mode 0700). None when it cannot be made (reported).
std::optional<std::filesystem::path> GetPartialFolder(DecoderState& state, std::string_view messageId);
void RemovePartialFolder(const std::filesystem::path& folder);
// "aux", "con", "nul", "prn", "com1" to "com4", "lpt1" to "lpt3", ASCII case ignored.
bool IsDeviceName(std::string_view text);
// BinHex text found in mail is not decoded here: reads nothing, writes nothing, answers 1.
int DecodeBinHexHook(MimeReader* reader, int partNumber, int partTotal);

// The default parts root: the program's state folder's "parts".
std::filesystem::path DefaultPartsRoot();

}  // namespace orv::archives::mail
