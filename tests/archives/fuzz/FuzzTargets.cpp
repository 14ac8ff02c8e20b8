/*
 * Feeds arbitrary bytes to the archive and mail parsers, where the outcome that counts is that the
 * process survives: parse results are dropped and each target returns 0. Raw inflate reads the
 * bytes from memory; the parsers that want a path get them through a MemFile, which must outlive
 * every use of that path. Most targets list the entries first, then use the count to extract a few
 * of them into the Scratch folder under SmallLimits. Scratch is shared and emptied on each call,
 * so nothing written by one input reaches the next.
 */
#include "tests/archives/fuzz/FuzzTargets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archives/RarLibrary.h"
#include "archives/ZipEngine.h"
#include "archives/ZipSpan.h"
#include "archives/formats/ArjReader.h"
#include "archives/formats/BinHexReader.h"
#include "archives/formats/CabReader.h"
#include "archives/formats/GzipReader.h"
#include "archives/formats/Inflate.h"
#include "archives/formats/LhaReader.h"
#include "archives/formats/TarReader.h"
#include "archives/formats/UuencodeReader.h"
#include "archives/mail/MimeMessage.h"
#include "archives/mail/MimeReader.h"
#include "archives/mail/NewsPostings.h"
#include "common/TempFolder.h"

namespace fs = std::filesystem;

