/*
 * Extracts listed entries in runs that share one budget and one opened archive. A public call
 * opens a RunScope, which makes the Run or joins the one going on; ExtractInRun then turns a
 * position into a listing entry and hands it to ExtractZip or ExtractKindEntry. A mail file
 * extracted with its rest goes through ExtractMimeWithRest instead. Results come back through
 * members: extracted_ holds the written path, while error_, failureShown_, cancelled_ and
 * zipResult_ tell how an attempt ended.
 */
#include "archives/ExtractDriver.h"

#include "archives/KindExtract.h"
#include "archives/ZipEngine.h"
#include "archives/mail/MimeMessage.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/SafeJoin.h"
#include "common/TempFolder.h"

#include <algorithm>
#include <optional>

namespace fs = std::filesystem;

namespace orv::archives {

namespace {
constexpr const char* kArchiveTempFolder = "Orvix90";
}

// Only the first %1 is replaced, so a %1 inside the entry name stays as it is; a text without the
// marker is returned as loaded.
std::string DecryptionPrompt(const std::string& entryName) {
    std::string text = LoadResourceText(61327);
    size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, entryName);
    return text;
}

// One extraction run: its budget, and the archive opened once for all its entries.
struct ExtractDriver::Run {
    explicit Run(const ExtractLimits& limits) : budget(limits) {}
    ExtractBudget budget;
    std::optional<UnzipCommandRecord> zip;  // keeps the ZIP session open
    KindReaders readers;
    fs::path dest[2];  // the destination folder of each mode, made once
};

// Starts a run unless one is going on, and ends the run it started.
class ExtractDriver::RunScope {
public:
    explicit RunScope(ExtractDriver& d) : d_(d), owner_(!d.run_) {
        if (owner_) d_.run_ = std::make_unique<Run>(d_.limits_);
    }
    // Only the scope that made the run ends it. ExtractSelectedEntryWithRest relies on this: the
    // scope that ExtractArchiveEntry opens inside it must leave the budget and the readers alive
    // for the remaining entries.
    ~RunScope() {
        if (owner_) d_.run_.reset();
    }

private:
    ExtractDriver& d_;
    bool owner_;
};

ExtractDriver::ExtractDriver(ExtractSource source, const ExtractLimits& limits, fs::path tempRoot)
    : source_(std::move(source)), limits_(limits), tempRoot_(std::move(tempRoot)) {}

// Defined here because Run is complete only in this file, and the unique_ptr needs the complete
// type to delete it.
ExtractDriver::~ExtractDriver() = default;

// An empty path is the failure value, for a missing root, a refused join or a folder that cannot
// be made. For an archive /a/b.zip, the archive folder mode joins "Orvix90/b.zip" to the root.
fs::path ExtractDriver::DestinationFolder(int mode) const {
    fs::path root = tempRoot_.empty() ? ProgramTempFolder() : tempRoot_;
    if (root.empty()) return {};
    fs::path dest = root;
    if (mode == kExtractToArchiveFolder) {
        auto joined = SafeJoin(root, std::string(kArchiveTempFolder) + "/" + source_.archive.filename().string());
        if (!joined) return {};
        dest = *joined;
    }
    std::error_code ec;
    fs::create_directories(dest, ec);
    return ec ? fs::path() : dest;
}

// Message 0 records the detail without showing anything. The result is false in each case, so that
// callers can return the call itself.
bool ExtractDriver::Fail(unsigned messageId, const std::string& detail) {
    error_ = detail;
    failureShown_ = messageId != 0;
    if (messageId != 0) {
        std::string text = LoadResourceText(messageId);
        GetNotifier().Show(NoticeKind::Error, detail.empty() || detail == text ? text : text + "\n" + detail);
    }
    return false;
}

bool ExtractDriver::ExtractZip(const ZIPINFO& entry, const fs::path& dest) {
    // The record is set up once per run and reused, so the per-entry fields below are assigned
    // again each time; otherwise an encrypted entry's decrypt flag would carry over to the next
    // plain one.
    if (!run_->zip) {
        run_->zip.emplace();
        InitUnzipCommand(*run_->zip);
    }
    UnzipCommandRecord& r = *run_->zip;
    r.zipFile = source_.archive.string();
    r.destination = dest.string();
    // An existing file is replaced only through the replace question.
    r.overwrite = 0;
    r.noPrompt = 0;
    r.noDirectoryNames = 0;
    r.field60 = 0;
    r.limits = limits_;
    r.budget = &run_->budget;
    r.decrypt = 0;
    r.decryptCode.clear();
    if (entry.attributes & kAttrEncrypted) {
        auto code = GetNotifier().AskPassword(DecryptionPrompt(entry.name));
        if (!code) {
            // Cancel is the user's choice, not a failure of the archive: nothing to report.
            cancelled_ = true;
            zipResult_ = kUnzipCancelled;
            return false;
        }
        r.decrypt = 1;
        // An empty answer still counts as a code and goes on as one space; only a missing answer
        // is a Cancel.
        r.decryptCode = code->empty() ? std::string(" ") : *code;
    }
    r.function = kUnzipExtract;
    r.index = int32_t(entry.index);
    zipResult_ = dunzipS(r);
    r.decryptCode.clear();
    if (zipResult_ != kUnzipOk) return Fail(0, r.errorDetail);
    // Where the engine put it: the listing lower-cases names and shows "\" between folders.
    if (r.extracted.empty()) return Fail(0, "unsafe entry name");
    extracted_ = r.extracted;
    return true;
}

