/*
 * Extracts chosen or all entries of an archive into a folder and turns the outcome into a result
 * code and a report text. ExtractArchive() lists the archive and hands the block to
 * ExtractEntries(), which sets up one Reader and calls ExtractOne() for each entry. ZIP entries go
 * through one command record and dunzipS(), other kinds through ExtractKindEntry().
 * DecideReplace() answers for existing targets from inside these calls and reports back through
 * members such as keptExisting_ and cancelledByQuestion_. Overwrite choices and codes given for
 * all entries are members too, so they carry over to later entries.
 */
#include "archives/UnzipRun.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "archives/ArchiveListing.h"
#include "archives/KindExtract.h"
#include "archives/ZipCommandRecords.h"
#include "archives/ZipEngine.h"
#include "common/Notifier.h"
#include "common/ProgressSink.h"
#include "common/ResourceText.h"
#include "common/SafeJoin.h"

namespace fs = std::filesystem;

namespace orv::archives {

namespace {

// The texts of the unzip results that have one (the others are empty).
struct ResultText {
    int result;
    const char* text;
};
// Searched by number, as the codes have gaps; a code without a row gets an empty text.
constexpr ResultText kUnzipErrors[] = {
    {2, "Unexpected end of zip file"},
    {3, "Zip file structure invalid"},
    {4, "Out of memory"},
    {5, "Out of memory"},
    {9, "File not found"},
    {11, "No files to test, extract, etc."},
    {12, "The same disk volume can not be used as both the source and destination"},
    {25, "Index out of bounds"},
    {28, "Error creating output file"},
    {29, "Error opening archive"},
    {39, "Bad CRC"},
    {40, "Application cancelled operation"},
    {41, "File skipped, encrypted"},
    {42, "File skipped, unknown compression method"},
    {44, "Bad or missing decrypt code"},
    {45, "Busy, can't enter now"},
    {46, "Can't extract a Volume ID item"},
    {47, "Command syntax error"},
    {48, "Operation cancelled"},
    {49, "Operation skipped"},
    {50, "Disk full"},
};

// Indexed directly by the result, so each text's position is its code and the order must not
// change.
constexpr const char* kZipErrors[22] = {
    "",
    "Busy, can't enter now",
    "Unexpected end of zip file",
    "Zip file structure invalid",
    "Out of memory",
    "Internal logic error",
    "Entry too big to split",
    "Invalid comment format",
    "Zip file invalid or insufficient memory",
    "Application cancelled operation",
    "Temporary file failure",
    "Input file read failure",
    "Nothing to do!",
    "Missing or empty zip file",
    "Output file write failure, possible disk full",
    "Could not create output file",
    "Invalid combination of control parameters",
    "Could not complete operation",
    "File not found or no read permission",
    "Media Error Encountered",
    "Invalid combination of Multi-Volume control parameters",
    "Improper use of Multi-Volume Zip file",
};

bool IsFolderEntry(const ZIPINFO& e) {
    // Either sign is enough: the folder attribute, or a name that ends in a separator of either
    // kind.
    return (e.attributes & kAttrFolder) != 0 || (!e.name.empty() && (e.name.back() == '\\' || e.name.back() == '/'));
}

std::string SlashName(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// The entry's listed time as a local calendar time.
std::optional<std::time_t> EntryLocalTime(const ZIPINFO& e) {
    ArchiveDate d = ParseArchiveDateText(e.dateText);
    // A listing text without a full date gives no time, and DecideReplace() then keeps the
    // existing file under kOverwriteOlder.
    if (d.year == 0 || d.month == 0 || d.day == 0) return std::nullopt;
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    // -1 lets mktime() work out whether daylight saving time applied on that date; a fixed value
    // could shift the time by an hour.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) return std::nullopt;
    return t;
}

// The extraction results whose report through the message callback is a box with a text
// (damaged archive, out of memory, file not found, nothing to do, cannot create or open, volume
// label, disk full; skipped files only after a decryption problem). The others are reported
// by the run's caller.
bool ExtractFailureHasBox(int reportedCode, bool decryptProblem) {
    // Judges the code that ReportUnzipResult() returned; ShowZipFailure() stores the answer in
    // errorShown_.
    switch (reportedCode) {
    case kUnzipUnexpectedEnd:
    case kUnzipOutOfMemory:
    case 5:
    case kUnzipFileNotFound:
    case kUnzipNothingToDo:
    case kUnzipCreateOutputError:
    case kUnzipOpenError:
    case 46:
    case kUnzipDiskFull: return true;
    case kUnzipSkipped: return decryptProblem;
    default: return false;
    }
}

// The results after which no further entry of the archive can come out: it cannot be opened
// or read, or memory ran out. With the archive open, a damaged or unreadable entry is that
// entry's own failure: the entries after it may still read.
bool EndsTheRun(int result, bool archiveOpen) {
    // With the archive open, a structure error in entry 3 of 10 still lets entries 4 to 10 be
    // tried; running out of memory ends the run either way.
    switch (result) {
    case kUnzipUnexpectedEnd:
    case kUnzipStructureInvalid:
    case kUnzipOpenError: return !archiveOpen;
    case kUnzipOutOfMemory:
    case 5: return true;
    default: return false;
    }
}

// "n of m extracted", then each entry not written, with why (the first ten, then how many more).
std::string RefusalReport(size_t extracted, size_t total, const std::vector<std::string>& reasons) {
    // With 13 reasons, ten are listed and the last line reads "(3 more)".
    constexpr size_t kShown = 10;
    std::string text = std::to_string(extracted) + " of " + std::to_string(total) + " extracted";
    for (size_t i = 0; i < reasons.size() && i < kShown; ++i) text += "\n" + reasons[i];
    if (reasons.size() > kShown) text += "\n(" + std::to_string(reasons.size() - kShown) + " more)";
    return text;
}

// Passes the text on to the progress sink and returns 1 once the sink is cancelled, otherwise 0.
// The user pointer must be the ProgressSink* stored in statusUser, or null for a run without
// progress.
int StatusCallback(const std::string& text, uint32_t, void* user) {
    auto* progress = static_cast<ProgressSink*>(user);
    if (!progress) return 0;
    progress->SetStatus(text);
    return progress->IsCancelled() ? 1 : 0;
}

}  // namespace

// For /a/b/x.tar.gz with the folder text "out" and the subfolder setting on, the result is
// /a/b/out/x_tar_gz. An absolute folder text replaces the archive's folder altogether.
fs::path UnzipDestination(const UnzipSettings& settings, const fs::path& archive, const fs::path& archiveFolder) {
    // A relative folder text is taken from the archive's folder, not the program's working folder.
    fs::path dest = archiveFolder.empty() ? archive.parent_path() : archiveFolder;
    if (!settings.folder.empty())
        dest = fs::path(settings.folder).is_absolute() ? fs::path(settings.folder) : dest / settings.folder;
    if (dest.empty()) dest = ".";
    if (settings.subfolder) {
        std::string name = archive.filename().string();
        for (char& c : name)
            if (c == '.') c = '_';
        dest /= name;
    }
    return dest;
}

// A choice other than the three named ones gives all zeros, in line with DecideReplace(), which
// asks in that case.
OverwriteFields OverwriteFieldsOf(int choice) {
    switch (choice) {
    case kOverwriteAll: return {0, 1, 1};
    case kOverwriteNone: return {0, 0, 1};
    case kOverwriteOlder: return {1, 1, 1};
    default: return {0, 0, 0};
    }
}

// Numbers outside 0 to 50 become "error n". Numbers inside the range that have no row give an
// empty text, so a caller cannot count on getting words.
std::string UnzipErrorText(int result) {
    if (result < 0 || result > 50) return "error " + std::to_string(result);
    for (const ResultText& r : kUnzipErrors)
        if (r.result == result) return r.text;
    return {};
}

std::string ZipErrorText(int result) {
    if (result >= 0 && result <= 21) return kZipErrors[result];
    return "error " + std::to_string(result);
}

// Reads the second and fourth of the first four words: "Extracting 3 of 12 a.txt" gives 3 and 12.
// Repeated spaces are skipped and words after the fourth are ignored; fewer than four words, or a
// figure that is not all digits, gives nothing.
std::optional<StatusFigures> ParseStatusText(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size() && words.size() < 4) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        if (end > i) words.push_back(text.substr(i, end - i));
        i = end;
    }
    if (words.size() < 4) return std::nullopt;
    auto number = [](const std::string& w) -> std::optional<uint64_t> {
        // The largest number of 19 digits still fits in 64 bits, so strtoull() cannot overflow.
        if (w.empty() || w.size() > 19 || w.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return std::strtoull(w.c_str(), nullptr, 10);
    };
    auto n = number(words[1]), m = number(words[3]);
    if (!n || !m) return std::nullopt;
    return StatusFigures{*n, *m};
}

// The archive opened once for a run, through its kind's reader.
struct ExtractRun::Reader {
    // Only the low 16 bits of the kind select the reader.
    Reader(const fs::path& a, int32_t k, const ExtractLimits& limits, ReplaceQuestion q)
        : archive(a), kind(k & 0xFFFF), budget(limits, std::move(q)) {}
    fs::path archive;
    int32_t kind;
    // One budget serves the whole archive, so its limits span the entries. The ZIP record holds a
    // pointer to it, which is why it is declared before zip and destroyed after it.
    ExtractBudget budget;
    // Filled in at the first ZIP entry and used again for the later ones; stays empty for other
    // kinds.
    std::optional<UnzipCommandRecord> zip;
    KindReaders readers;
};

ExtractRun::ExtractRun(UnzipSettings settings, ProgressSink* progress, ExtractLimits limits)
    : settings_(std::move(settings)), progress_(progress), limits_(limits) {}

// Two sources count: a Cancel answer to the replace question and the progress sink. Code that gets
// a failure back checks this first, so that a cancelled entry is not reported as damaged.
bool ExtractRun::Cancelled() const { return cancelledByQuestion_ || (progress_ && progress_->IsCancelled()); }

// Decides whether the entry being extracted may replace an existing file. It relies on entryTime_
// and entry_, which ExtractOne() sets before it starts a reader. Each way of keeping the file sets
// keptExisting_, because the readers may report a kept file as success.
ReplaceChoice ExtractRun::DecideReplace(const fs::path& existing, bool readOnly) {
    // A file this run wrote itself is replaced without a question, so of two entries with the same
    // name the later one stays.
    if (written_.count(existing)) return ReplaceChoice::Replace;
    bool ask = false;
    switch (settings_.overwrite) {
    case kOverwriteAll: ask = readOnly; break;
    case kOverwriteNone: keptExisting_ = true; return ReplaceChoice::Keep;
    case kOverwriteOlder: {
        struct stat st {};
        // Only a file strictly older than the entry is replaced. Equal times, an entry without a
        // usable time and a file that cannot be examined all keep what is there.
        if (!entryTime_ || ::stat(existing.c_str(), &st) != 0 || st.st_mtime >= *entryTime_) {
            keptExisting_ = true;
            return ReplaceChoice::Keep;
        }
        // A read-only file is asked about even when the overwrite choice already allows replacing.
        ask = readOnly;
        break;
    }
    default: ask = true; break;
    }
    if (!ask) return ReplaceChoice::Replace;
    ReplaceAnswer a;
    if (replacePrompt_) {
        a = replacePrompt_(existing, readOnly);
    } else {
        std::string text = readOnly ? "The existing file " + existing.string() + " is read-only. Replace it?"
                                    : "Replace the existing file " + existing.string() + "?";
        Question q = Question::ReplaceFile(existing, text, NoticeButtons::YesNoCancel, NoticeAnswer::No);
        if (entry_) {
            // An unknown size is left out of the question, so that the marker value is not shown
            // as a size.
            if (entry_->unpackedSize != kUnknownSize) q.incomingSize = entry_->unpackedSize;
            q.incomingDate = entry_->dateText;
        }
        Answer n = GetNotifier().Ask(std::move(q), progress_);
        // Anything but Yes and Cancel counts as No, so an unexpected answer keeps the file.
        a = n.button == NoticeAnswer::Yes      ? (n.forAll ? ReplaceAnswer::YesToAll : ReplaceAnswer::Yes)
            : n.button == NoticeAnswer::Cancel ? ReplaceAnswer::Cancel
            : n.forAll                         ? ReplaceAnswer::NoToAll
                                               : ReplaceAnswer::No;
    }
    switch (a) {
    case ReplaceAnswer::Yes: return ReplaceChoice::Replace;
    // The answer becomes the run's setting, so later files are not asked about; read-only ones
    // still are, as with kOverwriteAll chosen from the start.
    case ReplaceAnswer::YesToAll: settings_.overwrite = kOverwriteAll; return ReplaceChoice::Replace;
    case ReplaceAnswer::NoToAll: settings_.overwrite = kOverwriteNone; break;
    case ReplaceAnswer::Cancel: cancelledByQuestion_ = true; return ReplaceChoice::Cancel;
    default: break;
    }
    keptExisting_ = true;
    return ReplaceChoice::Keep;
}

// Nothing is returned only when the run is cancelled. A prompt closed without a code counts as
// skipping this one entry, and the run goes on.
std::optional<CodeAnswer> ExtractRun::AskCode(const std::string& entryName) {
    const std::string prompt = ResourceTextWith(65125, {entryName});
    CodeAnswer answer;
    if (codeQuestion_) {
        answer = codeQuestion_(prompt);
    } else {
        std::optional<std::string> code = GetNotifier().AskPassword(prompt, {}, progress_);
        answer.action = code ? CodeAction::Ok : CodeAction::Skip;
        if (code) answer.code = std::move(*code);
    }
    // Checked after the prompt, since the run may have been cancelled while it was open.
    if (Cancelled()) return std::nullopt;
    return answer;
}

// Extracts the entries at the given positions, or all of them when the list is empty. One entry's
// failure does not stop the rest unless EndsTheRun() says so. The result is the code of the first
// failure; entries that were merely kept or skipped leave it at kUnzipOk.
int ExtractRun::ExtractEntries(const fs::path& archive, int32_t kind, const ListingBlock& block,
                               const std::vector<size_t>& positions) {
    detail_.clear();
    errorShown_ = false;
    const auto opened = archiveFolders_.find(archive);
    const fs::path dest =
        UnzipDestination(settings_, archive, opened == archiveFolders_.end() ? fs::path() : opened->second);
    std::error_code ec;
    fs::create_directories(dest, ec);
    // is_directory() also catches a plain file in the folder's place, which would otherwise make
    // every entry fail by itself.
    if (ec || !fs::is_directory(dest, ec)) {
        detail_ = dest.string() + ": " + (ec ? ec.message() : std::string("not a folder"));
        return kUnzipCreateOutputError;
    }
    std::vector<size_t> chosen = positions;
    if (chosen.empty())
        for (size_t i = 0; i < block.size(); ++i) chosen.push_back(i);
    // Lives for this call only, so the archive stays open between entries. Its question captures
    // this and leads back to DecideReplace().
    Reader reader(archive, kind, limits_, [this](const fs::path& p, bool ro) { return DecideReplace(p, ro); });
    if (progress_) {
        progress_->SetRange(0, int64_t(chosen.size()));
        progress_->SetPos(0);
    }
    refused_.clear();
    std::vector<std::string> notWritten;  // refused, kept and skipped entries, in order
    // extracted_ keeps counting across archives, so the report needs the difference from this
    // starting value.
    const size_t extractedBefore = extracted_;
    int firstFailure = kUnzipOk;
    for (size_t k = 0; k < chosen.size(); ++k) {
        if (Cancelled()) return kUnzipCancelled;
        if (chosen[k] >= block.size()) return kUnzipIndexOutOfBounds;
        const ZIPINFO& entry = block[chosen[k]];
        if (progress_) progress_->SetStatus(ExtractingStatusText(k + 1, chosen.size(), entry.name));
        // A skipped entry comes back as kUnzipOk; a change in skipped_ is what sets it apart from
        // an extracted one.
        const size_t skippedBefore = skipped_;
        int rc = ExtractOne(reader, entry, chosen[k], dest);
        // Tested before rc, because a cancel can surface as an ordinary failure of the entry.
        if (Cancelled()) return kUnzipCancelled;
        if (rc != kUnzipOk) {
            // A refused or damaged entry is skipped with its reason; the others still come out.
            // A failure of the whole archive ends the run.
            refused_.push_back(detail_);
            notWritten.push_back(detail_);
            if (firstFailure == kUnzipOk) firstFailure = rc;
            // Only ZIP entries can end the run here: for other kinds ExtractOne() reports failures
            // as kUnzipDiskFull or kUnzipCreateOutputError, and EndsTheRun() lets both pass.
            if (EndsTheRun(rc, reader.zip && reader.zip->session)) break;
        } else if (keptExisting_) {
            notWritten.push_back(entry.name + ": kept, the existing file was not replaced");
        } else if (skipped_ != skippedBefore) {
            notWritten.push_back(entry.name + ": skipped");
        }
        if (progress_) progress_->SetPos(int64_t(k + 1));
    }
    if (firstFailure == kUnzipOk) return kUnzipOk;
    // For a single entry, detail_ already holds its reason and no count is added.
    if (chosen.size() == 1) {
        ShowZipFailure(reader, firstFailure);
        return firstFailure;
    }
    // With five entries chosen, one damaged and one kept, this reads "3 of 5 extracted" followed
    // by two reasons.
    detail_ = RefusalReport(extracted_ - extractedBefore, chosen.size(), notWritten);
    return firstFailure;
}

void ExtractRun::ShowZipFailure(Reader& reader, int result) {
    // Works only for a run that reached the ZIP engine; otherwise errorShown_ stays false and the
    // caller has detail_ to report.
    if (!reader.zip || !messageCallback_ || Cancelled()) return;
    // The engine's calls ran without the callback (a wrong code is asked again, not
    // reported); the run's outcome is reported once, here.
    UnzipCommandRecord& r = *reader.zip;
    r.messageCallback = messageCallback_;
    r.operation.owner = messageOwner_;
    // The code that was reported may differ from result, so the test for a box uses the returned
    // one.
    const int code = ReportUnzipResult(r, result);
    r.messageCallback = nullptr;
    errorShown_ = ExtractFailureHasBox(code, r.operation.decryptProblem != 0);
}

// Extracts every listed entry. When the listing stopped early, a run that went well is still
// turned into kUnzipUnexpectedEnd, and detail_ gives the listing's trouble first and then the
// count or the failures.
int ExtractRun::ExtractArchive(const fs::path& archive) {
    ListingContext context;
    const bool listed = ReadArchiveListing(context, archive, kArchiveDetect, limits_);
    // An archive cut short (or damaged inside) gives the entries before that place; they are
    // extracted, and the run reports the archive as not extracted whole, never as a success.
    const std::string unread = context.listing.unread;
    const auto withUnread = [&](const std::string& report) {
        return archive.filename().string() + ": " +
               UnreadListingText(archive, context.listing.kind ? context.listing.kind : kArchiveDetect, unread) +
               (report.empty() ? std::string() : "\n" + report);
    };
    if (!listed) {
        detail_ = unread.empty() ? archive.string() + ": " + UnzipErrorText(kUnzipOpenError) : withUnread({});
        return kUnzipOpenError;
    }
    std::optional<ListingBlock> block = context.TakeListingBlock();
    if (!block) return kUnzipOpenError;
    const size_t extractedBefore = extracted_;
    const int result = ExtractEntries(archive, context.listing.kind, *block, {});
    // A cancelled run is returned as it is, without the text about the unread part.
    if (unread.empty() || result == kUnzipCancelled) return result;
    const std::string report = result == kUnzipOk ? std::to_string(extracted_ - extractedBefore) + " of " +
                                                        std::to_string(block->size()) + " extracted"
                                                  : detail_;
    detail_ = withUnread(report);
    // ShowZipFailure() knows nothing of the unread part, so the caller must still show detail_
    // even if a box came up for the entry.
    errorShown_ = false;
    return result == kUnzipOk ? kUnzipUnexpectedEnd : result;
}

// Extracts one entry and sorts out what happened: extracted_ counts entries brought out, skipped_
// counts encrypted ones passed over, and keptExisting_ marks a file left in place. All three
// return kUnzipOk; other results except kUnzipCancelled leave their reason in detail_.
int ExtractRun::ExtractOne(Reader& reader, const ZIPINFO& entry, size_t position, const fs::path& dest) {
    // These three must be set before a reader starts, as DecideReplace() uses them from inside the
    // extraction. entry_ points into the caller's block and is meaningful only while this entry is
    // worked on.
    entryTime_ = EntryLocalTime(entry);
    entry_ = &entry;
    keptExisting_ = false;
    std::string error;
    fs::path written;
    const bool keep = settings_.incpath;
    if (reader.kind == kArchiveZip) {
        // The record is set up once; afterwards only the index and the code fields change from
        // entry to entry, while its open session carries on.
        if (!reader.zip) {
            reader.zip.emplace();
            UnzipCommandRecord& r = InitUnzipCommand(*reader.zip);
            r.function = kUnzipExtract;
            r.zipFile = reader.archive.string();
            r.destination = dest.string();
            // Existing files always reach the run's own replace decision (DecideReplace).
            r.overwrite = 0;
            r.overwriteOlder = 0;
            r.noPrompt = 0;
            r.noDirectoryNames = keep ? 0 : 1;
            r.options = uint16_t(1 | (settings_.dos ? 0x20 : 0));
            r.limits = limits_;
            r.budget = &reader.budget;
            r.statusCallback = StatusCallback;
            r.statusUser = progress_;
        }
        UnzipCommandRecord& r = *reader.zip;
        // The engine is given the index stored in the entry, whereas the other readers get the
        // position in the listing.
        r.index = int32_t(entry.index);
        const bool encrypted = (entry.attributes & kAttrEncrypted) != 0;
        std::optional<std::string> code;
        bool askFirst = encrypted;
        if (encrypted && skipAllEncrypted_) {
            ++skipped_;
            return kUnzipOk;
        }
        // A code given for all entries is tried first without a question.
        if (encrypted && codeForAll_) {
            code = codeForAll_;
            askFirst = false;
        }
        // Repeats until the entry comes out, is skipped, is cancelled or fails for a reason other
        // than the code. If the code for all does not fit, the first pass ends in
        // kUnzipBadPassword, the stored code is dropped, and the second pass asks the user.
        for (;;) {
            if (askFirst) {
                std::optional<CodeAnswer> a = AskCode(entry.name);
                if (!a) return kUnzipCancelled;
                if (a->action == CodeAction::Skip || a->action == CodeAction::SkipAll) {
                    if (a->action == CodeAction::SkipAll) skipAllEncrypted_ = true;
                    ++skipped_;
                    return kUnzipOk;
                }
                code = a->code;
                if (a->action == CodeAction::UseForAll) codeForAll_ = a->code;
            }
            r.decrypt = code ? 1 : 0;
            // An empty code is passed as a single space, so decryptCode is not empty while decrypt
            // is 1.
            r.decryptCode = code ? (code->empty() ? std::string(" ") : *code) : std::string();
            int rc = dunzipS(r);
            // Overwritten with zeros first, because clear() alone would leave the characters in
            // the string's buffer.
            r.decryptCode.assign(r.decryptCode.size(), '\0');
            r.decryptCode.clear();
            if (rc == kUnzipBadPassword && encrypted && !Cancelled()) {
                if (codeForAll_ && code == codeForAll_) codeForAll_.reset();  // it does not open this one
                askFirst = true;
                continue;
            }
            if (rc != kUnzipOk) {
                detail_ = entry.name + ": " + (r.errorDetail.empty() ? UnzipErrorText(rc) : r.errorDetail);
                return rc;
            }
            break;
        }
        // Must come before written_ is filled: a kept file recorded there would be replaced
        // without a question by the next entry of that name.
        if (keptExisting_) return kUnzipOk;  // the user's file stays: nothing written, nothing counted
        // Where the engine put it, so that a second entry of the same name replaces it.
        if (!r.extracted.empty() && !IsFolderEntry(entry)) written_.insert(r.extracted);
        ++extracted_;
        return kUnzipOk;
    }
    // LHA folder entries go to the reader, which tells a folder from a link stored as one.
    if (IsFolderEntry(entry) && reader.kind != kArchiveLha) {
        // Without stored folders there is nothing to create, yet the entry still counts as
        // extracted, so the total in the report comes out right.
        if (keep) {
            std::string why;
            // Listed names may use backslashes, which are not separators in a path here; without
            // SlashName() "a\b\" would become one folder with an odd name.
            auto p = SafeJoin(dest, SlashName(entry.name), &why);
            std::error_code ec;
            // The comma runs create_directories() and then tests ec. A name SafeJoin() refuses
            // never gets that far, and its reason is in why.
            if (!p || (fs::create_directories(*p, ec), ec)) {
                detail_ = entry.name + ": " + (p ? ec.message() : why);
                return kUnzipCreateOutputError;
            }
        }
        ++extracted_;
        return kUnzipOk;
    }
    KindEntryResult r = ExtractKindEntry(reader.readers, reader.kind, reader.archive, entry, position, keep, dest,
                                         reader.budget, limits_);
    if (!r.ok) {
        // A Cancel answer to the replace question comes back from the reader as a failure, and is
        // told apart here.
        if (Cancelled()) return kUnzipCancelled;
        std::string text = LoadResourceText(r.failText);
        std::string reason = r.error.empty() ? text : r.error;
        // Most readers' reasons begin with the entry's name already.
        const bool named = reason.rfind(entry.name, 0) == 0 || reason.rfind(SlashName(entry.name), 0) == 0;
        detail_ = named ? reason : entry.name + ": " + reason;
        // A limit that was hit is reported as kUnzipDiskFull; every other reader failure shares
        // one code, and detail_ makes the difference.
        return reader.budget.LimitHit() ? kUnzipDiskFull : kUnzipCreateOutputError;
    }
    // Comes before the insert for the same reason as with ZIP, since a reader may name the kept
    // file as written.
    if (keptExisting_) return kUnzipOk;
    if (!r.written.empty()) written_.insert(r.written);
    ++extracted_;
    return kUnzipOk;
}

}  // namespace orv::archives
