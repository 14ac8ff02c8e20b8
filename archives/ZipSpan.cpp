#include "archives/ZipSpan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <span>

#include "archives/ZipCommandRecords.h"
#include "archives/ZipEngine.h"
#include "common/ByteReader.h"
#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "platform/fs/AtomicOutputFile.h"
#include "platform/fs/DriveTypes.h"
#include "platform/fs/UniqueFd.h"

namespace fs = std::filesystem;

namespace orv::archives {

namespace {

// Signatures (APPNOTE.TXT 4.3.7, 4.3.12, 4.3.16, 8.5.3).
constexpr uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50, kSpanSig = 0x08074b50, kSpanOnceSig = 0x30304b50;
constexpr size_t kLocalFixed = 30, kCentralFixed = 46, kEndFixed = 22;
constexpr size_t kCopyChunk = 1 << 16;

// A file read at offsets, every read checked against its size.
class InFile {
public:
    bool Open(const fs::path& path) {
        fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (!fd_ || ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        size_ = uint64_t(st.st_size);
        return true;
    }
    uint64_t Size() const { return size_; }
    bool Read(uint64_t at, size_t n, std::vector<uint8_t>& out) const {
        out.resize(n);
        if (at > size_ || n > size_ - at) return false;
        size_t done = 0;
        while (done < n) {
            ssize_t got = ::pread(fd_.get(), out.data() + done, n - done, off_t(at + done));
            if (got <= 0) return false;
            done += size_t(got);
        }
        return true;
    }
    uint32_t U32At(uint64_t at) const {
        std::vector<uint8_t> b;
        return Read(at, 4, b) ? LoadU32LE(b.data()) : 0;
    }

private:
    plat::UniqueFd fd_;
    uint64_t size_ = 0;
};

struct EndRecord {
    uint64_t at = 0;  // where the record starts in its file
    uint16_t disk = 0, cdDisk = 0, entriesHere = 0, entries = 0;
    uint32_t cdSize = 0, cdOffset = 0;
    std::vector<uint8_t> comment;
};

// The end record: the last signature whose comment reaches exactly to the end of the file.
std::optional<EndRecord> FindEnd(const InFile& f, std::string& detail) {
    if (f.Size() < kEndFixed) return std::nullopt;
    const uint64_t tail = std::min<uint64_t>(f.Size(), kEndFixed + 0xFFFF);
    std::vector<uint8_t> buf;
    if (!f.Read(f.Size() - tail, size_t(tail), buf)) return std::nullopt;
    for (size_t i = buf.size() - kEndFixed + 1; i-- > 0;) {
        if (LoadU32LE(&buf[i]) != kEndSig) continue;
        const uint16_t commentLength = LoadU16LE(&buf[i + 20]);
        if (i + kEndFixed + commentLength != buf.size()) continue;
        EndRecord e;
        e.at = f.Size() - tail + i;
        e.disk = LoadU16LE(&buf[i + 4]);
        e.cdDisk = LoadU16LE(&buf[i + 6]);
        e.entriesHere = LoadU16LE(&buf[i + 8]);
        e.entries = LoadU16LE(&buf[i + 10]);
        e.cdSize = LoadU32LE(&buf[i + 12]);
        e.cdOffset = LoadU32LE(&buf[i + 16]);
        e.comment.assign(buf.begin() + long(i + kEndFixed), buf.end());
        // ZIP64 archives (over 4 GiB or 65535 entries) are beyond what media sets hold here.
        if (e.entries == 0xFFFF || e.cdSize == 0xFFFFFFFF || e.cdOffset == 0xFFFFFFFF ||
            (i >= 20 && LoadU32LE(&buf[i - 20]) == kZip64LocatorSig)) {
            detail = "ZIP64 archives cannot be written or read as a multi-volume set";
            return std::nullopt;
        }
        return e;
    }
    return std::nullopt;
}

std::vector<uint8_t> EndBytes(const EndRecord& e) {
    std::vector<uint8_t> b(kEndFixed);
    StoreU32LE(&b[0], kEndSig);
    StoreU16LE(&b[4], e.disk);
    StoreU16LE(&b[6], e.cdDisk);
    StoreU16LE(&b[8], e.entriesHere);
    StoreU16LE(&b[10], e.entries);
    StoreU32LE(&b[12], e.cdSize);
    StoreU32LE(&b[16], e.cdOffset);
    StoreU16LE(&b[20], uint16_t(e.comment.size()));
    b.insert(b.end(), e.comment.begin(), e.comment.end());
    return b;
}

// The central directory's headers, each checked against the directory's bounds.
std::optional<std::vector<std::vector<uint8_t>>> SplitDirectory(const std::vector<uint8_t>& cd, uint16_t entries) {
    std::vector<std::vector<uint8_t>> headers;
    size_t at = 0;
    while (at < cd.size()) {
        if (cd.size() - at < kCentralFixed || LoadU32LE(&cd[at]) != kCentralSig) return std::nullopt;
        const size_t length =
            kCentralFixed + LoadU16LE(&cd[at + 28]) + LoadU16LE(&cd[at + 30]) + LoadU16LE(&cd[at + 32]);
        if (length > cd.size() - at) return std::nullopt;
        headers.emplace_back(cd.begin() + long(at), cd.begin() + long(at + length));
        at += length;
    }
    if (headers.size() != entries) return std::nullopt;
    return headers;
}

// Lays the archive's bytes out over the volumes.
class SpanLayout {
public:
    SpanLayout(SpanVolumeWriter& out, uint64_t room) : out_(out), room_(room) {}

    uint32_t Disk() const { return volume_ - 1; }
    uint64_t Used() const { return used_; }