bool ExtractDriver::ExtractArchiveEntry(size_t position, int mode) {
    RunScope run(*this);
    return ExtractInRun(position, mode);
}

// Needs a run made by the caller. It wipes the previous entry's results first, which is why a
// caller that wants an earlier path must save it.
bool ExtractDriver::ExtractInRun(size_t position, int mode) {
    error_.clear();
    extracted_.clear();
    failureShown_ = false;
    cancelled_ = false;
    if (!source_.block || position >= source_.block->size()) return false;
    const ZIPINFO& entry = (*source_.block)[position];
    // A reference into the run, so the folder made for the first entry serves the later ones;
    // after a failure it stays empty and the next entry tries again.
    fs::path& dest = run_->dest[mode == kExtractToArchiveFolder ? 1 : 0];
    if (dest.empty()) dest = DestinationFolder(mode);
    if (dest.empty()) return Fail(0, "cannot make the temporary folder");
    if (IsZipEngineKind(source_.kind)) return ExtractZip(entry, dest);
    KindEntryResult r = ExtractKindEntry(run_->readers, source_.kind, source_.archive, entry, position, true, dest,
                                         run_->budget, limits_);
    if (!r.ok) return Fail(r.failText, r.error);
    extracted_ = r.written;
    return true;
}

bool ExtractDriver::ExtractSelectedEntry(const std::vector<size_t>& selection, int mode) {
    if (!source_.block || source_.block->size() == 0 || selection.size() != 1) return false;
    return ExtractArchiveEntry(selection[0], mode);
}

bool ExtractDriver::ExtractSelectedEntryWithRest(const std::vector<size_t>& selection, size_t listSize, int mode) {
    RunScope run(*this);
    if (source_.kind == kArchiveMime) return ExtractMimeWithRest(selection, listSize, mode);
    if (!ExtractSelectedEntry(selection, mode)) return false;
    fs::path saved = extracted_;
    // A Cancel on one of the others' questions ends the rest: the selected entry is out.
    for (size_t i = 0; i < listSize && !cancelled_; ++i)
        if (i != selection[0]) ExtractInRun(i, mode);
    extracted_ = saved;
    cancelled_ = false;
    return true;
}

// A mail file is walked once for all its parts: the selected one first in the list of wanted
// parts, the others after it.
bool ExtractDriver::ExtractMimeWithRest(const std::vector<size_t>& selection, size_t listSize, int mode) {
    error_.clear();
    extracted_.clear();
    failureShown_ = false;
    const auto& block = source_.block;
    if (!block || block->size() == 0 || selection.size() != 1 || selection[0] >= block->size()) return false;
    // Positions index the block directly below, without the range check ExtractInRun makes, so the
    // list size is cut to the block.
    listSize = std::min(listSize, block->size());
    // The parts are asked for by their stored index, not their position. With indexes 10, 11, 12
    // and position 1 selected, the list is 11, 10, 12, and results[0] belongs to the selected
    // part.
    std::vector<int> indexes{int((*block)[selection[0]].index)};
    for (size_t i = 0; i < listSize; ++i)
        if (i != selection[0]) indexes.push_back(int((*block)[i].index));
    fs::path& dest = run_->dest[mode == kExtractToArchiveFolder ? 1 : 0];
    if (dest.empty()) dest = DestinationFolder(mode);
    if (dest.empty()) return Fail(0, "cannot make the temporary folder");
    std::vector<mail::ExtractedMimePart> results;
    std::string error;
    mail::ExtractMimeParts(source_.archive, indexes, dest, run_->budget, results, &error);
    if (results.empty() || !results[0].ok) return Fail(65298, results.empty() ? error : results[0].error);
    for (size_t i = 1; i < results.size(); ++i)
        if (!results[i].ok) Fail(65298, results[i].error);
    // The loop's Fail calls leave another part's detail here, but the selected part succeeded.
    error_.clear();
    extracted_ = results[0].written;
    return true;
}

}  // namespace orv::archives
