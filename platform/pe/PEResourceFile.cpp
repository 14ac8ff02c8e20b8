/*
 * Turns the headers of a PE image into a table of sections and answers resource lookups by RVA
 * through it. Init() fills and indexes the table, then loads the root level. A lookup goes from
 * EntryAt() through Bytes() to the section that holds the RVA, whose raw data is loaded at the
 * first need and then kept. Directories and items share one PeImage through shared pointers, so
 * they go on working after the root object is gone. Where no root level can be loaded, base_ is 0
 * and the searches return null at once.
 */
#include "platform/pe/PEResourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs/UniqueFd.h"
#include "platform/pe/SectionIndex.h"
#include "platform/text/Utf16Text.h"

namespace plat::pe {

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint32_t kHighBit = 0x80000000u;
// The NT headers' size that must be readable: signature, file header and a PE32 optional header.
constexpr size_t kNtHeadersSize = 248;
// The most of one section read into memory: far above any resource section of a real program.
constexpr uint64_t kMaxSectionBytes = uint64_t(256) << 20;

// An RVA plus an offset from the resource base, when it is still an RVA.
std::optional<uint32_t> AddRva(uint32_t base, uint32_t offset) {
    // Added in 64 bits so that the sum cannot wrap to a low, valid-looking RVA: 0xFFFFF000 +
    // 0x2000 gives 0x100001000, which is refused.
    const uint64_t r = uint64_t(base) + offset;
    if (r > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(r);
}

}  // namespace

// The file as the walk reads it: headers at open, each section's raw data on first use.
class PeImage {
public:
    // `extent` is the range of RVAs that belong to the section, `readable` the bytes behind it.
    // The second can be smaller, so an RVA may find its section and still have no data.
    struct Section {
        uint32_t va = 0, extent = 0, rawPtr = 0;
        uint64_t readable = 0;  // raw bytes the file holds for it, capped
        bool loaded = false;
        std::vector<uint8_t> data;
    };

    // The size and time taken here are what Unchanged() compares with later. If fstat fails, the
    // size stays 0 and ReadAt() returns nothing.
    explicit PeImage(UniqueFd fd) : fd_(std::move(fd)) {
        struct stat st {};
        if (fd_ && fstat(fd_.get(), &st) == 0) {
            size_ = uint64_t(st.st_size);
            mtime_ = st.st_mtim;
        }
    }
    explicit PeImage(std::vector<uint8_t> bytes) : memory_(std::move(bytes)), inMemory_(true) {
        size_ = memory_.size();
    }

    uint64_t Size() const { return size_; }
    bool changed = false;
    bool is64 = false;
    uint64_t bytesRead = 0;
    std::vector<Section> sections;