    // Makes sure `size` bytes that must not be cut fit into the current volume.
    int Reserve(uint64_t size) {
        if (used_ + size <= room_) return kZipOk;
        if (used_ == 0 || (volume_ == 1 && used_ == 4)) return kZipEntryTooBig;  // not even on an empty volume
        if (int rc = Next(); rc != kZipOk) return rc;
        return size <= room_ ? kZipOk : kZipEntryTooBig;
    }
    int Whole(const std::vector<uint8_t>& bytes) {
        if (int rc = Reserve(bytes.size()); rc != kZipOk) return rc;
        return Put(bytes.data(), bytes.size());
    }
    // Bytes that may run over into the next volumes.
    int Cut(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (used_ == room_)
                if (int rc = Next(); rc != kZipOk) return rc;
            const size_t n = size_t(std::min<uint64_t>(size, room_ - used_));
            if (int rc = Put(data, n); rc != kZipOk) return rc;
            data += n;
            size -= n;
        }
        return kZipOk;
    }

private:
    int Next() {
        if (int rc = out_.Finish(false); rc != kZipOk) return rc;
        if (volume_ == 0xFFFF) return kZipBadMultiVolume;
        ++volume_;
        used_ = 0;
        if (int rc = out_.Begin(volume_, room_); rc != kZipOk) return rc;
        return room_ > 0 ? kZipOk : kZipWriteFailure;
    }
    int Put(const uint8_t* data, size_t n) {
        used_ += n;
        return out_.Write(data, n);
    }

