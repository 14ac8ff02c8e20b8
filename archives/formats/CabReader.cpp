// Cabinet files (the Microsoft cabinet format).
//
// CFHEADER: "MSCF", sizes, the offset of the first CFFILE, version, folder and file counts,
// flags (1 previous cabinet, 2 next cabinet, 4 reserved areas present), set id and the
// cabinet's number; optional reserve sizes and area; optional names of the previous and next
// cabinet and disk. Then one CFFOLDER per folder (data offset, block count, compression type
// plus its reserve) and, at coffFiles, one CFFILE per file (size, offset in the uncompressed
// folder, folder index, DOS date, time, attributes, NUL-terminated name). Folder indexes
// 0xFFFD and 0xFFFF mark a file that began in an earlier cabinet, 0xFFFE one that goes on in
// the next. Every count and offset is checked against the file.
#include "archives/formats/CabReader.h"

#include "archives/EntryOutput.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "common/ByteReader.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/SafeJoin.h"
#include "platform/fs/AtomicWrite.h"

namespace fs = std::filesystem;

namespace orv::archives {
namespace {

constexpr uint16_t kContinuedFromPrev = 0xFFFD, kContinuedToNext = 0xFFFE, kContinuedBoth = 0xFFFF;
constexpr size_t kMaxCabinetBytes = size_t(1) << 31;

// A NUL-terminated name of at most 1024 bytes (cabinet and disk names, file names).
std::string CabName(ByteReader& r) {
    std::string s = r.CString();
    if (s.size() > 1024) r.Fail();
    return s;
}

}  // namespace

bool ReadCabDirectory(const fs::path& path, CabDirectory& dir) {
    dir = CabDirectory{};
    std::string data;
    // The directory sits at the start; a generous prefix suffices, but reading the whole
    // header area needs coffFiles and the names, so read up to the file's size (bounded).
    if (!plat::ReadWholeFile(path, data, kMaxCabinetBytes)) return false;
    ByteReader r(data);
    if (data.compare(0, 4, "MSCF") != 0) return false;
    r.Skip(4);
    r.Skip(4);  // reserved
    r.U32LE();  // cbCabinet
    r.Skip(4);  // reserved
    uint32_t coffFiles = r.U32LE();
    r.Skip(4);  // reserved
    r.U8();     // versionMinor
    uint8_t major = r.U8();
    uint16_t cFolders = r.U16LE();
    uint16_t cFiles = r.U16LE();
    uint16_t flags = r.U16LE();
    r.U16LE();  // setID
    r.U16LE();  // iCabinet
    if (!r.Ok() || major != 1) return false;
    size_t folderReserve = 0;
    if (flags & 4) {
        uint16_t cbHeader = r.U16LE();
        folderReserve = r.U8();
        r.U8();  // cbCFData
        r.Skip(cbHeader);
    }
    if (flags & 1) {
        dir.previousCabinet = CabName(r);
        CabName(r);
    }
    if (flags & 2) {
        dir.nextCabinet = CabName(r);
        dir.nextDisk = CabName(r);
    }
    dir.folderCount = cFolders;
    for (unsigned i = 0; i < cFolders && r.Ok(); ++i) {
        r.U32LE();  // coffCabStart
        r.U16LE();  // cCFData
        dir.compression.push_back(r.U16LE());
        r.Skip(folderReserve);
    }
    if (!r.Ok() || coffFiles >= data.size()) return false;
    r.Seek(coffFiles);
    for (unsigned i = 0; i < cFiles; ++i) {
        CabFileRecord f;
        f.size = r.U32LE();
        f.folderOffset = r.U32LE();
        f.folder = r.U16LE();
        f.date = r.U16LE();
        f.time = r.U16LE();
        f.attributes = r.U16LE();
        f.name = CabName(r);
        if (!r.Ok()) return false;
        if (f.folder < kContinuedFromPrev && f.folder >= cFolders) return false;
        f.partial = f.folder == kContinuedFromPrev || f.folder == kContinuedBoth;
        dir.files.push_back(std::move(f));
    }
    return true;
}

int CountCabEntries(const fs::path& path) {
    CabDirectory dir;
    return ReadCabDirectory(path, dir) ? int(dir.files.size()) : 0;
}

int ListCabEntries(const fs::path& path, std::vector<ZIPINFO>& out) {
    CabDirectory dir;
    if (!ReadCabDirectory(path, dir)) return 0;
    int n = 0;
    for (const CabFileRecord& f : dir.files) {
        ZIPINFO z;
        z.index = uint32_t(n++);
        z.unpackedSize = z.packedSize = f.size;
        z.attributes = f.attributes;
        z.dateText = FormatDosDateTime(uint32_t(f.date) << 16 | f.time, true);
        z.name = f.partial ? LoadResourceText(48) + f.name : f.name;
        out.push_back(std::move(z));
    }
    return n;
}

// ---- extraction through libmspack, with file access of our own ----

namespace {

struct CabSystem;

struct CabFile {
    int fd = -1;
    CabSystem* owner = nullptr;
    bool output = false;
};

struct CabSystem {
    mspack_system sys;       // first member: libmspack hands this pointer back
    std::string outputName;  // the name the output is asked for by
    int outputFd = -1;       // the entry's temporary file
    ExtractBudget* budget = nullptr;
    uint64_t written = 0;
    bool limitHit = false;
};

mspack_file* SysOpen(mspack_system* self, const char* filename, int mode) {
    auto* s = reinterpret_cast<CabSystem*>(self);
    int fd;
    bool output = false;
    if (mode == MSPACK_SYS_OPEN_READ) {
        fd = ::open(filename, O_RDONLY | O_CLOEXEC);
    } else if (mode == MSPACK_SYS_OPEN_WRITE && s->outputName == filename && s->outputFd >= 0) {
        // Only the one output we named: the entry's temporary file, opened already.
        fd = ::fcntl(s->outputFd, F_DUPFD_CLOEXEC, 0);
        output = true;
    } else {
        return nullptr;
    }
    if (fd < 0) return nullptr;
    auto* f = new CabFile{fd, s, output};
    return reinterpret_cast<mspack_file*>(f);
}

void SysClose(mspack_file* file) {
    auto* f = reinterpret_cast<CabFile*>(file);
    if (!f) return;
    ::close(f->fd);
    delete f;
}

int SysRead(mspack_file* file, void* buffer, int bytes) {
    auto* f = reinterpret_cast<CabFile*>(file);
    if (bytes < 0) return -1;
    ssize_t n;
    do n = ::read(f->fd, buffer, size_t(bytes));
    while (n < 0 && errno == EINTR);
    return int(n);
}

int SysWrite(mspack_file* file, void* buffer, int bytes) {
    auto* f = reinterpret_cast<CabFile*>(file);
    if (bytes < 0) return -1;
    if (f->output && f->owner->budget && !f->owner->budget->AllowBytes(f->owner->written, 0, uint64_t(bytes))) {
        f->owner->limitHit = true;
        return -1;
    }
    const char* p = static_cast<const char*>(buffer);
    size_t left = size_t(bytes);
    while (left > 0) {
        ssize_t n = ::write(f->fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        p += n;
        left -= size_t(n);
    }
    if (f->output) f->owner->written += uint64_t(bytes);
    return bytes;
}

int SysSeek(mspack_file* file, off_t offset, int mode) {
    auto* f = reinterpret_cast<CabFile*>(file);
    int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR : SEEK_END;
    return ::lseek(f->fd, offset, whence) < 0 ? -1 : 0;
}

off_t SysTell(mspack_file* file) { return ::lseek(reinterpret_cast<CabFile*>(file)->fd, 0, SEEK_CUR); }
void SysMessage(mspack_file*, const char*, ...) {}
void* SysAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void SysFree(void* p) { std::free(p); }
void SysCopy(void* src, void* dst, size_t bytes) { std::memmove(dst, src, bytes); }

// True when the file system holding `path` lives on a removable device: the block device's
// own "removable" flag in sysfs, or that of the disk it is a partition of.
bool IsOnRemovableDrive(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    std::string dev = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    for (const char* rel : {"/removable", "/../removable"}) {
        std::string flag;
        if (plat::ReadWholeFile(dev + rel, flag, 16) && !flag.empty()) return flag[0] == '1';
    }
    return false;
}

// Waits for the next cabinet of a set: on a removable drive the user is asked to insert its
// disk (OK looks again, anything else gives up); elsewhere a missing cabinet is final.
bool WaitForCabinet(const fs::path& cabinet, const std::string& diskName) {
    std::error_code ec;
    while (!fs::exists(cabinet, ec)) {
        if (!IsOnRemovableDrive(cabinet.parent_path())) return false;
        std::string text = LoadResourceText(611);
        for (const std::string& part : {diskName, cabinet.string()}) {
            size_t at = text.find("%s");
            if (at != std::string::npos) text.replace(at, 2, part);
        }
        if (GetNotifier().Ask(NoticeKind::Warning, text, NoticeButtons::OkCancel, NoticeAnswer::Cancel) !=
            NoticeAnswer::Ok)
            return false;
    }
    return true;
}

class Decompressor {
public:
    explicit Decompressor(CabSystem* sys) { d_ = mspack_create_cab_decompressor(&sys->sys); }
    ~Decompressor() {
        for (auto it = cabs_.rbegin(); it != cabs_.rend(); ++it) d_->close(d_, *it);
        if (d_) mspack_destroy_cab_decompressor(d_);
    }
    mscab_decompressor* get() { return d_; }
    // libmspack keeps the name it was given and opens the file again by it while extracting,
    // so every name stays alive (at a stable address) until the decompressor is destroyed.
    mscabd_cabinet* Open(const fs::path& p) {
        const std::string& name = names_.emplace_back(p.string());
        mscabd_cabinet* c = d_->open(d_, name.c_str());
        if (c) cabs_.push_back(c);
        return c;
    }
    // A cabinet merged into a set is closed with the set: forget it.
    void Merged(mscabd_cabinet* c) { cabs_.erase(std::remove(cabs_.begin(), cabs_.end(), c), cabs_.end()); }

private:
    std::deque<std::string> names_;  // destroyed after the cabinets are closed
    mscab_decompressor* d_ = nullptr;
    std::vector<mscabd_cabinet*> cabs_;
};

}  // namespace

// What stays open between the entries of one run: the cabinet's directory, the decompressor
// with the cabinets it opened (and joined into a set where an entry needed it), so entries of a
// solid folder taken in order are decompressed once, not each from the folder's start.
struct CabExtractor::State {
    CabSystem sys{};
    std::optional<Decompressor> d;
    bool directoryRead = false;
    bool directoryOk = false;
    CabDirectory dir;
    mscabd_cabinet* first = nullptr;
    mscabd_cabinet* head = nullptr;  // the set's first cabinet once earlier ones are prepended
    mscabd_cabinet* tail = nullptr;  // its last once later ones are appended
    bool triedNext = false;
    bool triedPrev = false;
    bool prevMissing = false;
    size_t setFolders = 0;  // folders of the set before this cabinet's first one, joined ones counted once
};

CabExtractor::CabExtractor(fs::path cabinet) : path_(std::move(cabinet)), state_(std::make_unique<State>()) {}
CabExtractor::~CabExtractor() = default;

bool ExtractCabEntry(const fs::path& cabinet, const fs::path& destFolder, int n, bool keepFolders,
                     ExtractBudget& budget, fs::path* written, std::string* error) {
    CabExtractor extractor(cabinet);
    return extractor.Extract(n, keepFolders, destFolder, budget, written, error);
}

bool CabExtractor::Extract(int n, bool keepFolders, const fs::path& destFolder, ExtractBudget& budget,
                           fs::path* written, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    State& st = *state_;
    if (!st.directoryRead) {
        st.directoryRead = true;
        st.directoryOk = ReadCabDirectory(path_, st.dir);
    }
    if (!st.directoryOk) return fail("not a cabinet, or its directory is damaged");
    const CabDirectory& dir = st.dir;
    const fs::path& cabinet = path_;
    if (n < 0 || size_t(n) >= dir.files.size()) return fail("no such entry");
    const CabFileRecord& want = dir.files[size_t(n)];
    if (want.partial) return fail(want.name + ": the file begins in an earlier cabinet");

    std::string name = want.name;
    if (!keepFolders) {
        size_t cut = name.find_last_of("\\/");
        if (cut != std::string::npos) name = name.substr(cut + 1);
    }
    std::string why;
    auto target = SafeJoin(destFolder, name, &why);
    if (!target) return fail(want.name + ": unsafe entry name: " + why);
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(*target, ec))) return true;  // a folder of that name: skipped
    fs::create_directories(target->parent_path(), ec);
    if (ec) return fail(want.name + ": " + ec.message());
    if (!budget.StartEntry()) return fail(LimitExceededText());

