#include "common/CompoundFile.h"

#include <algorithm>
#include <cstring>

#include "common/ByteReader.h"
#include "platform/text/Utf16Text.h"

namespace orv {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr size_t kHeaderDifat = 109;
constexpr size_t kEntrySize = 128;

bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

bool HasCompoundSignature(std::span<const uint8_t> bytes) {
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

CompoundResult CompoundFile::Fail(CompoundResult r, std::string reason) {
    reason_ = std::move(reason);
    return r;
}

size_t CompoundFile::SectorBytesAvailable(uint32_t n) const {
    const uint64_t offset = (uint64_t(n) + 1) << sectorShift_;
    if (offset >= data_.size()) return 0;
    const uint64_t left = data_.size() - offset;
    return left < sectorSize_ ? size_t(left) : sectorSize_;
}

CompoundResult CompoundFile::Open(std::span<const uint8_t> bytes, const CompoundLimits& limits) {
    *this = CompoundFile();
    data_ = bytes;
    limits_ = limits;
    if (!HasCompoundSignature(bytes)) return Fail(CompoundResult::NotCompound, "no compound-file signature");
    if (bytes.size() < 512) return Fail(CompoundResult::Truncated, "the header is cut short");
    ByteReader r(bytes.first(512));
    r.Seek(0x1C);
    if (r.U16LE() != 0xFFFE) return Fail(CompoundResult::Damaged, "wrong byte-order mark");
    sectorShift_ = r.U16LE();
    miniShift_ = r.U16LE();
    if (sectorShift_ != 9 && sectorShift_ != 12)
        return Fail(CompoundResult::Damaged, "sector shift " + std::to_string(sectorShift_) + " (9 or 12 expected)");
    if (miniShift_ != 6)
        return Fail(CompoundResult::Damaged, "mini sector shift " + std::to_string(miniShift_) + " (6 expected)");
    sectorSize_ = 1u << sectorShift_;
    sectorCount_ = bytes.size() > sectorSize_ ? (bytes.size() - sectorSize_ + sectorSize_ - 1) / sectorSize_ : 0;
    return ReadFat();
}

CompoundResult CompoundFile::ReadFat() {
    ByteReader r(data_.first(512));
    r.Seek(0x2C);
    const uint32_t fatCount = r.U32LE();
    const uint32_t dirStart = r.U32LE();
    r.Skip(4);
    miniCutoff_ = r.U32LE();
    miniFatStart_ = r.U32LE();
    r.Skip(4);  // mini-FAT sector count: the chain itself is followed
    uint32_t difatNext = r.U32LE();
    r.Skip(4);  // DIFAT sector count: likewise
    if (fatCount > sectorCount_)
        return Fail(CompoundResult::Damaged,
                    "the header counts " + std::to_string(fatCount) + " FAT sectors, more than the file holds");

    // The FAT's own sector numbers: 109 in the header, the rest in the DIFAT chain.
    std::vector<uint32_t> fatSectors;
    fatSectors.reserve(fatCount);
    const std::string tooFew = "the DIFAT lists fewer FAT sectors than the header counts";
    for (size_t i = 0; i < kHeaderDifat && fatSectors.size() < fatCount; ++i) {
        const uint32_t s = r.U32LE();
        if (s > kMaxRegSect) return Fail(CompoundResult::Damaged, tooFew);
        fatSectors.push_back(s);
    }
    const uint32_t perDifat = sectorSize_ / 4 - 1;
    std::vector<bool> seen(sectorCount_);
    while (fatSectors.size() < fatCount) {
        if (difatNext == kEndOfChain || difatNext == kFreeSect) return Fail(CompoundResult::Damaged, tooFew);
        if (difatNext >= sectorCount_ || SectorBytesAvailable(difatNext) < sectorSize_)
            return Fail(CompoundResult::Damaged,
                        "DIFAT sector " + std::to_string(difatNext) + " lies outside the file");
        if (seen[difatNext]) return Fail(CompoundResult::Damaged, "the DIFAT chain loops");
        seen[difatNext] = true;
        ByteReader d(data_.subspan((uint64_t(difatNext) + 1) << sectorShift_, sectorSize_));
        for (uint32_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i) {
            const uint32_t s = d.U32LE();
            if (s > kMaxRegSect) return Fail(CompoundResult::Damaged, tooFew);
            fatSectors.push_back(s);
        }
        d.Seek(size_t(perDifat) * 4);
        difatNext = d.U32LE();
    }

    fat_.resize(size_t(fatCount) * (sectorSize_ / 4));
    size_t k = 0;
    for (uint32_t s : fatSectors) {
        if (s >= sectorCount_ || SectorBytesAvailable(s) < sectorSize_)
            return Fail(CompoundResult::Damaged, "FAT sector " + std::to_string(s) + " lies outside the file");
        const uint8_t* p = data_.data() + ((uint64_t(s) + 1) << sectorShift_);
        for (uint32_t i = 0; i < sectorSize_ / 4; ++i) fat_[k++] = LoadU32LE(p + 4 * i);
    }

    std::vector<uint32_t> dirChain;
    if (!Chain(dirStart, 0, dirChain, "the directory")) return CompoundResult::Damaged;
    if (dirChain.empty()) return Fail(CompoundResult::Damaged, "no directory");
    entries_.clear();
    entries_.reserve(dirChain.size() * (sectorSize_ / kEntrySize));
    for (uint32_t s : dirChain) {
        if (SectorBytesAvailable(s) < sectorSize_)
            return Fail(CompoundResult::Truncated, "directory sector " + std::to_string(s) + " is cut short");
        const uint8_t* p = data_.data() + ((uint64_t(s) + 1) << sectorShift_);
        for (uint32_t off = 0; off < sectorSize_; off += kEntrySize) {
            ByteReader e(p + off, kEntrySize);
            CompoundEntry entry;
            auto nameBytes = e.Bytes(64);
            uint16_t nameLen = e.U16LE();
            if (nameLen > 64) nameLen = 64;
            entry.name = plat::text::Utf16ToUtf8(nameBytes.first(nameLen), false, true);
            entry.type = e.U8();
            e.Skip(1);  // colour
            entry.left = e.U32LE();
            entry.right = e.U32LE();
            entry.child = e.U32LE();
            e.Skip(16 + 4 + 16);  // class id, state bits, times
            entry.start = e.U32LE();
            entry.size = e.U64LE();
            entries_.push_back(std::move(entry));
        }
    }
    return CollectRootStreams();
}

CompoundResult CompoundFile::CollectRootStreams() {
    if (entries_[0].type != 5) return Fail(CompoundResult::Damaged, "the first directory entry is not the root");
    // In-order walk of the root's child tree over sibling links; a node met twice is a cycle.
    std::vector<bool> seen(entries_.size());
    std::vector<uint32_t> stack;
    uint32_t node = entries_[0].child;
    while (node != kNoStream || !stack.empty()) {
        while (node != kNoStream) {
            if (node >= entries_.size())
                return Fail(CompoundResult::Damaged, "a directory link points past the directory");
            if (seen[node] || node == 0) return Fail(CompoundResult::Damaged, "the directory siblings form a cycle");
            seen[node] = true;
            stack.push_back(node);
            node = entries_[node].left;
        }
        node = stack.back();
        stack.pop_back();
        if (entries_[node].type == 2) rootStreams_.push_back(node);
        node = entries_[node].right;
    }
    reason_.clear();
    return CompoundResult::Ok;
}

bool CompoundFile::Chain(uint32_t start, uint64_t maxSectors, std::vector<uint32_t>& out, const char* what) {
    out.clear();
    std::vector<bool> seen(fat_.size());
    uint32_t s = start;
    while (s != kEndOfChain && (maxSectors == 0 || out.size() < maxSectors)) {
        if (s > kMaxRegSect || s >= fat_.size() || s >= sectorCount_) {
            Fail(CompoundResult::Damaged,
                 std::string("the chain of ") + what + " leaves the file at sector " + std::to_string(s));
            return false;
        }
        if (seen[s]) {
            Fail(CompoundResult::Damaged, std::string("the chain of ") + what + " loops");
            return false;
        }
        seen[s] = true;
        out.push_back(s);
        s = fat_[s];
    }
    return true;
}

int64_t CompoundFile::FindRootStream(std::string_view name) const {
    for (uint32_t i : rootStreams_)
        if (AsciiEqualNoCase(entries_[i].name, name)) return i;
    return -1;
}

CompoundResult CompoundFile::LoadMiniStream() {
    if (miniLoaded_) return CompoundResult::Ok;
    std::vector<uint32_t> chain;
    if (!Chain(miniFatStart_, 0, chain, "the mini FAT")) return CompoundResult::Damaged;
    miniFat_.clear();
    miniFat_.reserve(chain.size() * (sectorSize_ / 4));
    for (uint32_t s : chain) {
        if (SectorBytesAvailable(s) < sectorSize_)
            return Fail(CompoundResult::Truncated, "mini FAT sector " + std::to_string(s) + " is cut short");
        const uint8_t* p = data_.data() + ((uint64_t(s) + 1) << sectorShift_);
        for (uint32_t i = 0; i < sectorSize_ / 4; ++i) miniFat_.push_back(LoadU32LE(p + 4 * i));
    }
    const CompoundEntry& root = entries_[0];
    if (root.size > limits_.maxStreamSize)
        return Fail(CompoundResult::TooLarge, "the mini stream's size is beyond the limit");
    miniStream_.resize(size_t(root.size));
    if (root.size) {
        std::vector<uint32_t> sectors;
        const uint64_t need = (root.size + sectorSize_ - 1) >> sectorShift_;
        if (!Chain(root.start, need, sectors, "the mini stream")) return CompoundResult::Damaged;
        if (sectors.size() < need) return Fail(CompoundResult::Truncated, "the mini stream's chain ends early");
        uint64_t done = 0;
        for (uint32_t s : sectors) {
            const size_t n = size_t(std::min<uint64_t>(sectorSize_, root.size - done));
            if (SectorBytesAvailable(s) < n) return Fail(CompoundResult::Truncated, "the mini stream is cut short");
            std::memcpy(miniStream_.data() + done, data_.data() + ((uint64_t(s) + 1) << sectorShift_), n);
            done += n;
        }
    }
    miniLoaded_ = true;
    return CompoundResult::Ok;
}

CompoundResult CompoundFile::ReadInto(uint32_t index, uint8_t* dst, uint64_t size) {
    const CompoundEntry& e = entries_[index];
    const std::string what = "stream \"" + e.name + "\"";
    if (size < miniCutoff_) {
        if (CompoundResult r = LoadMiniStream(); r != CompoundResult::Ok) return r;
        const uint32_t miniSize = 1u << miniShift_;
        std::vector<bool> seen(miniFat_.size());
        uint32_t m = e.start;
        uint64_t done = 0;
        while (done < size) {
            if (m >= miniFat_.size())
                return Fail(CompoundResult::Damaged, "the mini chain of " + what + " leaves the mini FAT");
            if (seen[m]) return Fail(CompoundResult::Damaged, "the mini chain of " + what + " loops");
            seen[m] = true;
            const uint64_t offset = uint64_t(m) << miniShift_;
            const size_t n = size_t(std::min<uint64_t>(miniSize, size - done));
            if (offset + n > miniStream_.size())
                return Fail(CompoundResult::Truncated, what + " lies past the end of the mini stream");
            std::memcpy(dst + done, miniStream_.data() + offset, n);
            done += n;
            m = miniFat_[m];
        }
        return CompoundResult::Ok;
    }
    std::vector<uint32_t> sectors;
    const uint64_t need = (size + sectorSize_ - 1) >> sectorShift_;
    if (!Chain(e.start, need, sectors, what.c_str())) return CompoundResult::Damaged;
    if (sectors.size() < need) return Fail(CompoundResult::Truncated, "the chain of " + what + " ends early");
    uint64_t done = 0;
    for (uint32_t s : sectors) {
        const size_t n = size_t(std::min<uint64_t>(sectorSize_, size - done));
        if (SectorBytesAvailable(s) < n) return Fail(CompoundResult::Truncated, what + " is cut short");
        std::memcpy(dst + done, data_.data() + ((uint64_t(s) + 1) << sectorShift_), n);
        done += n;
    }
    return CompoundResult::Ok;
}

CompoundResult CompoundFile::ReadStream(uint32_t index, GlobalBlock& out) {
    out.Free();
    if (index >= entries_.size() || entries_[index].type != 2)
        return Fail(CompoundResult::NotFound, "no stream at entry " + std::to_string(index));
    const uint64_t size = entries_[index].size;
    if (size > limits_.maxStreamSize)
        return Fail(CompoundResult::TooLarge, "stream \"" + entries_[index].name + "\" claims " + std::to_string(size) +
                                                  " bytes, beyond the limit");
    // A stream cannot be larger than the sectors that hold it.
    if (size > data_.size())
        return Fail(CompoundResult::Truncated,
                    "stream \"" + entries_[index].name + "\" claims more bytes than the file holds");
    if (size == 0) return CompoundResult::Ok;
    GlobalBlock b = GlobalBlock::Alloc(size_t(size), false);
    if (b.IsNull()) return Fail(CompoundResult::TooLarge, "out of memory");
    if (CompoundResult r = ReadInto(index, b.Data(), size); r != CompoundResult::Ok) return r;
    out = std::move(b);
    return CompoundResult::Ok;
}

std::span<const uint8_t> CompoundFile::ContiguousStream(uint32_t index) {
    if (index >= entries_.size() || entries_[index].type != 2) return {};
    const uint64_t size = entries_[index].size;
    if (size < miniCutoff_ || size > limits_.maxStreamSize || size > data_.size()) return {};
    std::vector<uint32_t> sectors;
    const uint64_t need = (size + sectorSize_ - 1) >> sectorShift_;
    if (!Chain(entries_[index].start, need, sectors, "a stream") || sectors.size() < need) return {};
    for (size_t k = 1; k < sectors.size(); ++k)
        if (sectors[k] != sectors[k - 1] + 1) return {};
    const uint64_t offset = (uint64_t(sectors[0]) + 1) << sectorShift_;
    if (offset > data_.size() || size > data_.size() - offset) return {};
    return data_.subspan(size_t(offset), size_t(size));
}

CompoundResult CompoundFile::ReadStream(uint32_t index, std::vector<uint8_t>& out) {
    GlobalBlock b;
    CompoundResult r = ReadStream(index, b);
    out.assign(b.Data(), b.Data() + b.Size());
    return r;
}

}  // namespace orv