    SpanVolumeWriter& out_;
    uint64_t room_;
    uint32_t volume_ = 1;
    uint64_t used_ = 0;
};

}  // namespace

int WriteSpannedSet(const fs::path& whole, SpanVolumeWriter& out, std::string& detail) {
    InFile f;
    if (!f.Open(whole)) {
        detail = whole.string();
        return kZipInputReadFailure;
    }
    std::optional<EndRecord> end = FindEnd(f, detail);
    std::vector<uint8_t> cd;
    if (!end || end->disk != 0 || uint64_t(end->cdOffset) + end->cdSize > end->at ||
        !f.Read(end->cdOffset, end->cdSize, cd))
        return kZipStructureInvalid;
    auto headers = SplitDirectory(cd, end->entries);
    if (!headers) return kZipStructureInvalid;

    uint64_t room = 0;
    if (int rc = out.Begin(1, room); rc != kZipOk) return rc;
    std::vector<uint8_t> chunk;
    if (f.Size() <= room) {  // one volume: the plain archive
        for (uint64_t at = 0; at < f.Size(); at += kCopyChunk) {
            const size_t n = size_t(std::min<uint64_t>(kCopyChunk, f.Size() - at));
            if (!f.Read(at, n, chunk)) return kZipInputReadFailure;
            if (int rc = out.Write(chunk.data(), n); rc != kZipOk) return rc;
        }
        return out.Finish(true);
    }

    // The local records in file order: each header whole, its data (and descriptor) cut freely.
    std::vector<uint64_t> locals;
    for (const auto& h : *headers) locals.push_back(LoadU32LE(&h[42]));
    std::sort(locals.begin(), locals.end());
    locals.erase(std::unique(locals.begin(), locals.end()), locals.end());
    if (!locals.empty() && locals.front() != 0) return kZipStructureInvalid;
    SpanLayout layout(out, room);
    if (room < 4) return kZipWriteFailure;
    std::vector<uint8_t> sig(4);
    StoreU32LE(sig.data(), kSpanSig);
    if (int rc = layout.Whole(sig); rc != kZipOk) return rc;
    std::map<uint64_t, std::pair<uint32_t, uint64_t>> placed;  // local offset -> volume, offset there
    for (size_t k = 0; k < locals.size(); ++k) {
        const uint64_t at = locals[k], next = k + 1 < locals.size() ? locals[k + 1] : end->cdOffset;
        std::vector<uint8_t> header;
        if (next < at + kLocalFixed || !f.Read(at, kLocalFixed, header) || LoadU32LE(header.data()) != kLocalSig)
            return kZipStructureInvalid;
        const uint64_t headerSize = kLocalFixed + LoadU16LE(&header[26]) + LoadU16LE(&header[28]);
        if (next < at + headerSize || !f.Read(at, size_t(headerSize), header)) return kZipStructureInvalid;
        if (int rc = layout.Reserve(headerSize); rc != kZipOk) return rc;
        placed[at] = {layout.Disk(), layout.Used()};
        if (int rc = layout.Cut(header.data(), header.size()); rc != kZipOk) return rc;
        for (uint64_t from = at + headerSize; from < next; from += kCopyChunk) {
            const size_t n = size_t(std::min<uint64_t>(kCopyChunk, next - from));
            if (!f.Read(from, n, chunk)) return kZipInputReadFailure;
            if (int rc = layout.Cut(chunk.data(), n); rc != kZipOk) return rc;
        }
    }

    // The directory: its headers now name the volume and the offset there of their local header.
    EndRecord last = *end;
    last.cdDisk = uint16_t(layout.Disk());
    last.cdOffset = uint32_t(layout.Used());
    last.entriesHere = 0;
    bool first = true;
    uint32_t headerDisk = layout.Disk();
    for (auto& h : *headers) {
        const auto [disk, offset] = placed.at(LoadU32LE(&h[42]));
        StoreU16LE(&h[34], uint16_t(disk));
        StoreU32LE(&h[42], uint32_t(offset));
        if (int rc = layout.Reserve(h.size()); rc != kZipOk) return rc;
        if (first) {
            last.cdDisk = uint16_t(layout.Disk());
            last.cdOffset = uint32_t(layout.Used());
            first = false;
        }
        if (layout.Disk() != headerDisk) {
            headerDisk = layout.Disk();
            last.entriesHere = 0;
        }
        if (int rc = layout.Whole(h); rc != kZipOk) return rc;
        ++last.entriesHere;
    }
    std::vector<uint8_t> endBytes = EndBytes(last);
    const uint32_t directoryDisk = layout.Disk();
    if (int rc = layout.Reserve(endBytes.size()); rc != kZipOk) return rc;
    if (layout.Disk() != directoryDisk) last.entriesHere = 0;
    last.disk = uint16_t(layout.Disk());
    endBytes = EndBytes(last);
    if (int rc = layout.Whole(endBytes); rc != kZipOk) return rc;
    return out.Finish(true);
}

uint32_t SpannedVolumeCount(const fs::path& lastVolume) {
    InFile f;
    std::string detail;
    if (!f.Open(lastVolume)) return 0;
    auto end = FindEnd(f, detail);
    return end ? uint32_t(end->disk) + 1 : 0;
}

std::vector<fs::path> SplitVolumeNames(const fs::path& lastVolume, uint32_t count) {
    std::vector<fs::path> names;
    for (uint32_t k = 1; k < count; ++k) {
        std::string number = (k < 10 ? "0" : "") + std::to_string(k);
        fs::path lower = fs::path(lastVolume).replace_extension(".z" + number);
        fs::path upper = fs::path(lastVolume).replace_extension(".Z" + number);
        std::error_code ec;
        names.push_back(!fs::exists(lower, ec) && fs::exists(upper, ec) ? upper : lower);
    }
    if (count > 0) names.push_back(lastVolume);
    return names;
}

bool JoinSpannedSet(const std::vector<fs::path>& volumes, const fs::path& joined, std::string& detail) {
    const size_t n = volumes.size();
    if (n == 0 || n > 0xFFFF) return false;
    std::vector<InFile> files(n);
    for (size_t i = 0; i < n; ++i)
        if (!files[i].Open(volumes[i])) {
            detail = "cannot read " + volumes[i].string();
            return false;
        }
    std::optional<EndRecord> end = FindEnd(files[n - 1], detail);
    if (!end || end->disk != n - 1 || end->cdDisk > end->disk) {
        if (detail.empty())
            detail = volumes[n - 1].string() + " does not end a set of " + std::to_string(n) + " volumes";
        return false;
    }
    // Where each volume's bytes start in the joined archive (the first without its signature).
    std::vector<uint64_t> skip(n, 0), base(n, 0);
    if (const uint32_t sig = files[0].U32At(0); files[0].Size() >= 4 && (sig == kSpanSig || sig == kSpanOnceSig))
        skip[0] = 4;
    for (size_t i = 1; i < n; ++i) base[i] = base[i - 1] + files[i - 1].Size() - skip[i - 1];
    auto joinedOffset = [&](uint32_t disk, uint64_t offset) -> std::optional<uint64_t> {
        if (disk >= n || offset < skip[disk] || offset > files[disk].Size()) return std::nullopt;
        return base[disk] + offset - skip[disk];
    };
    const auto cdStart = joinedOffset(end->cdDisk, end->cdOffset);
    const uint64_t endAt = base[n - 1] + end->at;
    if (!cdStart || *cdStart + end->cdSize > endAt || *cdStart > 0xFFFFFFFFu) {
        detail = "the central directory lies outside the volumes";
        return false;
    }

    plat::AtomicOutputFile out;
    plat::AtomicOutputOptions options;
    options.newMode = 0600;
    if (!out.Open(joined, options)) {
        detail = out.Error();
        return false;
    }
    // The volumes' bytes in order: the local records, then the directory kept aside.
    std::vector<uint8_t> cd, chunk;
    uint64_t position = 0;
    for (size_t i = 0; i < n; ++i) {
        for (uint64_t at = skip[i]; at < files[i].Size(); at += kCopyChunk) {
            const size_t len = size_t(std::min<uint64_t>(kCopyChunk, files[i].Size() - at));
            if (!files[i].Read(at, len, chunk)) {
                detail = "cannot read " + volumes[i].string();
                return false;
            }
            const uint64_t from = position;
            position += len;
            if (from < *cdStart) {
                const size_t keep = size_t(std::min<uint64_t>(len, *cdStart - from));
                if (!out.Write(std::span(reinterpret_cast<const std::byte*>(chunk.data()), keep))) {
                    detail = out.Error();
                    return false;
                }
            }
            const uint64_t lo = std::max(from, *cdStart), hi = std::min(position, *cdStart + end->cdSize);
            if (lo < hi) cd.insert(cd.end(), chunk.begin() + long(lo - from), chunk.begin() + long(hi - from));
        }
    }
    auto headers = SplitDirectory(cd, end->entries);
    if (!headers) {
        detail = "the central directory is damaged";
        return false;
    }
    for (auto& h : *headers) {
        const auto at = joinedOffset(LoadU16LE(&h[34]), LoadU32LE(&h[42]));
        if (!at || *at >= *cdStart) {
            detail = "an entry lies outside the volumes";
            return false;
        }
        StoreU16LE(&h[34], 0);
        StoreU32LE(&h[42], uint32_t(*at));
        if (!out.Write(std::span(reinterpret_cast<const std::byte*>(h.data()), h.size()))) {
            detail = out.Error();
            return false;
        }
    }
    EndRecord plain = *end;
    plain.disk = plain.cdDisk = 0;
    plain.entriesHere = plain.entries;
    plain.cdOffset = uint32_t(*cdStart);
    const std::vector<uint8_t> endBytes = EndBytes(plain);
    if (!out.Write(std::span(reinterpret_cast<const std::byte*>(endBytes.data()), endBytes.size())) || !out.Commit()) {
        detail = out.Error();
        return false;
    }
    return true;
}

}  // namespace orv::archives