    if (!st.d) {
        st.sys.sys = mspack_system{SysOpen,    SysClose, SysRead, SysWrite, SysSeek, SysTell,
                                   SysMessage, SysAlloc, SysFree, SysCopy,  nullptr};
        st.sys.outputName = "<entry output>";
        st.d.emplace(&st.sys);
    }
    Decompressor& d = *st.d;
    if (!d.get()) return fail("out of memory");
    if (!st.first) {
        st.first = d.Open(cabinet);
        if (!st.first) return fail("not a cabinet");
        st.head = st.tail = st.first;
    }
    CabSystem& sys = st.sys;
    sys.budget = &budget;
    sys.written = 0;
    sys.limitHit = false;
    mode_t mode = (want.attributes & 0x01) ? 0444 : 0644;  // read-only stays read-only
    EntryOutput out;
    if (!out.Open(*target, mode, &why)) return fail(want.name + ": cannot create the output: " + why);
    sys.outputFd = out.Fd();

    fs::path folder = cabinet.parent_path();
    // A file that goes on into the next cabinets needs them appended to this one. A file in the
    // last folder of a cabinet that goes on in the next may lie in a data block split between
    // the two, so that cabinet is joined too when it is there. The set stays joined for the
    // rest of the run.
    bool continues = want.folder == kContinuedToNext || want.folder == kContinuedBoth;
    bool needsNext = continues || (!dir.nextCabinet.empty() && want.folder + 1 == dir.folderCount);
    if (needsNext && !st.triedNext) {
        st.triedNext = true;
        while (st.tail->nextname) {
            auto nextPath = SafeJoin(folder, st.tail->nextname);
            bool present = nextPath && WaitForCabinet(*nextPath, st.tail->nextinfo ? st.tail->nextinfo : "");
            mscabd_cabinet* next = present ? d.Open(*nextPath) : nullptr;
            if (!next || d.get()->append(d.get(), st.tail, next) != MSPACK_ERR_OK) break;
            d.Merged(next);
            st.tail = next;
        }
    }
    // Later cabinets than the next: the decompressor fails if the file needs them.
    if (continues && st.tail == st.first) return fail(want.name + ": the next cabinet of the set is missing");
    // A file in the first folder of a cabinet that goes on from the one before needs the
    // earlier cabinets for the start of that folder's data.
    bool needsPrev = !dir.previousCabinet.empty() && want.folder == 0;
    if (needsPrev && !st.triedPrev) {
        st.triedPrev = true;
        while (st.head->prevname) {
            auto prevPath = SafeJoin(folder, st.head->prevname);
            mscabd_cabinet* prev = prevPath && fs::exists(*prevPath) ? d.Open(*prevPath) : nullptr;
            if (!prev || d.get()->prepend(d.get(), st.head, prev) != MSPACK_ERR_OK) {
                st.prevMissing = true;
                break;
            }
            d.Merged(prev);
            CabDirectory prevDir;
            size_t prevFolders = ReadCabDirectory(*prevPath, prevDir) ? prevDir.folderCount : 1;
            st.setFolders += prevFolders - (st.setFolders == 0 ? 0 : 1);
            st.head = prev;
        }
    }
    if (needsPrev && st.prevMissing) return fail(want.name + ": the previous cabinet of the set is missing");
    mscabd_cabinet* head = st.head;
    size_t setFolders = needsPrev ? st.setFolders : 0;
    mscabd_file* file = nullptr;
    for (mscabd_file* f = head->files; f; f = f->next) {
        if (f->filename && want.name == f->filename && f->offset == want.folderOffset && f->length == want.size) {
            file = f;
            break;
        }
    }
    // libmspack drops the records of the joined folder's second half from the set's file list,
    // so a file that begins there is described anew over the joined folder.
    mscabd_file joined{};
    if (!file && setFolders > 0) {
        mscabd_folder* f = head->folders;
        for (size_t i = 1; f && i < setFolders; ++i) f = f->next;
        if (f) {
            joined.filename = const_cast<char*>(want.name.c_str());
            joined.length = want.size;
            joined.offset = want.folderOffset;
            joined.folder = f;
            file = &joined;
        }
    }
    if (!file) return fail(want.name + ": the entry was not found by the decompressor");
    int rc = d.get()->extract(d.get(), file, sys.outputName.c_str());
    if (rc != MSPACK_ERR_OK) {
        std::string reason = sys.limitHit                ? LimitExceededText()
                             : rc == MSPACK_ERR_CHECKSUM ? "checksum error"
                                                         : "the entry's data is damaged";
        // The message is made first: `want` lives in the state that the reset below frees.
        std::string message = want.name + ": " + reason;
        // The next entry starts from a fresh decompressor, not from state a failure left.
        out.Abort();
        state_ = std::make_unique<State>();
        return fail(std::move(message));
    }
    // DOS date and time, taken as local time.
    struct tm tm {};
    tm.tm_year = (want.date >> 9) + 80;
    tm.tm_mon = ((want.date >> 5) & 0x0F) - 1;
    tm.tm_mday = want.date & 0x1F;
    tm.tm_hour = want.time >> 11;
    tm.tm_min = (want.time >> 5) & 0x3F;
    tm.tm_sec = (want.time & 0x1F) * 2;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    std::optional<std::time_t> mtime;
    if (t != time_t(-1)) mtime = t;
    // The replace question comes once the file is complete, so a damaged entry asks nothing.
    if (!out.Finish(budget, want.name, mtime, mtime, &why)) return fail(why);
    if (written) *written = *target;
    return true;
}

}  // namespace orv::archives