    // Reads up to n bytes at a file offset; the count read.
    size_t ReadAt(uint64_t offset, uint8_t* out, size_t n) {
        if (offset >= size_) return 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
        if (n == 0) return 0;  // (an empty buffer may have no address)
        if (inMemory_) {
            std::memcpy(out, memory_.data() + offset, n);
            bytesRead += n;
            return n;
        }
        size_t done = 0;
        // pread may deliver less than asked, so the loop goes on until the count is full, the file
        // ends or an error other than an interruption occurs. The bytes read up to then still
        // count.
        while (done < n) {
            const ssize_t r = pread(fd_.get(), out + done, n - done, off_t(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            done += size_t(r);
        }
        bytesRead += done;
        return done;
    }

    // The bytes [rva, rva + size) when they lie inside one section's raw data.
    std::optional<std::span<const uint8_t>> Bytes(uint32_t rva, uint64_t size) {
        Section* s = SectionOf(rva);
        if (!s || !Load(*s)) return std::nullopt;
        const uint64_t off = uint64_t(rva) - s->va;
        // Compared by subtraction, which cannot overflow after the first test. With 100 bytes of
        // data and an offset of 96, a request for 8 finds 4 left and fails.
        if (off > s->data.size() || s->data.size() - off < size) return std::nullopt;
        // The span points into the section's own buffer, which is not resized after its first
        // load, so it stays valid as long as the image lives.
        return std::span<const uint8_t>(s->data.data() + off, static_cast<size_t>(size));
    }
    // Bytes readable from rva to the end of its section's data.
    uint64_t Available(uint32_t rva) {
        Section* s = SectionOf(rva);
        if (!s || !Load(*s)) return 0;
        const uint64_t off = uint64_t(rva) - s->va;
        return off < s->data.size() ? s->data.size() - off : 0;
    }
    bool Read16(uint32_t rva, uint16_t& v) {
        auto b = Bytes(rva, 2);
        if (!b) return false;
        v = U16(b->data());
        return true;
    }
    bool Read32(uint32_t rva, uint32_t& v) {
        auto b = Bytes(rva, 4);
        if (!b) return false;
        v = U32(b->data());
        return true;
    }

    // Makes the lookup table of the sections read: call once they are all in `sections`.
    void IndexSections() {
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        ranges.reserve(sections.size());
        // The ends are 64-bit because va + extent may pass the 32-bit limit. The order must match
        // `sections`, since SectionOf() uses the index found as a position in that list.
        for (const Section& s : sections) ranges.emplace_back(s.va, uint64_t(s.va) + s.extent);
        index_ = SectionIndex(ranges);
    }

private:
    Section* SectionOf(uint32_t rva) {
        const int i = index_.Find(rva);
        return i < 0 ? nullptr : &sections[size_t(i)];
    }

    // A file that is not the one opened (another size or time) gives nothing more.
    bool Unchanged() {
        if (inMemory_) return true;
        struct stat st {};
        if (fstat(fd_.get(), &st) != 0) return false;
        return uint64_t(st.st_size) == size_ && st.st_mtim.tv_sec == mtime_.tv_sec &&
               st.st_mtim.tv_nsec == mtime_.tv_nsec;
    }

    // Const lookups of directories and items end up here and change the shared image. No lock
    // guards it, so callers on several threads must take turns.
    bool Load(Section& s) {
        if (s.loaded) return !s.data.empty();
        // Set before the attempt, so that a failed read is not repeated: later calls see the empty
        // data and return false.
        s.loaded = true;
        if (s.readable == 0) return false;
        // Checked at a section's first load only. Sections loaded before the change go on being
        // served from memory.
        if (!Unchanged()) {
            changed = true;
            return false;
        }
        try {
            s.data.resize(static_cast<size_t>(s.readable));
        } catch (const std::bad_alloc&) {
            s.data.clear();
            return false;
        }
        const size_t got = ReadAt(s.rawPtr, s.data.data(), s.data.size());
        if (got < s.data.size()) {
            changed = true;  // the file ended early: it was cut after opening
            // The part that was read is kept, so RVAs in the front of the section still resolve.
            s.data.resize(got);
        }
        return !s.data.empty();
    }

    SectionIndex index_;
    UniqueFd fd_;
    std::vector<uint8_t> memory_;
    bool inMemory_ = false;
    uint64_t size_ = 0;
    struct timespec mtime_ {};
};

std::string CopyResourceName(std::span<const uint8_t> name, size_t size) {
    if (size == 0 || name.size() < 2) return {};
    // The smallest of three limits wins: the stored count, the room in `size` and the units
    // present. A count of 5 in 12 bytes with size 4 gives min(5, 3, 5) = 3 units.
    const size_t units = std::min({size_t(U16(name.data())), size - 1, (name.size() - 2) / 2});
    return text::Utf16ToUtf8(name.subspan(2, units * 2), false, false);
}

// ---- items ----

std::optional<std::string> ResourceItem::Name(size_t size) const {
    if (!IsNamed() || !image_) return std::nullopt;
    const std::optional<uint32_t> at = AddRva(base_, nameField_ & ~kHighBit);
    uint16_t count = 0;
    if (!at || !image_->Read16(*at, count)) return std::nullopt;
    // The count is read first to learn the length, then count and units together: a count of 5
    // asks for 12 bytes. A name that runs past its section gives nothing, not a shortened text.
    const auto bytes = image_->Bytes(*at, 2 + uint64_t(count) * 2);
    if (!bytes) return std::nullopt;
    return CopyResourceName(*bytes, size);
}

std::span<const uint8_t> ResourceItem::Data() const {
    if (!image_) return {};
    // dataRva_ is an RVA already, unlike the name and directory fields, which are offsets from
    // base_; adding the base here would miss the data.
    const auto bytes = image_->Bytes(dataRva_, dataSize_);
    return bytes ? *bytes : std::span<const uint8_t>();
}

// ---- directories ----

bool ResourceDirectory::Load(std::shared_ptr<PeImage> image, uint32_t base, uint32_t rva) {
    image_ = std::move(image);
    base_ = base;
    rva_ = rva;
    // Cleared before the header is read, so that a failure leaves a level without entries.
    named_ = ids_ = 0;
    uint16_t named = 0, ids = 0;
    // The upper limit keeps rva + 12, + 14 and + 16 from wrapping around.
    if (rva > UINT32_MAX - 16 || !image_->Read16(rva + 12u, named) || !image_->Read16(rva + 14u, ids)) return false;
    // Entries the section does not hold are absent.
    const uint64_t fit = image_->Available(rva + 16) / 8;
    // Named entries come first and take the room first: 3 named and 4 numbered entries with room
    // for 5 become 3 and 2. named_ is at most `fit`, so the subtraction below cannot go under
    // zero.
    named_ = static_cast<uint32_t>(std::min<uint64_t>(named, fit));
    ids_ = static_cast<uint32_t>(std::min<uint64_t>(ids, fit - named_));
    return true;
}

bool ResourceDirectory::EntryAt(size_t i, uint32_t& nameField, uint32_t& offsetField) const {
    if (!image_ || i >= EntryCount()) return false;
    const uint32_t at = static_cast<uint32_t>(rva_ + 16 + 8 * uint64_t(i));
    auto b = image_->Bytes(at, 8);
    if (!b) return false;
    nameField = U32(b->data());
    offsetField = U32(b->data() + 4);
    return true;
}

std::unique_ptr<ResourceItem> ResourceDirectory::MakeItem(size_t i) const {
    uint32_t nameField = 0, offset = 0;
    // At this level the high bit marks an offset to a language directory; an entry without it
    // gives no item.
    if (!EntryAt(i, nameField, offset) || !(offset & kHighBit)) return nullptr;
    // The language level: its first entry must be a data entry, not a further directory.
    const std::optional<uint32_t> lang = AddRva(base_, offset & ~kHighBit);
    uint16_t named = 0, ids = 0;
    uint32_t dataOffset = 0;
    // The first entry starts 16 bytes into the language directory, and its offset field lies at 20
    // to 23, hence the limit of 24. The language itself is not kept.
    if (!lang || *lang > UINT32_MAX - 24 || !image_->Read16(*lang + 12u, named) || !image_->Read16(*lang + 14u, ids) ||
        named + ids == 0 || !image_->Read32(*lang + 20u, dataOffset) || (dataOffset & kHighBit))
        return nullptr;
    const std::optional<uint32_t> entry = AddRva(base_, dataOffset);
    if (!entry) return nullptr;
    // The entry must be readable in full, though only its first two fields are used. The data it
    // points to is not tested here: an item can exist whose Data() is empty.
    auto data = image_->Bytes(*entry, 16);
    if (!data) return nullptr;
    auto item = std::make_unique<ResourceItem>();
    item->image_ = image_;
    item->base_ = base_;
    item->index_ = static_cast<int>(i);
    item->nameField_ = nameField;
    item->dataEntryRva_ = *entry;
    item->dataRva_ = U32(data->data());
    item->dataSize_ = U32(data->data() + 4);
    return item;
}

std::unique_ptr<ResourceDirectory> ResourceDirectory::FindSubdirectoryById(uint16_t id) const {
    if (base_ == 0) return nullptr;
    // Numbered entries follow the named ones, so the search starts at named_.
    for (size_t i = named_; i < EntryCount(); ++i) {
        uint32_t nameField = 0, offset = 0;
        if (!EntryAt(i, nameField, offset)) return nullptr;
        if ((nameField & kHighBit) || (nameField & 0xFFFF) != id) continue;
        const std::optional<uint32_t> at = AddRva(base_, offset & ~kHighBit);
        // The first entry with the id decides. If it does not lead to a directory the search ends,
        // even when a later entry has the same id.
        if (!(offset & kHighBit) || !at) return nullptr;
        // The constructor is protected, which rules out make_unique.
        std::unique_ptr<ResourceDirectory> dir(new ResourceDirectory);
        if (!dir->Load(image_, base_, *at)) return nullptr;
        dir->index_ = static_cast<int>(i);
        dir->nameField_ = nameField;
        return dir;
    }
    return nullptr;
}

std::unique_ptr<ResourceItem> ResourceDirectory::FindItemById(uint16_t id) const {
    if (base_ == 0) return nullptr;
    for (size_t i = named_; i < EntryCount(); ++i) {
        uint32_t nameField = 0, offset = 0;
        if (!EntryAt(i, nameField, offset)) return nullptr;
        if (!(nameField & kHighBit) && (nameField & 0xFFFF) == id) return MakeItem(i);
    }
    return nullptr;
}

std::unique_ptr<ResourceItem> ResourceDirectory::FindItemByName(std::string_view name) const {
    if (base_ == 0 || name.empty()) return nullptr;
    for (size_t i = 0; i < named_; ++i) {
        uint32_t nameField = 0, offset = 0;
        if (!EntryAt(i, nameField, offset)) return nullptr;
        if (!(nameField & kHighBit)) continue;
        const std::optional<uint32_t> at = AddRva(base_, nameField & ~kHighBit);
        uint16_t count = 0;
        if (!at || !image_->Read16(*at, count)) continue;
        const auto bytes = image_->Bytes(*at, 2 + uint64_t(count) * 2);
        // Compared in the form Name() gives by default, at most 255 units, so a name taken from an
        // item can be used to look it up. A name that cannot be read is passed over, whereas an
        // unreadable entry ends the search.
        if (bytes && CopyResourceName(*bytes, 256) == name) return MakeItem(i);
    }
    return nullptr;
}

std::unique_ptr<ResourceItem> ResourceDirectory::GetNextResourceItem(std::unique_ptr<ResourceItem> previous) const {
    if (base_ == 0) return nullptr;
    // Only the index of `previous` is used, so it must come from this same directory. After item 4
    // the walk goes on at entry 5.
    size_t i = previous ? size_t(previous->Index() + 1) : 0;
    previous.reset();
    for (; i < EntryCount(); ++i)
        if (std::unique_ptr<ResourceItem> item = MakeItem(i)) return item;
    return nullptr;
}

// ---- the root ----

PEResourceFile::PEResourceFile(const std::filesystem::path& path) {
    // Non-blocking, so that a FIFO named .dll cannot hold the open; only regular files are read.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // An empty image stands in, since Is64(), Changed() and BytesRead() use image_ without a
        // null test.
        image_ = std::make_shared<PeImage>(std::vector<uint8_t>());
        return;
    }
    image_ = std::make_shared<PeImage>(std::move(fd));
    Init();
}

PEResourceFile::PEResourceFile(std::vector<uint8_t> bytes) {
    image_ = std::make_shared<PeImage>(std::move(bytes));
    Init();
}

PEResourceFile::~PEResourceFile() = default;

bool PEResourceFile::Is64() const { return image_->is64; }
bool PEResourceFile::Changed() const { return image_->changed; }
uint64_t PEResourceFile::BytesRead() const { return image_->bytesRead; }

// An early return leaves base_ at 0, which is how HasResources() learns that there is nothing to
// walk.
void PEResourceFile::Init() {
    PeImage& img = *image_;
    uint8_t dos[64];
    if (img.ReadAt(0, dos, sizeof dos) != sizeof dos) return;
    // "MZ", and a relocation table offset of a new-style executable.
    if (U16(dos) != 0x5A4D || U16(dos + 0x18) < 0x40) return;
    const uint32_t ntAt = U32(dos + 0x3C);
    uint8_t nt[kNtHeadersSize];
    if (img.ReadAt(ntAt, nt, sizeof nt) != sizeof nt || U32(nt) != 0x00004550) return;
    // Offsets into `nt` count from the signature: 4 bytes of it, 20 of file header, then the
    // optional header at 24.
    const uint16_t sectionCount = U16(nt + 6);
    const uint16_t optionalSize = U16(nt + 20);
    // The data directory sits at another place in the PE32+ optional header (64-bit fields).
    size_t countAt = 0, dirAt = 0;
    switch (U16(nt + 24)) {
    // Directory 2 lies 16 bytes into the directory list, which starts 96 bytes into this optional
    // header: 24 + 96 + 16 = 0x88. The 64-bit form starts its list at 112, giving 0x98.
    case 0x10B: countAt = 24 + 92, dirAt = 0x88; break;
    case 0x20B: countAt = 24 + 108, dirAt = 0x98, img.is64 = true; break;
    default: return;
    }
    // Data directory 2 must be one the optional header has.
    if (size_t(24) + optionalSize < dirAt + 8 || U32(nt + countAt) < 3) return;
    const uint32_t resourceRva = U32(nt + dirAt);
    if (resourceRva == 0) return;

    // The count has 16 bits, so the table takes at most 65535 * 40 bytes, about 2.6 MB.
    std::vector<uint8_t> table(size_t(sectionCount) * 40);
    const size_t got = img.ReadAt(uint64_t(ntAt) + 24 + optionalSize, table.data(), table.size());
    // Only whole rows are used; a table cut off by the end of the file gives the sections before
    // the cut.
    for (size_t at = 0; at + 40 <= got; at += 40) {
        PeImage::Section s;
        const uint32_t virtualSize = U32(&table[at + 8]);
        const uint32_t rawSize = U32(&table[at + 16]);
        s.va = U32(&table[at + 12]);
        s.rawPtr = U32(&table[at + 20]);
        s.extent = virtualSize ? virtualSize : rawSize;
        const uint64_t inFile = s.rawPtr < img.Size() ? img.Size() - s.rawPtr : 0;
        // With a virtual size of 0x1800, a raw size of 0x2000 and 0x1000 bytes left in the file,
        // 0x1000 are readable and the last 0x800 RVAs have no data.
        s.readable = std::min({uint64_t(rawSize), uint64_t(s.extent), inFile, kMaxSectionBytes});
        img.sections.push_back(std::move(s));
    }
    img.IndexSections();
    // The root is its own base: offsets in all levels below count from it. Load() stores the base
    // before it reads the header, so a failure has to set it back to 0.
    if (!Load(image_, resourceRva, resourceRva)) {
        base_ = 0;
        named_ = ids_ = 0;
    }
}

}  // namespace plat::pe