// ---- changing disks in a removable drive ----

namespace orv::archives {

namespace {

// The disks of a set as the user changes them: each disk is known by its medium, wherever the
// desktop mounts it (each stick under its own label or UUID), so the next disk is looked for
// among the media mounted now. The set's file, `onFirst` on the first disk, lies at the same
// place below the root of each other disk (read while the first disk is mounted: its path may
// be reached through a link).
class DiskChanger {
public:
    DiskChanger(plat::DriveTypes& drives, plat::RemovableMedium first, const fs::path& onFirst)
        : drives_(drives), first_(std::move(first)), onFirst_(onFirst) {
        auto below = [this](const fs::path& p) {
            fs::path rel = p.lexically_relative(first_.root);
            return rel.empty() || *rel.begin() == ".." ? fs::path() : rel;
        };
        std::error_code ec;
        rel_ = below(onFirst);
        if (rel_.empty()) rel_ = below(fs::weakly_canonical(onFirst, ec));
    }

    // A disk of this run: never taken for another of its volumes.
    void Taken(const plat::RemovableMedium& m) { taken_.push_back(m.id); }
    // A medium the run must leave alone (one holding the items).
    void Avoid(const std::string& id) { avoided_.push_back(id); }
    // Wrong for the disk now asked for.
    void Refuse(const plat::RemovableMedium& m) { refused_.push_back(m.id); }
    // A new disk is asked for: what is mounted now is what the user may change.
    void Asking() {
        refused_.clear();
        before_.clear();
        for (const plat::RemovableMedium& m : drives_.RemovableMedia()) before_.push_back(m.id);
    }

    // The media that may be the disk asked for, the likeliest first: at the first disk's path,
    // in the first disk's drive, then those mounted since the disk was asked for. `onlyChanged`
    // leaves out the media that were there all along (never written over on a guess).
    std::vector<plat::RemovableMedium> Candidates(bool onlyChanged) const {
        std::vector<plat::RemovableMedium> media = drives_.RemovableMedia(), ordered;
        std::erase_if(media, [&](const plat::RemovableMedium& m) {
            return Has(taken_, m.id) || Has(avoided_, m.id) || Has(refused_, m.id);
        });
        const std::function<bool(const plat::RemovableMedium&)> ranks[] = {
            [&](const plat::RemovableMedium& m) { return m.root == first_.root; },
            [&](const plat::RemovableMedium& m) { return !m.device.empty() && m.device == first_.device; },
            [&](const plat::RemovableMedium& m) { return !Has(before_, m.id); },
            [&](const plat::RemovableMedium&) { return !onlyChanged; },
        };
        for (const auto& rank : ranks)
            for (auto it = media.begin(); it != media.end();)
                if (rank(*it)) {
                    ordered.push_back(*it);
                    it = media.erase(it);
                } else {
                    ++it;
                }
        return ordered;
    }

    // Why none of the media mounted now may be the disk asked for, told by the likeliest one in
    // the drive (at the first disk's path, in its drive, or any): empty when none is mounted.
    enum class Why { NoDisk, Taken, Avoided, Refused, Unchanged };
    std::pair<Why, plat::RemovableMedium> WhyNone() const {
        std::vector<plat::RemovableMedium> media = drives_.RemovableMedia();
        if (media.empty()) return {Why::NoDisk, {}};
        const plat::RemovableMedium m = InDrive().value_or(media.front());
        if (Has(taken_, m.id)) return {Why::Taken, m};
        if (Has(avoided_, m.id)) return {Why::Avoided, m};
        if (Has(refused_, m.id)) return {Why::Refused, m};
        return {Why::Unchanged, m};
    }

    // The medium in the first disk's drive: mounted at its path, else from its device.
    std::optional<plat::RemovableMedium> InDrive() const {
        std::vector<plat::RemovableMedium> media = drives_.RemovableMedia();
        auto at = std::find_if(media.begin(), media.end(), [&](const auto& m) { return m.root == first_.root; });
        if (at == media.end())
            at = std::find_if(media.begin(), media.end(),
                              [&](const auto& m) { return !m.device.empty() && m.device == first_.device; });
        if (at == media.end()) return std::nullopt;
        return *at;
    }