namespace orv::archives::fuzz {
namespace {

// The bytes as a file without touching the disk: a memfd, reached by its /proc path.
class MemFile {
public:
    MemFile(const uint8_t* data, size_t size) {
        fd_ = ::memfd_create("fuzz", MFD_CLOEXEC);
        // A short write counts as failure, so a parser never sees a truncated input. Empty input
        // skips the write, which also keeps a null data pointer away from it, and leaves a valid
        // empty file.
        if (fd_ >= 0 && size > 0 && ::write(fd_, data, size) != ssize_t(size)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~MemFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Opening this path gives a new file description that starts at offset 0, although fd_ itself
    // stands at the end after the write. The path is good only while this object holds the
    // descriptor open.
    fs::path Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
};

class NullSink : public InflateOutput {
public:
    // Counts the output and drops it. The block that brings the total to 64 MiB is still counted,
    // but gets false.
    bool Write(const uint8_t*, size_t n) override {
        total += n;
        return total < (64u << 20);  // a bomb stops here
    }
    uint64_t total = 0;
};

// Small limits, so extraction paths run without filling the disk.
ExtractLimits SmallLimits() {
    // The total is twice the entry limit, so two entries of 16 MiB use up the whole 32 MiB budget.
    ExtractLimits l;
    l.maxEntryBytes = 16 << 20;
    l.maxTotalBytes = 32 << 20;
    l.maxEntries = 64;
    return l;
}

// Answers the budget's replace question without a user, so entries with the same name do not stall
// a run.
ReplaceChoice Replace(const fs::path&, bool) { return ReplaceChoice::Replace; }

// Call it once per input, before anything is written: a second call deletes what the first one's
// folder holds by then.
fs::path Scratch() {
    fs::path p = orv::ProgramTempFolder() / "fuzz-out";
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

}  // namespace

int FuzzInflate(const uint8_t* data, size_t size) {
    InputBuffer in(std::span<const uint8_t>(data, size));
    NullSink sink;
    Inflater inflater;
    inflater.InflateData(in, sink);
    return 0;
}

int FuzzGzip(const uint8_t* data, size_t size) {
    InputBuffer in(std::span<const uint8_t>(data, size));
    NullSink sink;
    Inflater inflater;
    uint64_t trailing = 0;
    // Decodes from memory first; the listing below takes a path and so needs the MemFile.
    DecodeGzipStream(in, sink, inflater, nullptr, &trailing);
    // The listing: the header, the stated or measured size.
    MemFile f(data, size);
    if (!f.ok()) return 0;
    ExtractLimits limits = SmallLimits();
    GzipReader reader(limits);
    ZIPINFO entry;
    reader.GetGzipEntryInfo(f.Path(), entry);
    return 0;
}

int FuzzTar(const uint8_t* data, size_t size) {
    MemFile f(data, size);
    if (!f.ok()) return 0;
    std::vector<ZIPINFO> entries;
    int n = ListTarEntries(f.Path(), entries);
    // One budget serves all the entries of the loop, so the total limit holds for the input and
    // not per entry.
    ExtractBudget budget(SmallLimits(), Replace);
    fs::path out = Scratch();
    TarArchive archive(f.Path());
    // At most eight entries are extracted, to keep one input quick; a count of zero or less
    // extracts nothing.
    for (int i = 0; i < n && i < 8; ++i) archive.Extract("", i, true, out, budget);
    return 0;
}

int FuzzCab(const uint8_t* data, size_t size) {
    MemFile f(data, size);
    if (!f.ok()) return 0;
    std::vector<ZIPINFO> entries;
    int n = ListCabEntries(f.Path(), entries);
    ExtractBudget budget(SmallLimits(), Replace);
    fs::path out = Scratch();
    for (int i = 0; i < n && i < 8; ++i) ExtractCabEntry(f.Path(), out, i, true, budget);
    return 0;
}

int FuzzArj(const uint8_t* data, size_t size) {
    MemFile f(data, size);
    if (!f.ok()) return 0;
    std::vector<ZIPINFO> entries;
    int n = ListArjEntries(f.Path(), entries);
    ExtractBudget budget(SmallLimits(), Replace);
    fs::path out = Scratch();
    for (int i = 0; i < n && i < 8; ++i) ExtractArjEntry(f.Path(), i, true, out, budget);
    return 0;
}

int FuzzLha(const uint8_t* data, size_t size) {
    MemFile f(data, size);
    if (!f.ok()) return 0;
    std::vector<ZIPINFO> entries;
    int n = ListLhaEntries(f.Path(), entries);
    ExtractBudget budget(SmallLimits(), Replace);
    fs::path out = Scratch();
    // Besides the index this call takes the entry's name, handed on just as the listing read it
    // from the input.
    for (int i = 0; i < n && i < 8; ++i) ExtractLhaEntry(f.Path(), entries[size_t(i)].name, i, true, out, budget);
    return 0;
}

int FuzzZip(const uint8_t* data, size_t size) {
    MemFile f(data, size);
    if (!f.ok()) return 0;
    UnzipCommandRecord r;
    InitUnzipCommand(r);
    r.zipFile = f.Path().string();
    r.limits = SmallLimits();
    r.function = kUnzipCount;
    // The same record serves three commands in turn: count, step through the entries, extract. The
    // count must come first, because it fills returnCount for the loop below.
    if (dunzipS(r) != kUnzipOk) return 0;
    ZIPINFO e;
    r.zipInfo = &e;
    r.function = kUnzipNextEntry;
    // The count comes from the input, so the loop stops at 64 whatever it says. Each step uses the
    // same ZIPINFO, since the contents are not looked at.
    for (uint32_t i = 0; i < r.returnCount && i < 64; ++i) dunzipS(r);
    r.function = kUnzipExtract;
    // The listing is over, so the record lets go of the local entry before it is used to extract.
    r.zipInfo = nullptr;
    r.destination = Scratch().string();
    r.overwrite = 1;
    r.noPrompt = 1;
    r.noDirectoryNames = 0;
    dunzipS(r);
    return 0;
}

int FuzzRar(const uint8_t* data, size_t size) {
    MemFile f(data, size);
    if (!f.ok()) return 0;
    std::vector<ZIPINFO> entries;
    int n = ReadRarEntries(f.Path(), entries, 64);
    ExtractBudget budget(SmallLimits(), Replace);
    fs::path out = Scratch();
    RarExtractor extractor(f.Path());
    for (int i = 0; i < n && i < 8; ++i) extractor.Extract("", i, true, out, budget);
    return 0;
}

int FuzzUudecode(const uint8_t* data, size_t size) {
    MemFile f(data, size);
    if (!f.ok()) return 0;
    std::string comment;
    ReadUuencodePreamble(f.Path(), comment);
    std::vector<ZIPINFO> entries;
    int n = ListUuencodeNames(f.Path(), entries);
    ExtractBudget budget(SmallLimits(), Replace);
    fs::path out = Scratch();
    for (int i = 0; i < n && i < 8; ++i) ExtractUuencodeSection(f.Path(), out, i, budget);
    return 0;
}

int FuzzBinHex(const uint8_t* data, size_t size) {
    MemFile f(data, size);
    if (!f.ok()) return 0;
    ZIPINFO e;
    // There is a single entry here, so the listing gives a yes or no instead of a count, and
    // extraction follows only on yes.
    if (!ListBinHexFile(f.Path(), e)) return 0;
    ExtractBudget budget(SmallLimits(), Replace);
    ExtractBinHexFile(f.Path(), Scratch(), budget);
    return 0;
}

// The first line is the Subject, the rest the body of one posting.
int FuzzPosting(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t cut = text.find('\n');
    std::string subject(text.substr(0, cut));
    // "Hi\nabc" gives cut 2, subject "Hi" and body "abc". Without a newline cut is npos: the whole
    // input becomes the subject and the body is empty.
    std::string_view body = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    MemFile f(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    if (!f.ok()) return 0;
    fs::path root = Scratch();
    mail::DecoderState state;
    state.mode = mail::DecoderMode::Extract;
    state.wantedIndex = 0;
    state.keepFolderNames = false;
    state.outputFolder = root / "out";
    state.partsRoot = root / "parts";
    state.pendingDescription = root / "tempdesc.txt";
    ExtractBudget budget(SmallLimits(), Replace);
    // The state only points to the budget, so the budget has to live until the scan returns.
    state.budget = &budget;
    mail::PostingHooks hooks;
    hooks.handleMimeMessage = [](mail::MimeReader& r, const std::string&) {
        std::string line;
        // Walks the message by lines and parts; the cap of 1000 rounds ends it even if the reader
        // keeps returning lines.
        for (int i = 0; i < 1000 && r.ReadLine(line, 1024); ++i) r.NextPart();
        return 0;
    };
    mail::MimeReader reader(f.Path());
    mail::ScanPostingBody(state, hooks, reader, &subject);
    return 0;
}

// A header block and the parameters read from its fields.
int FuzzMimeHeader(const uint8_t* data, size_t size) {
    MemFile f(data, size);
    if (!f.ok()) return 0;
    mail::MimeReader reader(f.Path());
    mail::MimeHeader h = mail::ReadMimeHeader(reader);
    mail::MediaTypeOf(h.contentType);
    mail::ParseTransferEncoding(h.transferEncoding);
    mail::GetContentParam(h.contentType, "boundary");
    mail::GetNameParam(h.contentType, "name");
    mail::GetNameParam(h.disposition, "filename");
    return 0;
}

// A whole message: listed, then its first and last parts extracted.
int FuzzMime(const uint8_t* data, size_t size) {
    MemFile f(data, size);
    if (!f.ok()) return 0;
    std::vector<ZIPINFO> entries;
    int n = mail::ListMimeParts(f.Path(), entries);
    if (n <= 0) return 0;
    fs::path out = Scratch();
    // With a single part both indexes are 0, and it is extracted twice, the second time over its
    // own output. Each pass has a fresh budget, so the first part cannot use up the last one's
    // share.
    for (int index : {0, n - 1}) {
        ExtractBudget budget(SmallLimits(), Replace);
        mail::ExtractMimePart(f.Path(), index, out, budget, nullptr, nullptr);
    }
    return 0;
}

int FuzzSpan(const uint8_t* data, size_t size) {
    // A set of one or two volumes: the first two bytes say where the second (last) one starts.
    if (size < 2) return 0;
    // Low byte first, capped at the bytes that remain. With 10 bytes after the prefix, 03 00 gives
    // volumes of 3 and 7 bytes, while FF FF gives cut 10 and an empty last volume. The size check
    // above keeps size - 2 from wrapping.
    const size_t cut = std::min<size_t>(size - 2, size_t(data[0]) | (size_t(data[1]) << 8));
    data += 2;
    size -= 2;
    MemFile first(data, cut), last(data + cut, size - cut);
    if (!first.ok() || !last.ok()) return 0;
    std::vector<fs::path> volumes;
    // A cut of 0 means a set of one volume, so the empty first file is left out.
    if (cut > 0) volumes.push_back(first.Path());
    volumes.push_back(last.Path());
    const fs::path joined = Scratch() / "joined.zip";
    std::string detail;
    if (!JoinSpannedSet(volumes, joined, detail)) return 0;
    UnzipCommandRecord r;
    InitUnzipCommand(r);
    r.zipFile = joined.string();
    r.limits = SmallLimits();
    r.function = kUnzipExtract;
    // Built from the joined file's folder and not by another Scratch call, which would delete
    // joined.zip before it is read.
    r.destination = (joined.parent_path() / "out").string();
    r.overwrite = 1;
    r.noPrompt = 1;
    r.noDirectoryNames = 0;
    dunzipS(r);
    return 0;
}

}  // namespace orv::archives::fuzz
