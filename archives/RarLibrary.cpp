/*
 * Lists and extracts RAR entries by streaming through libarchive, behind calls that open, read a
 * header, process its data and close. RAROpenArchive() also scans the file itself for RAR 5 header
 * fields, and RARReadHeader() joins these facts to libarchive's entries by counting both in order.
 * Each header read leaves the entry's state in RarArchive, where RARProcessFile() takes it up, so
 * a header must be read before its data is skipped or extracted. The listers walk an archive once
 * this way, while RarExtractor keeps it open between requests and opens it again to go back.
 */
#include "archives/RarLibrary.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale.h>

#include "archives/EntryOutput.h"
#include "common/ByteReader.h"
#include "common/ResourceText.h"
#include "common/SafeJoin.h"
#include "platform/fs/UniqueFd.h"

namespace fs = std::filesystem;

namespace orv::archives {

// What libarchive does not say of RAR 5 entries, read from the file headers themselves:
// whether an entry is encrypted (an encryption record in its extra area), its packed size and
// its CRC-32. RAR 5 layout: the signature "Rar!" 1A 07 01 00, then blocks of CRC32, header size
// (vint), header type (vint), header flags (vint), extra area size (vint, flag 1), data size
// (vint, flag 2), the type's fields, the extra area; the data follows the header.
struct Rar5FileFacts {
    bool encrypted = false;
    uint64_t packed = 0;
    uint32_t crc = 0;
    // False when the file header carries no CRC field; RARReadHeader() then reports 0.
    bool hasCrc = false;
    uint32_t method = 0;
};

class RarArchive {
public:
    std::vector<Rar5FileFacts> rar5;  // one per file header, in order
    // Counts the headers returned so far, which makes it the place in rar5 of the next entry's
    // facts.
    size_t headerIndex = 0;
    // Points into rar5, so that list must not be resized once headers are being read. Null when
    // the scan gave nothing for this entry, as in a file without the RAR 5 signature.
    const Rar5FileFacts* facts = nullptr;
    ~RarArchive() {
        if (a) archive_read_free(a);
    }
    struct archive* a = nullptr;
    // Owned by the libarchive handle and reused for the next header, so it describes the current
    // entry only.
    struct archive_entry* entry = nullptr;
    RarCallback callback = nullptr;
    void* user = nullptr;
    // From here on, copies of the last header's fields, which RARProcessFile() works from.
    bool entryEncrypted = false;
    uint64_t entrySize = 0;
    uint32_t entryMode = 0644;
    int64_t entryMtime = 0;
    bool entryIsFile = true;
};

namespace {

// libarchive converts RAR's UTF-16 names to the locale's character set; names are UTF-8 in
// this program whatever the process locale, so each call runs under a UTF-8 locale of its own
// thread.
class Utf8LocaleScope {
public:
    Utf8LocaleScope() {
        // Made once, on first use, and kept for the life of the process. If it cannot be made, the
        // thread's locale stays as it is and old_ remains null, so the destructor restores
        // nothing.
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (utf8) old_ = uselocale(utf8);
    }
    ~Utf8LocaleScope() {
        if (old_) uselocale(old_);
    }

private:
    locale_t old_ = locale_t(0);
};

// Walks the chain of blocks up to the end block. A block that is short, malformed or encrypted
// stops the walk and the facts gathered so far are returned, so the list can be shorter than the
// archive's entries.
std::vector<Rar5FileFacts> ReadRar5Facts(const std::string& path) {
    std::vector<Rar5FileFacts> out;
    plat::StdioFile file(std::fopen(path.c_str(), "rbe"));
    if (!file) return out;
    FILE* f = file.get();
    uint8_t sig[8];
    static const uint8_t kSig[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
    if (std::fread(sig, 1, 8, f) != 8 || std::memcmp(sig, kSig, 8) != 0) return out;
    for (int guard = 0; guard < 1000000; ++guard) {
        uint8_t head[16];
        size_t got = std::fread(head, 1, sizeof head, f);
        // The smallest block start is 6 bytes: 4 of CRC, then at least one each for the size and
        // the type.
        if (got < 6) break;
        ByteReader lead(head, got);
        lead.U32LE();  // header CRC
        uint64_t headerSize = ReadVarUInt(lead);
        // The size is checked before it becomes an allocation; 1 << 21 allows up to 2 MiB.
        if (!lead.Ok() || headerSize == 0 || headerSize > (1u << 21)) break;
        // The size counts from the byte after its own field, so the header is read again from
        // there. For a block at offset 8 with a one-byte size, 16 bytes read put the file at 24,
        // and 24 - 16 + 5 = 13.
        long headerStart = std::ftell(f) - long(got) + long(lead.Pos());
        std::vector<uint8_t> h(headerSize);
        if (std::fseek(f, headerStart, SEEK_SET) != 0 || std::fread(h.data(), 1, h.size(), f) != h.size()) break;
        ByteReader r(h.data(), h.size());
        uint64_t type = ReadVarUInt(r), flags = ReadVarUInt(r);
        uint64_t extraSize = (flags & 1) ? ReadVarUInt(r) : 0;
        uint64_t dataSize = (flags & 2) ? ReadVarUInt(r) : 0;
        if (!r.Ok() || extraSize > h.size() || dataSize > (uint64_t(1) << 62)) break;
        // Only file headers add an element. Other blocks are passed over, which keeps the list in
        // step with the entries libarchive returns.
        if (type == 2) {
            Rar5FileFacts facts;
            facts.packed = dataSize;
            // Fields of variable length can only be found by reading those before them, so values
            // that are not needed are consumed too.
            uint64_t fileFlags = ReadVarUInt(r);
            ReadVarUInt(r);                // unpacked size
            ReadVarUInt(r);                // attributes
            if (fileFlags & 2) r.U32LE();  // modification time
            if (fileFlags & 4) {
                facts.crc = r.U32LE();
                facts.hasCrc = true;
            }
            uint64_t comp = ReadVarUInt(r);
            // The method sits in bits 7 to 9: a field of 0x180 gives 3.
            facts.method = uint32_t((comp >> 7) & 7);
            // Extra area records: size, type, data. Type 1 is the encryption record.
            ByteReader x(h.data() + h.size() - extraSize, size_t(extraSize));
            while (x.Ok() && !x.AtEnd()) {
                uint64_t recSize = ReadVarUInt(x);
                size_t recStart = x.Pos();
                uint64_t recType = ReadVarUInt(x);
                // recSize counts from recStart and so includes the type. A record that would run
                // past the area ends the scan of the records, but the entry's facts are still
                // added.
                if (!x.Ok() || recSize > x.Size() - recStart) break;
                if (recType == 1) facts.encrypted = true;
                x.Seek(recStart + size_t(recSize));
            }
            out.push_back(facts);
        } else if (type == 5) {
            break;  // end of archive
        } else if (type == 4) {
            // Archive encryption header: every header after it is encrypted.
            break;
        }
        // Jumps over the packed data to the next block: a header at 13 with 40 bytes and 1000
        // bytes of data leads to 1053.
        if (std::fseek(f, long(headerStart + long(headerSize) + long(dataSize)), SEEK_SET) != 0) break;
    }
    return out;
}

// Packs a local time into the two 16-bit DOS words, with seconds in steps of two. 2024-03-05
// 14:30:20 gives the date 44 << 9 | 3 << 5 | 5 = 22629 and the time 14 << 11 | 30 << 5 | 10 =
// 29642.
uint32_t DosDateTime(std::time_t t) {
    struct tm tm {};
    if (!::localtime_r(&t, &tm) || tm.tm_year < 80) return (1u << 5 | 1u) << 16;  // 1980-01-01
    uint32_t date = uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    uint32_t time = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | time;
}

}  // namespace

// Null is returned on every failure, with the reason in data.OpenResult; RarArchive's destructor
// frees a handle already made.
std::unique_ptr<RarArchive> RAROpenArchive(RAROpenArchiveData& data) {
    Utf8LocaleScope utf8;
    auto r = std::make_unique<RarArchive>();
    r->a = archive_read_new();
    if (!r->a) {
        data.OpenResult = kRarNoMemory;
        return nullptr;
    }
    archive_read_support_format_rar(r->a);
    archive_read_support_format_rar5(r->a);
    if (data.CmtBuf) data.CmtBuf->clear();
    struct stat st {};
    // The stat() tells a path that cannot be reached (kRarOpenError) from a file libarchive will
    // not open (kRarBadArchive).
    if (::stat(data.ArcName.c_str(), &st) != 0) {
        data.OpenResult = kRarOpenError;
        return nullptr;
    }
    if (archive_read_open_filename(r->a, data.ArcName.c_str(), 65536) != ARCHIVE_OK) {
        data.OpenResult = kRarBadArchive;
        return nullptr;
    }
    data.OpenResult = kRarSuccess;
    r->rar5 = ReadRar5Facts(data.ArcName);
    return r;
}

void RARSetCallback(RarArchive& archive, RarCallback callback, void* user) {
    archive.callback = callback;
    archive.user = user;
}

int RARReadHeader(RarArchive& r, RARHeaderData& h) {
    Utf8LocaleScope utf8;
    int rc = archive_read_next_header(r.a, &r.entry);
    if (rc == ARCHIVE_EOF) return kRarEndArchive;
    // ARCHIVE_WARN still delivers an entry, so it counts as read; stopping there would lose the
    // entries after it.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return kRarBadData;
    h = RARHeaderData{};
    const char* name = archive_entry_pathname_utf8(r.entry);
    if (!name) name = archive_entry_pathname(r.entry);
    h.FileName = name ? name : "";
    h.UnpSize = archive_entry_size_is_set(r.entry) ? uint64_t(archive_entry_size(r.entry)) : 0;
    h.PackSize = h.UnpSize;
    h.Mtime = archive_entry_mtime(r.entry);
    h.FileTime = DosDateTime(std::time_t(h.Mtime));
    mode_t mode = archive_entry_mode(r.entry);
    h.Mode = mode & 07777;
    h.IsFolder = S_ISDIR(mode);
    h.IsLink = S_ISLNK(mode) || archive_entry_symlink(r.entry) != nullptr || archive_entry_hardlink(r.entry) != nullptr;
    // Folders get 0x10 and everything else 0x20; 0x01 is added when no write bit is set. A file of
    // mode 0444 gives 0x21, while a mode of 0 counts as unknown and adds nothing.
    h.FileAttr = (h.IsFolder ? 0x10u : 0x20u) | ((mode & 0222) == 0 && mode != 0 ? 0x01u : 0u);
    h.Encrypted = archive_entry_is_encrypted(r.entry) != 0;
    // The count moves on even when there are no facts, and it must advance once for each header,
    // or later entries would get the facts of their neighbours.
    r.facts = r.headerIndex < r.rar5.size() ? &r.rar5[r.headerIndex] : nullptr;
    ++r.headerIndex;
    if (r.facts) {
        // Either source is enough to mark the entry encrypted, and RARProcessFile() refuses it by
        // the combined flag.
        h.Encrypted = h.Encrypted || r.facts->encrypted;
        h.PackSize = r.facts->packed;
        h.FileCRC = r.facts->hasCrc ? r.facts->crc : 0;
        h.Method = r.facts->method;
    }
    if (h.Encrypted) h.FileAttr |= kAttrEncrypted;
    r.entryEncrypted = h.Encrypted;
    r.entrySize = h.UnpSize;
    r.entryMode = h.Mode;
    r.entryMtime = h.Mtime;
    r.entryIsFile = !h.IsFolder && !h.IsLink;
    return kRarSuccess;
}

// Decodes the current entry chunk by chunk, checks its length, asks about an existing target and
// only then commits. Testing takes the same path without an output or a budget. An early return
// leaves the reader inside the entry's data, so the caller must not go on as if the data had been
// consumed.
int RARProcessFile(RarArchive& r, int operation, const fs::path& destName, ExtractBudget* budget,
                   const std::string& entryName) {
    Utf8LocaleScope utf8;
    if (!r.entry) return kRarBadData;
    // Skipping comes before the encryption and link checks, so that the listers can pass over
    // entries that could not be extracted.
    if (operation == kRarSkip) {
        return archive_read_data_skip(r.a) == ARCHIVE_OK ? kRarSuccess : kRarBadData;
    }
    if (r.entryEncrypted) {
        // The library's password question (message 2) cannot be served: no decryption here.
        return kRarMissingPassword;
    }
    if (!r.entryIsFile) return kRarCreateError;
    EntryOutput out;
    bool writing = operation == kRarExtract;
    if (writing && !out.Open(destName, r.entryMode & 0777)) return kRarCreateError;
    if (writing && budget && !budget->StartEntry()) return kRarWriteError;
    std::vector<char> buf(65536);
    uint64_t done = 0;
    for (;;) {
        la_ssize_t n = archive_read_data(r.a, buf.data(), buf.size());
        if (n < 0) return kRarBadData;
        if (n == 0) break;
        if (writing) {
            // The budget is asked before the chunk is written; done does not yet include this
            // chunk.
            if (budget && !budget->AllowBytes(done, 0, uint64_t(n))) return kRarWriteError;
            if (!out.Write(buf.data(), size_t(n))) return kRarWriteError;
        }
        done += uint64_t(n);
    }
    // Data shorter or longer than the header's size counts as damage. When the header states no
    // size there is nothing to compare with.
    if (archive_entry_size_is_set(r.entry) && done != r.entrySize) return kRarBadData;
    if (writing && budget) {
        // The replace question comes once the entry is complete, so a damaged one asks nothing.
        std::string why;
        switch (CheckExistingTarget(destName, entryName, *budget, &why)) {
        case TargetState::Write: break;
        case TargetState::Keep: return kRarKept;
        case TargetState::Refuse: return kRarCancelled;
        }
    }
    if (writing && !out.Commit(std::nullopt, std::time_t(r.entryMtime))) return kRarWriteError;
    return kRarSuccess;
}

int RARCloseArchive(std::unique_ptr<RarArchive> archive) {
    archive.reset();
    return kRarSuccess;
}

// An entry counts only once its data has been passed over, so an archive damaged in the middle
// gives the number before that place. 0 also stands for an archive that cannot be opened.
int CountRarEntries(const fs::path& path, std::string* comment) {
    RAROpenArchiveData od;
    od.ArcName = path.string();
    od.OpenMode = kRarOpenList;
    od.CmtBuf = comment;
    od.CmtBufSize = uint32_t(kArchiveCommentMax);
    auto arc = RAROpenArchive(od);
    if (!arc || od.OpenResult != kRarSuccess) return 0;
    int count = 0;
    RARHeaderData h;
    while (RARReadHeader(*arc, h) == kRarSuccess && RARProcessFile(*arc, kRarSkip) == kRarSuccess) ++count;
    RARCloseArchive(std::move(arc));
    return count;
}

// Appends to out and returns how many entries were added; the limit is tested before a header is
// read. Like the count, the list ends quietly at the first damaged entry.
int ReadRarEntries(const fs::path& path, std::vector<ZIPINFO>& out, size_t max) {
    RAROpenArchiveData od;
    od.ArcName = path.string();
    auto arc = RAROpenArchive(od);
    if (!arc || od.OpenResult != kRarSuccess) return 0;
    int i = 0;
    RARHeaderData h;
    while (size_t(i) < max && RARReadHeader(*arc, h) == kRarSuccess && RARProcessFile(*arc, kRarSkip) == kRarSuccess) {
        ZIPINFO z;
        z.name = h.FileName;
        for (char& c : z.name)
            if (c == '/') c = '\\';
        z.reserved = 0;
        z.packedSize = h.PackSize;
        z.unpackedSize = h.UnpSize;
        z.crc = h.FileCRC;
        // The entry's place among the headers, the same number RarExtractor::Extract() counts to.
        z.index = uint32_t(i);
        z.method = uint16_t(h.Method);
        z.dateText = FormatDosDateTime(h.FileTime, false);
        z.attributes = h.FileAttr;
        out.push_back(std::move(z));
        ++i;
    }
    RARCloseArchive(std::move(arc));
    return i;
}

// Serves a single entry: each call opens the archive anew and reads from its start, which
// RarExtractor avoids for a series.
bool ExtractRarEntry(const fs::path& archive, const std::string& name, int index, bool keepFolders,
                     const fs::path& destFolder, ExtractBudget& budget, fs::path* written, std::string* error) {
    RarExtractor extractor(archive);
    return extractor.Extract(name, index, keepFolders, destFolder, budget, written, error);
}

RarExtractor::RarExtractor(fs::path archive) : path_(std::move(archive)) {}

RarExtractor::~RarExtractor() = default;

// Reads on until header number index has been reached. After entry 4, next_ is 5: asking for 7
// reads headers 5, 6 and 7, while asking for 2 opens the archive again and starts from 0. A reader
// that failed is dropped, so the next call starts afresh.
bool RarExtractor::Extract(const std::string& nameIn, int index, bool keepFolders, const fs::path& destFolder,
                           ExtractBudget& budget, fs::path* written, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (index < 0) return fail("no such entry");
    if (!arc_ || index < next_) {
        RAROpenArchiveData od;
        od.ArcName = path_.string();
        od.OpenMode = kRarOpenExtract;
        arc_ = RAROpenArchive(od);
        next_ = 0;
        dataPending_ = false;
        if (!arc_ || od.OpenResult != kRarSuccess) {
            arc_.reset();
            return fail("cannot open the archive");
        }
    }
    RARHeaderData h;
    for (;;) {
        // The last header's data may still be unread, because the entry was passed by, refused or
        // a folder.
        if (dataPending_ && RARProcessFile(*arc_, kRarSkip) != kRarSuccess) {
            arc_.reset();
            return fail("the archive is damaged");
        }
        dataPending_ = false;
        if (RARReadHeader(*arc_, h) != kRarSuccess) {
            arc_.reset();
            return fail("no such entry");
        }
        dataPending_ = true;
        if (next_++ == index) break;
    }
    // These refusals leave the reader open with dataPending_ set, so the next call skips this
    // entry's data and goes on from there.
    if (h.Encrypted) return fail(h.FileName + ": " + LoadResourceText(65333));
    if (h.IsLink) return fail(h.FileName + ": links are not extracted");
    std::string name = nameIn.empty() ? h.FileName : nameIn;
    if (!keepFolders) {
        // Both separators are cut at, since the listing's names use backslashes and libarchive's
        // use slashes.
        size_t cut = name.find_last_of("/\\");
        if (cut != std::string::npos) name = name.substr(cut + 1);
    }
    std::string why;
    auto target = SafeJoin(destFolder, name, &why);
    if (!target) return fail(h.FileName + ": unsafe entry name: " + why);
    std::error_code ec;
    if (h.IsFolder) {
        fs::create_directories(*target, ec);
        if (ec) return fail(h.FileName + ": " + ec.message());
        if (written) *written = *target;
        return true;
    }
    fs::create_directories(target->parent_path(), ec);
    if (ec) return fail(h.FileName + ": " + ec.message());
    int rc = RARProcessFile(*arc_, kRarExtract, *target, &budget, h.FileName);
    dataPending_ = false;
    if (rc != kRarSuccess) arc_.reset();  // the reader stands somewhere inside the entry
    // A kept file counts as success, and *written then names the file that stayed; the caller
    // learns of the keeping from its own replace question.
    if (rc == kRarKept) rc = kRarSuccess;
    if (rc == kRarCancelled) return fail(h.FileName + ": cancelled");
    // kRarWriteError covers both a budget that ran out and a failed write, and LimitHit() tells
    // them apart for the message.
    if (rc == kRarWriteError && budget.LimitHit()) return fail(h.FileName + ": " + LimitExceededText());
    if (rc != kRarSuccess)
        return fail(h.FileName + ": " +
                    (rc == kRarBadData ? "the entry's data is damaged" : "cannot write the output"));
    if (written) *written = *target;
    return true;
}

}  // namespace orv::archives