    // Where the set's file lies on the disk `m`; empty when that is not known.
    fs::path On(const plat::RemovableMedium& m) const {
        if (m.root == first_.root) return onFirst_;
        return rel_.empty() ? fs::path() : m.root / rel_;
    }

private:
    static bool Has(const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    plat::DriveTypes& drives_;
    plat::RemovableMedium first_;
    fs::path onFirst_, rel_;
    std::vector<std::string> taken_, avoided_, refused_, before_;
};

// Whether `path` is volume `disk` (1 for the first) of the set that `directory` (the set's
// central directory headers found on the last disk, with its end record) describes: not an end
// volume; the first volume, and only that, starts with the spanning signature; every entry the
// directory places on this volume has its local header there under the same name; and where
// the directory starts on this volume, a directory header is found there.
bool IsVolumeOf(const fs::path& path, uint32_t disk, const EndRecord& end,
                const std::vector<std::vector<uint8_t>>& directory) {
    InFile f;
    std::string detail;
    if (!f.Open(path) || FindEnd(f, detail)) return false;
    const uint32_t sig = f.U32At(0);
    if ((disk == 1) != (f.Size() >= 4 && (sig == kSpanSig || sig == kSpanOnceSig))) return false;
    std::vector<uint8_t> local;
    for (const auto& h : directory) {
        if (LoadU16LE(&h[34]) != disk - 1) continue;
        const uint64_t at = LoadU32LE(&h[42]);
        const uint16_t nameLength = LoadU16LE(&h[28]);
        if (!f.Read(at, kLocalFixed + nameLength, local) || LoadU32LE(local.data()) != kLocalSig ||
            LoadU16LE(&local[26]) != nameLength ||
            !std::equal(local.begin() + kLocalFixed, local.end(), h.begin() + kCentralFixed))
            return false;
    }
    return end.cdDisk != disk - 1 || f.U32At(end.cdOffset) == kCentralSig;
}

// The central directory's headers that lie whole on the last volume, read in order from where
// the directory (or its part on this volume) starts.
std::vector<std::vector<uint8_t>> DirectoryOnLastVolume(const InFile& f, const EndRecord& end) {
    std::vector<std::vector<uint8_t>> headers;
    uint64_t at = end.cdDisk == end.disk ? end.cdOffset : 0;
    std::vector<uint8_t> fixed, h;
    while (at + kCentralFixed <= end.at && f.Read(at, kCentralFixed, fixed) && LoadU32LE(fixed.data()) == kCentralSig) {
        const size_t length = kCentralFixed + LoadU16LE(&fixed[28]) + LoadU16LE(&fixed[30]) + LoadU16LE(&fixed[32]);
        if (at + length > end.at || !f.Read(at, length, h)) break;
        headers.push_back(h);
        at += length;
    }
    return headers;
}

}  // namespace

}  // namespace orv::archives

// ---- writing a set over removable media ----

namespace orv::archives {

namespace {

constexpr uint32_t kMbOk = 0x0, kMbOkCancel = 0x1, kMbIconExclamation = 0x30;
constexpr int kIdOk = 1, kIdCancel = 2;
// Less room than this on a medium cannot take a volume: the user is asked for another disk.
constexpr uint64_t kLeastRoom = 1024;

// Without a message callback nobody can change the disk: a disk question is a cancel.
int32_t SayTo(ZipCommandRecord& r, uint32_t type, uint32_t style, int32_t a) {
    if (!r.messageCallback) return type == kZipMsgInsertDiskOf ? kIdCancel : kIdOk;
    return r.messageCallback(type, style, a, -1, 0, 0, &r.operation);
}

// Volumes written at the archive's place on each medium, the user changing media between them.
class MediaVolumes final : public SpanVolumeWriter {
public:
    MediaVolumes(ZipCommandRecord& r, plat::DriveTypes& drives, plat::RemovableMedium medium, uint16_t choice,
                 uint64_t total, bool askFirst)
        : r_(r),
          drives_(drives),
          changer_(drives, medium, r.zipFile),
          first_(std::move(medium)),
          choice_(choice),
          total_(total),
          askFirst_(askFirst) {}

    // A medium the set must not be written on.
    void Avoid(const std::string& id) { changer_.Avoid(id); }

    int Begin(uint32_t number, uint64_t& room) override {
        bool ask = number > 1 || askFirst_, asking = false;
        std::string why;  // why the disk in the drive was not taken: said with the next question
        for (;; ask = true) {
            if (ask && !asking) {  // what is mounted before the question
                changer_.Asking();
                asking = true;
            }
            if (ask) {
                r_.operation.detail = why;
                const int32_t answer = Say(kZipMsgInsertDiskOf, kMbOkCancel | kMbIconExclamation, int32_t(number));
                r_.operation.detail.clear();
                if (answer != kIdOk) return kZipAppCancelled;
            }
            why.clear();
            if (Cancelled()) return kZipAppCancelled;
            // The drive must hold a medium again, and not one of this set already.
            if (!ask) {
                medium_ = first_;
            } else {
                const auto candidates = changer_.Candidates(true);
                if (candidates.empty()) {
                    why = WhyNotTaken();
                    continue;
                }
                medium_ = candidates.front();
            }
            if (int rc = Prepare(); rc != kZipOk) return rc;
            auto free = drives_.FreeBytes(medium_.root);
            if (!free || *free < kLeastRoom) {
                changer_.Refuse(medium_);
                why = ResourceTextWith(65375, {std::to_string(free.value_or(0))});
                continue;
            }
            room = *free;
            if (!file_.Open(target_)) {
                r_.errorDetail = file_.Error();
                return kZipCreateFailure;
            }
            return kZipOk;
        }
    }

    int Write(const uint8_t* data, size_t size) override {
        if (!file_.Write(std::span(reinterpret_cast<const std::byte*>(data), size))) {
            r_.errorDetail = file_.Error();
            return kZipWriteFailure;
        }
        written_ += size;
        const unsigned percent = total_ ? unsigned(std::min<uint64_t>(100, written_ * 100 / total_)) : 100;
        return Cancelled(percent) ? kZipAppCancelled : kZipOk;
    }

    int Finish(bool) override {
        if (!file_.Commit()) {
            r_.errorDetail = file_.Error();
            return kZipWriteFailure;
        }
        changer_.Taken(medium_);
        volumeOn_[medium_.id] = ++committed_;
        return kZipOk;
    }

