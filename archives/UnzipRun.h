// Extraction into a folder the user chose, for every archive kind: the settings of the Unzip
// Files dialog, the destination they give, and one run that extracts some or all entries of
// an archive through its kind's reader with the same folder, path, subfolder and overwrite
// rules. A run reports "Extracting N of M name" to its ProgressSink and stops between entries
// once the sink is cancelled; each entry is written beside its target and renamed over it only
// when complete, so a cancelled run leaves no partial file. Runs on a worker thread: its
// questions (a file exists, a decryption code) wait for their answers there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"
#include "archives/ZipCommandRecords.h"

namespace orv {
class ProgressSink;
}

namespace orv::archives {

enum UnzipOverwrite : int {
    kOverwriteAll = 0,
    kOverwriteNone = 1,
    kOverwriteOlder = 2,
    kOverwritePrompt = 3,
};

struct UnzipSettings {
    bool dos = false;        // 8.3 names (ZIP)
    bool incpath = true;     // recreate the entries' stored folders
    bool subfolder = false;  // into a subfolder named after the archive
    std::string folder;      // empty: the archive's own folder
    int overwrite = kOverwriteAll;
};

// The folder text (or the archive's folder; a relative text is below it), plus "<name_ext>"
// when `subfolder` is set. `archiveFolder`, when given, stands for the archive's folder: a set
// read off removable media is extracted from a private copy and belongs beside the set as opened.
std::filesystem::path UnzipDestination(const UnzipSettings& settings, const std::filesystem::path& archive,
                                       const std::filesystem::path& archiveFolder = {});

// The ZIP engine's (overwrite older, overwrite, no prompt) fields of an overwrite choice.
struct OverwriteFields {
    uint32_t older = 0, overwrite = 0, noPrompt = 0;
    bool operator==(const OverwriteFields&) const = default;
};
OverwriteFields OverwriteFieldsOf(int choice);

// Texts of the engines' results ("" for 0); a result past a table reads "error N".
std::string UnzipErrorText(int result);
std::string ZipErrorText(int result);

// Reads "<word> N of M ..." status texts: (N, M), or nullopt when the second and fourth words
// are not numbers. Only a fallback: runs report their figures directly.
struct StatusFigures {
    uint64_t current = 0, total = 0;
};
std::optional<StatusFigures> ParseStatusText(const std::string& text);

// The decryption-code question and its four answers.
enum class CodeAction { Ok, UseForAll, Skip, SkipAll };
struct CodeAnswer {
    CodeAction action = CodeAction::Skip;
    std::string code;
};
using CodeQuestion = std::function<CodeAnswer(const std::string& prompt)>;

// The Prompt choice's question about an existing file.
enum class ReplaceAnswer { Yes, No, Cancel, YesToAll, NoToAll };
using ReplacePrompt = std::function<ReplaceAnswer(const std::filesystem::path& existing, bool readOnly)>;

class ExtractRun {
public:
    ExtractRun(UnzipSettings settings, ProgressSink* progress, ExtractLimits limits = {});

    // Without these the installed notifier asks (a masked field; the replace question, which
    // tells the size and date of the entry and takes "all" answers).
    void SetCodeQuestion(CodeQuestion question) { codeQuestion_ = std::move(question); }
    void SetReplacePrompt(ReplacePrompt prompt) { replacePrompt_ = std::move(prompt); }
    // The ZIP engine's message callback (MessageDisplayExtract) and the owner window of its
    // boxes: a ZIP archive's failure is shown through it, once per run. ErrorShown() then says
    // the user has seen it, so that the caller does not report it a second time.
    void SetMessageCallback(ZipMessageCallback callback, void* owner) {
        messageCallback_ = callback;
        messageOwner_ = owner;
    }
    bool ErrorShown() const { return errorShown_; }
    // Archives read from private copies, each with the folder it stands in for the destination.
    void SetArchiveFolders(std::map<std::filesystem::path, std::filesystem::path> folders) {
        archiveFolders_ = std::move(folders);
    }

    // Extracts the entries at `positions` of a listed archive (all entries when empty) into
    // the destination of the settings. Returns an UnzipResult: 0, kUnzipCancelled (48) when the
    // sink was cancelled or a question answered Cancel, else the first failing entry's result.
    // An entry that fails or is refused (a link, an unsafe name, damage) is skipped and the run
    // goes on; ErrorDetail() then reports "n of m extracted", counting the files written, and
    // names each entry not written with why: refused, kept (an existing file the user kept) or
    // skipped (a run of one entry: that entry's reason). A failure that leaves no entry readable
    // ends the run.
    int ExtractEntries(const std::filesystem::path& archive, int32_t kind, const ListingBlock& block,
                       const std::vector<size_t>& positions);
    // Lists the archive (any kind) and extracts all of it. An archive whose listing stopped
    // before its end (cut short, a damaged header) has the entries before that place extracted
    // and fails with kUnzipUnexpectedEnd (or the first entry's failure): ErrorDetail() names the
    // archive, says where the rest was lost and how many entries came out.
    int ExtractArchive(const std::filesystem::path& archive);

    const std::string& ErrorDetail() const { return detail_; }
    // The overwrite choice as the run left it (Yes To All makes it Overwrite all, No To All
    // Do not overwrite), for the dialog to save.
    int Overwrite() const { return settings_.overwrite; }
    // Entries written (an existing file kept counts as neither written nor refused).
    size_t Extracted() const { return extracted_; }
    size_t Skipped() const { return skipped_; }
    // The reasons of the entries the last ExtractEntries refused, in order.
    const std::vector<std::string>& Refused() const { return refused_; }

private:
    struct Reader;
    ReplaceChoice DecideReplace(const std::filesystem::path& existing, bool readOnly);
    std::optional<CodeAnswer> AskCode(const std::string& entryName);
    int ExtractOne(Reader& reader, const ZIPINFO& entry, size_t position, const std::filesystem::path& dest);
    bool Cancelled() const;
    void ShowZipFailure(Reader& reader, int result);

    UnzipSettings settings_;
    std::map<std::filesystem::path, std::filesystem::path> archiveFolders_;
    ProgressSink* progress_;
    ExtractLimits limits_;
    CodeQuestion codeQuestion_;
    ReplacePrompt replacePrompt_;
    ZipMessageCallback messageCallback_ = nullptr;
    void* messageOwner_ = nullptr;
    bool errorShown_ = false;
    std::set<std::filesystem::path> written_;  // files this run wrote: replaced without asking
    std::optional<std::string> codeForAll_;
    bool skipAllEncrypted_ = false;
    bool cancelledByQuestion_ = false;
    std::optional<std::time_t> entryTime_;  // the current entry's time (Overwrite older)
    const ZIPINFO* entry_ = nullptr;        // the current entry (the replace question shows it)
    bool keptExisting_ = false;             // the current entry's existing file was kept
    std::string detail_;
    std::vector<std::string> refused_;
    size_t extracted_ = 0, skipped_ = 0;
};

}  // namespace orv::archives