    // The volumes written so far.
    uint32_t Committed() const { return committed_; }
    // Whether a file was taken off a medium (deleted, formatted away or written over).
    bool Altered() const { return altered_ || committed_ > 0; }
    // Where the first volume was to go, and that medium (as it is after a format).
    const fs::path& FirstTarget() const { return firstTarget_; }
    const std::string& FirstMediumId() const { return firstMediumId_; }
    // The folder of the set's file on the medium in the drive now; empty when that is not known.
    fs::path FolderInDrive() const {
        const auto m = changer_.InDrive();
        const fs::path on = m ? changer_.On(*m) : fs::path();
        return on.empty() ? fs::path() : on.parent_path();
    }

private:
    int32_t Say(uint32_t type, uint32_t style, int32_t a) { return SayTo(r_, type, style, a); }

    bool Cancelled(std::optional<unsigned> percent = std::nullopt) {
        if (!r_.statusCallback) return false;
        const unsigned shown = percent.value_or(total_ ? unsigned(written_ * 100 / total_) : 0);
        return r_.statusCallback(ResourceTextWith(65217, {std::to_string(shown)}), 0, r_.statusUser) != 0;
    }

    // Why no medium mounted now was taken for the disk asked for.
    std::string WhyNotTaken() const {
        using Why = DiskChanger::Why;
        const auto [why, m] = changer_.WhyNone();
        switch (why) {
        case Why::NoDisk: return LoadResourceText(65378);
        case Why::Taken: {
            const auto at = volumeOn_.find(m.id);
            return ResourceTextWith(65376, {std::to_string(at == volumeOn_.end() ? 0 : at->second)});
        }
        case Why::Avoided: return LoadResourceText(65377);
        case Why::Refused: return ResourceTextWith(65375, {std::to_string(drives_.FreeBytes(m.root).value_or(0))});
        case Why::Unchanged: return LoadResourceText(65379);
        }
        return {};
    }

    // What the user chose for the files already on the medium; then the volume's folder.
    int Prepare() {
        std::error_code ec;
        if (choice_ == kDeleteFiles) {
            size_t failed = 0;
            for (fs::directory_iterator it(medium_.root, ec), end; !ec && it != end; it.increment(ec)) {
                altered_ = true;
                failed += RemoveTreeNoFollow(it->path());
            }
            if (failed > 0 || ec) {
                r_.operation.detail = medium_.root.string();
                Say(kZipMsgFormatFailed, kMbOk, 1);
            }
        } else if (choice_ == kFormatDisk) {
            // A fresh file system may come back at another path, under a new identity.
            std::string why;
            if (drives_.Format(medium_, why)) {
                altered_ = true;
            } else {
                // Nothing was taken off the disk yet: written on as it is only when the user says so.
                r_.operation.detail = why;
                const int32_t answer = Say(kZipMsgFormatFailed, kMbOkCancel | kMbIconExclamation, 0);
                r_.operation.detail.clear();
                if (answer != kIdOk) return kZipAppCancelled;
            }
        }
        r_.operation.detail.clear();
        target_ = changer_.On(medium_);
        if (committed_ == 0 && firstTarget_.empty()) {
            firstTarget_ = target_;
            firstMediumId_ = medium_.id;
        }
        if (!target_.empty()) fs::create_directories(target_.parent_path(), ec);
        if (target_.empty() || ec) {
            r_.errorDetail = target_.empty() ? r_.zipFile : ec.message();
            return kZipCreateFailure;
        }
        return kZipOk;
    }

    static constexpr uint16_t kDeleteFiles = 0x8700, kFormatDisk = 0x8001;
    ZipCommandRecord& r_;
    plat::DriveTypes& drives_;
    DiskChanger changer_;
    plat::RemovableMedium first_, medium_;
    fs::path target_, firstTarget_;
    std::string firstMediumId_;
    uint16_t choice_;
    uint64_t total_;
    bool askFirst_;
    uint64_t written_ = 0;
    uint32_t committed_ = 0;
    bool altered_ = false;
    std::map<std::string, uint32_t> volumeOn_;  // medium -> the volume written on it
    plat::AtomicOutputFile file_;
};

// Removes a file or folder when it goes out of scope.
struct RemoveAtEnd {
    fs::path p;
    ~RemoveAtEnd() {
        if (!p.empty()) RemoveTreeNoFollow(p);
    }
};

// Copies `from` into the new file `to`, never over a file there (false with EEXIST then); a
// failed copy leaves nothing behind. `why` says why it failed.
bool CopyToNewFile(const fs::path& from, const fs::path& to, std::string& why, int& error) {
    error = 0;
    plat::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) {
        error = errno;
        why = from.string() + ": " + std::strerror(error);
        return false;
    }
    plat::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out) {
        error = errno;
        why = to.string() + ": " + std::strerror(error);
        return false;
    }
    std::vector<char> chunk(kCopyChunk);
    while (error == 0) {
        const ssize_t got = ::read(in.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        for (ssize_t done = 0; error == 0 && done < got;) {
            const ssize_t put = ::write(out.get(), chunk.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0)
                error = errno;
            else if (put == 0)
                error = EIO;
            else
                done += put;
        }
    }
    if (error == 0 && ::fsync(out.get()) != 0) error = errno;
    if (error == 0 && ::close(out.release()) != 0) error = errno;
    if (error != 0) {
        why = to.string() + ": " + std::strerror(error);
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

// Keeps a copy of `from` as "<stem> (<what>).zip" ("<stem> 2 (<what>).zip", ... beside files
// of those names) in the first of `folders` that takes it. The copy; empty when none did, with
// the last reason in `why`.
fs::path KeepAside(const fs::path& from, const std::vector<fs::path>& folders, const std::string& stem,
                   const std::string& what, std::string& why) {
    std::vector<fs::path> tried;
    for (const fs::path& folder : folders) {
        if (folder.empty() || std::find(tried.begin(), tried.end(), folder) != tried.end()) continue;
        tried.push_back(folder);
        for (int n = 1; n < 100; ++n) {
            const fs::path aside = folder / (stem + (n > 1 ? " " + std::to_string(n) : "") + " (" + what + ").zip");
            int error = 0;
            if (CopyToNewFile(from, aside, why, error)) return aside;
            if (error != EEXIST) break;  // this folder cannot take it: the next one
        }
    }
    return {};
}

// Puts the earlier archive `copy` back at `target` on the medium `id`, when that medium is still
// in the drive there and nothing lies at `target` now, or only the first volume of the stopped
// run's set (`overVolume`: it takes the room the archive had; taken off first).
// `volumeGone` is set when that volume was taken off (even when the copy then failed).
bool PutBack(plat::DriveTypes& drives, const fs::path& copy, const fs::path& target, const std::string& id,
             bool overVolume = false, bool* volumeGone = nullptr) {
    std::error_code ec;
    if (target.empty()) return false;
    const auto medium = drives.RemovableMediumOf(target.parent_path());
    if (!medium || medium->id != id) return false;
    const fs::file_type there = fs::symlink_status(target, ec).type();
    if (there != fs::file_type::not_found) {
        // Only a volume that cannot be read alone (no end record) is taken off.
        if (!overVolume || there != fs::file_type::regular || SpannedVolumeCount(target) != 0) return false;
        if (!fs::remove(target, ec)) return false;
        if (volumeGone) *volumeGone = true;
    }
    std::string why;
    int error = 0;
    return CopyToNewFile(copy, target, why, error);
}

}  // namespace

int WriteMultiVolumeZip(ZipCommandRecord& r, const std::function<int(ZipCommandRecord&)>& makeWhole) {
    if (r.multiVolume != 0x8000 && r.multiVolume != 0x8700 && r.multiVolume != 0x8001) return kZipBadMultiVolume;
    auto say = [&r](uint32_t type) {
        if (r.messageCallback) r.messageCallback(type, kMbOk, 0, 0, 0, 0, &r.operation);
    };
    plat::DriveTypes& drives = plat::GetDriveTypes();
    const fs::path archive = r.zipFile;
    const auto medium = drives.RemovableMediumOf(archive.parent_path());
    if (!medium || archive.filename().empty()) {
        r.errorDetail = LoadResourceText(603);
        say(kZipMsgRemovableOnly);
        return kZipBadMultiVolume;
    }
    std::vector<std::string> itemMedia;
    for (const fs::path& item : r.items)
        if (auto on = drives.RemovableMediumOf(item)) {
            if (on->root == medium->root || on->id == medium->id) {
                r.errorDetail = LoadResourceText(604);
                say(kZipMsgSameMedia);
                return kZipBadMultiVolume;
            }
            itemMedia.push_back(on->id);
        }

    // The whole archive first, in the private temporary folder: the entries of the archive
    // already there (the whole set, its other disks asked for) unless it is replaced, then the
    // items added to them. The earlier archive itself is kept there too, before any disk is
    // emptied, formatted or written over, until the new set holds it: as it lay on the disk,
    // or joined from its disks.
    const fs::path whole = MakeTempFile("set-", ".zip");
    if (whole.empty()) return kZipTempFileFailure;
    RemoveAtEnd cleanup{whole};
    bool readOtherDisks = false, kept = false;
    fs::path earlier;             // the earlier archive, kept aside
    bool earlierAsItLay = false;  // the file as it lay (it may be put back)
    RemoveAtEnd earlierCleanup;
    std::error_code ec;
    if (fs::is_regular_file(archive, ec)) {
        earlier = MakeTempFile("earlier-", ".zip");
        if (earlier.empty()) return kZipTempFileFailure;
        earlierCleanup.p = earlier;
        // An earlier set is read whole even when it is replaced: a stopped run keeps it.
        if (SpannedVolumeCount(archive) > 1) {
            const fs::path folder = MakeTempFile("earlier-");
            if (folder.empty() || !fs::remove(folder, ec)) return kZipTempFileFailure;
            RemoveAtEnd volumesRead{folder};
            auto insert = [&r](uint32_t disk, uint32_t) {
                return SayTo(r, kZipMsgInsertDiskOf, kMbOkCancel | kMbIconExclamation, int32_t(disk)) == kIdOk;
            };
            std::string detail;
            const fs::path last = CopyVolumesFromMedia(archive, folder, insert, detail);
            if (last.empty()) {
                r.errorDetail = detail;
                return detail.empty() ? kZipAppCancelled : kZipInputReadFailure;
            }
            const auto volumes = SplitVolumeNames(last, SpannedVolumeCount(last));
            if (!JoinSpannedSet(volumes, earlier, detail)) {
                r.errorDetail = detail;
                return kZipStructureInvalid;
            }
            readOtherDisks = true;
        } else if (fs::copy_file(archive, earlier, fs::copy_options::overwrite_existing, ec)) {
            earlierAsItLay = true;
        } else {
            r.errorDetail = ec.message();
            return kZipInputReadFailure;
        }
        if (!r.replace) {
            kept = true;
            if (!fs::copy_file(earlier, whole, fs::copy_options::overwrite_existing, ec)) {
                r.errorDetail = ec.message();
                return kZipTempFileFailure;
            }
        }
    }
    ZipCommandRecord plain = r;
    plain.zipFile = whole.string();
    plain.multiVolume = 0;
    plain.replace = r.replace || !kept;
    plain.messageCallback = nullptr;
    const int made = makeWhole(plain);
    r.errorDetail = plain.errorDetail;
    if (made != kZipOk) return made;

    const uint64_t total = fs::file_size(whole, ec);
    // After the other disks were read, the set is written from its first disk again.
    MediaVolumes volumes(r, drives, *medium, r.multiVolume, ec ? 0 : total, readOtherDisks);
    for (const std::string& id : itemMedia) volumes.Avoid(id);
    std::string detail;
    const int rc = WriteSpannedSet(whole, volumes, detail);
    if (rc != kZipOk && !detail.empty()) r.errorDetail = detail;
    if (rc == kZipOk || !volumes.Altered()) return rc;

    // Stopped after a disk lost files: what it held is kept, and the user told where. Beside the
    // items, else in the home folder, else on the disk in the drive.
    const char* home = std::getenv("HOME");
    const std::vector<fs::path> folders = {!r.items.empty() ? r.items.front().parent_path() : fs::path(),
                                           fs::path(home ? home : ""), volumes.FolderInDrive()};
    const std::string stem = archive.stem().string();
    auto tell = [&r](std::string text) {
        r.operation.detail = std::move(text);
        SayTo(r, kZipMsgInfo, kMbOk, 0);
        r.operation.detail.clear();
    };
    std::string why;
    const uint32_t written = volumes.Committed();
    bool firstVolumeGone = false;
    // The volumes of the stopped set left on the disks under the archive's name, each said;
    // from `from` on (the first one no longer when it was taken off).
    auto volumesLeft = [&](uint32_t from) {
        std::string lines;
        for (uint32_t k = std::max(from, firstVolumeGone ? 2u : 1u); k <= written; ++k)
            lines += "\n" + ResourceTextWith(33302, {std::to_string(k), archive.string()});
        return lines;
    };
    if (kept && written > 0) {
        // The disks no longer hold the earlier archive: its entries, with the new ones, are
        // kept in one plain archive (never over a file there). The earlier archive as it lay
        // goes back over the first volume when that disk is in the drive.
        const fs::path aside = KeepAside(whole, folders, stem, "unfinished set", why);
        std::string text = aside.empty() ? ResourceTextWith(65372, {why}) : ResourceTextWith(65371, {aside.string()});
        const bool back = earlierAsItLay && PutBack(drives, earlier, volumes.FirstTarget(), volumes.FirstMediumId(),
                                                    true, &firstVolumeGone);
        if (back) text += "\n" + ResourceTextWith(33301, {volumes.FirstTarget().string()});
        tell(text + volumesLeft(back ? 2 : 1));
    } else if (!earlier.empty() && written > 0 && earlierAsItLay &&
               PutBack(drives, earlier, volumes.FirstTarget(), volumes.FirstMediumId(), true, &firstVolumeGone)) {
        // Replaced and stopped after the first volume: the earlier archive is on its disk again.
        tell(LoadResourceText(33303) + " " + ResourceTextWith(33301, {volumes.FirstTarget().string()}) +
             volumesLeft(2));
    } else if (!earlier.empty()) {
        // The earlier archive goes back where it lay when nothing of the new set is there; else
        // it is kept as a file of its own.
        if (earlierAsItLay && volumes.Committed() == 0 &&
            PutBack(drives, earlier, volumes.FirstTarget(), volumes.FirstMediumId()))
            return rc;
        const fs::path aside = KeepAside(earlier, folders, stem, "earlier archive", why);
        tell((aside.empty() ? ResourceTextWith(65374, {why}) : ResourceTextWith(65373, {aside.string()})) +
             volumesLeft(1));
    }
    return rc;
}

}  // namespace orv::archives

// ---- reading a set from removable media ----

namespace orv::archives {

fs::path CopyVolumesFromMedia(const fs::path& lastVolume, const fs::path& folder,
                              const std::function<bool(uint32_t disk, uint32_t count)>& insert, std::string& detail) {
    // (Nothing stays open on a disk while the user is to take it out.)
    std::optional<EndRecord> end;
    std::vector<std::vector<uint8_t>> directory;
    {
        InFile lastFile;
        if (!lastFile.Open(lastVolume)) return {};
        end = FindEnd(lastFile, detail);
        if (!end || end->disk == 0) return {};
        directory = DirectoryOnLastVolume(lastFile, *end);
    }
    const uint32_t count = uint32_t(end->disk) + 1;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path last = folder / lastVolume.filename();
    const std::vector<fs::path> names = SplitVolumeNames(last, count);
    auto copy = [&](const fs::path& from, const fs::path& to) {
        if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) return true;
        detail = ec.message();
        return false;
    };
    if (!copy(lastVolume, last)) return {};
    // The disks are looked for by medium; off removable media, at the same path.
    plat::DriveTypes& drives = plat::GetDriveTypes();
    const auto medium = drives.RemovableMediumOf(lastVolume.parent_path());
    DiskChanger changer(drives, medium.value_or(plat::RemovableMedium{lastVolume.parent_path(), {}, {}}), lastVolume);
    if (medium) changer.Taken(*medium);
    for (uint32_t disk = 1; disk < count; ++disk) {
        changer.Asking();
        for (bool found = false; !found;) {
            if (!insert(disk, count)) return {};
            const std::vector<plat::RemovableMedium> candidates =
                medium ? changer.Candidates(false)
                       : std::vector<plat::RemovableMedium>{{lastVolume.parent_path(), {}, {}}};
            for (const plat::RemovableMedium& m : candidates) {
                const fs::path volume = changer.On(m);
                if (volume.empty() || !IsVolumeOf(volume, disk, *end, directory)) {
                    changer.Refuse(m);
                    continue;
                }
                if (!copy(volume, names[disk - 1])) return {};
                changer.Taken(m);
                found = true;
                break;
            }
        }
    }
    return last;
}

}  // namespace orv::archives
