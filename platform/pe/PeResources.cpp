#include "platform/pe/PeResources.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/pe/SectionIndex.h"
#include "platform/text/Utf16Text.h"

namespace plat::pe {

namespace {

// Every read of a header field goes through these: false when the field is not inside the bytes.
bool Get16(std::span<const uint8_t> s, size_t off, uint16_t& v) {
    if (off > s.size() || s.size() - off < 2) return false;
    v = static_cast<uint16_t>(s[off] | (s[off + 1] << 8));
    return true;
}
bool Get32(std::span<const uint8_t> s, size_t off, uint32_t& v) {
    if (off > s.size() || s.size() - off < 4) return false;
    v = uint32_t(s[off]) | (uint32_t(s[off + 1]) << 8) | (uint32_t(s[off + 2]) << 16) | (uint32_t(s[off + 3]) << 24);
    return true;
}

std::string FoldCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

struct Section {
    uint32_t va = 0, virtualSize = 0, rawSize = 0, rawPtr = 0;
};

// The file's sections, each with the raw data the file holds for it, found by RVA.
struct Sections {
    std::vector<Section> list;
    SectionIndex index;

    Sections(std::span<const uint8_t> file, std::vector<Section> sections) : list(std::move(sections)) {
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        ranges.reserve(list.size());
        for (const Section& sec : list) {
            const uint64_t inFile = sec.rawPtr < file.size() ? file.size() - sec.rawPtr : 0;
            ranges.emplace_back(sec.va, uint64_t(sec.va) + std::min<uint64_t>(sec.rawSize, inFile));
        }
        index = SectionIndex(ranges);
    }
};

// The file bytes at an RVA, up to the end of the section's raw data (or of the file); empty when
// the RVA lies in no section's raw data.
std::span<const uint8_t> MapRva(std::span<const uint8_t> file, const Sections& sections, uint32_t rva) {
    const int i = sections.index.Find(rva);
    if (i < 0) return {};
    const Section& sec = sections.list[size_t(i)];
    const uint64_t delta = uint64_t(rva) - sec.va;
    const uint64_t off = uint64_t(sec.rawPtr) + delta;
    const uint64_t avail = std::min<uint64_t>(sec.rawSize - delta, file.size() - off);
    return file.subspan(static_cast<size_t>(off), static_cast<size_t>(avail));
}

// Cap on the resources collected from one file: far above any real program, low enough that a
// directory whose entries all point at one crafted subdirectory cannot blow up.
constexpr size_t kMaxEntries = 1u << 16;
// Cap on the directory entries looked at: entries that lead nowhere are passed over, and three
// levels of 131070 entries each could otherwise be walked.
constexpr size_t kMaxVisits = 1u << 20;

}  // namespace

bool ResId::Matches(const ResId& other) const {
    if (isName != other.isName) return false;
    return isName ? EqualNoCase(name, other.name) : id == other.id;
}

std::optional<PeResources> PeResources::Parse(std::span<const uint8_t> file) {
    uint16_t mz = 0;
    if (!Get16(file, 0, mz) || mz != 0x5A4D) return std::nullopt;
    uint32_t lfanew = 0, sig = 0;
    if (!Get32(file, 0x3C, lfanew) || !Get32(file, lfanew, sig) || sig != 0x00004550) return std::nullopt;
    const size_t coff = size_t(lfanew) + 4;
    uint16_t nsec = 0, optSize = 0, magic = 0;
    if (!Get16(file, coff + 2, nsec) || !Get16(file, coff + 16, optSize)) return std::nullopt;
    const size_t opt = coff + 20;
    if (!Get16(file, opt, magic)) return std::nullopt;
    PeResources pe;
    pe.fileSize_ = file.size();
    if (magic == 0x10B)
        pe.is64_ = false;
    else if (magic == 0x20B)
        pe.is64_ = true;
    else
        return std::nullopt;

    // Sections follow the optional header, whatever size it says it has.
    std::vector<Section> sections;
    const size_t secStart = opt + optSize;
    for (size_t i = 0; i < nsec; ++i) {
        const size_t at = secStart + i * 40;
        Section s;
        if (!Get32(file, at + 8, s.virtualSize) || !Get32(file, at + 12, s.va) || !Get32(file, at + 16, s.rawSize) ||
            !Get32(file, at + 20, s.rawPtr))
            return std::nullopt;
        sections.push_back(s);
    }

    // The resource directory is data directory 2, when the optional header has that many.
    const size_t countAt = opt + (pe.is64_ ? 108 : 92);
    const size_t dirsAt = opt + (pe.is64_ ? 112 : 96);
    uint32_t numDirs = 0, resRva = 0, resSize = 0;
    if (countAt + 4 > opt + optSize || !Get32(file, countAt, numDirs) || numDirs < 3 || dirsAt + 24 > opt + optSize ||
        !Get32(file, dirsAt + 16, resRva) || !Get32(file, dirsAt + 20, resSize) || resRva == 0)
        return pe;
    const Sections mapped(file, std::move(sections));
    const std::span<const uint8_t> res = MapRva(file, mapped, resRva);
    if (res.empty()) return pe;

    // Types and names, each distinct one held once. A name is read once for its offset, and the
    // names read, taken together, hold no more bytes than the file: the names of a sound file
    // never overlap, while a crafted one can give every entry a name as long as the file.
    std::unordered_map<uint32_t, uint32_t> idOfNumber, idOfNameAt;
    size_t nameBudget = file.size();
    auto addId = [&pe](ResId id) {
        pe.ids_.push_back(std::move(id));
        return uint32_t(pe.ids_.size() - 1);
    };
    auto readName = [&](uint32_t nameField, uint32_t& out) -> bool {
        if (!(nameField & 0x80000000u)) {
            const uint32_t number = nameField & 0xFFFF;
            const auto [it, added] = idOfNumber.try_emplace(number, 0);
            if (added) it->second = addId(ResId::Number(static_cast<uint16_t>(number)));
            out = it->second;
            return true;
        }
        const uint32_t off = nameField & 0x7FFFFFFFu;
        if (const auto it = idOfNameAt.find(off); it != idOfNameAt.end()) {
            out = it->second;
            return true;
        }
        uint16_t len = 0;
        if (!Get16(res, off, len) || res.size() - off - 2 < size_t(len) * 2) return false;
        if (size_t(len) * 2 > nameBudget) return false;  // more name than the file holds: damaged
        nameBudget -= size_t(len) * 2;
        out = addId(ResId::Named(text::Utf16ToUtf8(res.subspan(off + 2, size_t(len) * 2), false, false)));
        idOfNameAt.emplace(off, out);
        return true;
    };
    // One directory's entries: (name field, offset field) pairs.
    size_t visits = 0;
    auto entriesOf = [&](size_t dirOff, std::vector<std::pair<uint32_t, uint32_t>>& out) {
        out.clear();
        uint16_t named = 0, ids = 0;
        if (!Get16(res, dirOff + 12, named) || !Get16(res, dirOff + 14, ids)) return;
        const size_t n = size_t(named) + ids;
        for (size_t i = 0; i < n && visits < kMaxVisits; ++i, ++visits) {
            uint32_t nameField = 0, offField = 0;
            if (!Get32(res, dirOff + 16 + i * 8, nameField) || !Get32(res, dirOff + 20 + i * 8, offField)) return;
            out.emplace_back(nameField, offField);
        }
    };
    // Each subdirectory is followed once: in a sound file every entry has a subdirectory of its
    // own, and entries sharing one (or pointing back up) would list its resources over and over.
    std::unordered_set<uint32_t> followed{0};
    auto follow = [&followed](uint32_t offField) {
        return (offField & 0x80000000u) && followed.insert(offField & 0x7FFFFFFFu).second;
    };

    std::vector<std::pair<uint32_t, uint32_t>> types, names, langs;
    auto done = [&pe]() -> std::optional<PeResources> {
        // Names equal but for ASCII case share a class: sorted by their lower-case forms, each
        // run of equal forms takes the place of its form in foldedNames_.
        std::vector<std::pair<std::string, uint32_t>> folded;
        for (uint32_t i = 0; i < pe.ids_.size(); ++i)
            if (pe.ids_[i].isName) folded.emplace_back(FoldCase(pe.ids_[i].name), i);
        std::sort(folded.begin(), folded.end());
        pe.idClass_.resize(pe.ids_.size());
        for (uint32_t i = 0; i < pe.ids_.size(); ++i)
            if (!pe.ids_[i].isName) pe.idClass_[i] = pe.ids_[i].id;
        for (auto& [form, id] : folded) {
            if (pe.foldedNames_.empty() || pe.foldedNames_.back() != form) pe.foldedNames_.push_back(std::move(form));
            pe.idClass_[id] = uint32_t(0x10000 + pe.foldedNames_.size() - 1);
        }
        pe.byTypeAndName_.reserve(pe.entries_.size());
        for (uint32_t i = 0; i < pe.entries_.size(); ++i) {
            const ResourceEntry& e = pe.entries_[i];
            pe.byTypeAndName_.emplace_back(uint64_t(pe.idClass_[e.type]) << 32 | pe.idClass_[e.name], i);
        }
        std::sort(pe.byTypeAndName_.begin(), pe.byTypeAndName_.end());  // directory order within a key
        return std::move(pe);
    };
    entriesOf(0, types);
    for (const auto& [typeField, typeOff] : types) {
        uint32_t type = 0;
        if (!follow(typeOff) || !readName(typeField, type)) continue;
        entriesOf(typeOff & 0x7FFFFFFFu, names);
        for (const auto& [nameField, nameOff] : names) {
            uint32_t name = 0;
            if (!follow(nameOff) || !readName(nameField, name)) continue;
            entriesOf(nameOff & 0x7FFFFFFFu, langs);
            for (const auto& [langField, dataOff] : langs) {
                if (dataOff & 0x80000000u) continue;  // a fourth level does not exist
                uint32_t dataRva = 0, dataSize = 0;
                if (!Get32(res, dataOff, dataRva) || !Get32(res, size_t(dataOff) + 4, dataSize)) continue;
                const std::span<const uint8_t> data = MapRva(file, mapped, dataRva);
                if (data.size() < dataSize) continue;
                if (pe.entries_.size() >= kMaxEntries) return done();
                pe.entries_.push_back({type, name, static_cast<uint16_t>(langField & 0xFFFF), data.first(dataSize)});
            }
        }
    }
    return done();
}

std::optional<uint32_t> PeResources::ClassOf(const ResId& id) const {
    if (!id.isName) return id.id;
    const std::string form = FoldCase(id.name);
    const auto it = std::lower_bound(foldedNames_.begin(), foldedNames_.end(), form);
    if (it == foldedNames_.end() || *it != form) return std::nullopt;
    return uint32_t(0x10000 + (it - foldedNames_.begin()));
}

std::vector<ResId> PeResources::Names(const ResId& type) const {
    std::vector<ResId> out;
    const std::optional<uint32_t> wanted = ClassOf(type);
    if (!wanted) return out;
    // Names as they are stored: a name in two cases is two.
    std::unordered_set<uint32_t> seenNumbers;
    std::unordered_set<std::string_view> seenNames;
    for (const ResourceEntry& e : entries_) {
        if (idClass_[e.type] != *wanted) continue;
        const ResId& name = ids_[e.name];
        if (name.isName ? seenNames.insert(name.name).second : seenNumbers.insert(name.id).second) out.push_back(name);
    }
    return out;
}

std::optional<std::span<const uint8_t>> PeResources::Find(const ResId& type, const ResId& name,
                                                          std::optional<uint16_t> language) const {
    const std::optional<uint32_t> t = ClassOf(type), n = ClassOf(name);
    if (!t || !n) return std::nullopt;
    const uint64_t key = uint64_t(*t) << 32 | *n;
    const auto first =
        std::lower_bound(byTypeAndName_.begin(), byTypeAndName_.end(), std::pair<uint64_t, uint32_t>(key, 0));
    if (first == byTypeAndName_.end() || first->first != key) return std::nullopt;
    if (language)
        for (auto it = first; it != byTypeAndName_.end() && it->first == key; ++it)
            if (entries_[it->second].language == *language) return entries_[it->second].data;
    return entries_[first->second].data;
}

uint16_t LookupIconIdFromDirectory(std::span<const uint8_t> group, int wantedSize) {
    uint16_t reserved = 0, type = 0, count = 0;
    if (!Get16(group, 0, reserved) || !Get16(group, 2, type) || !Get16(group, 4, count)) return 0;
    if (reserved != 0 || (type != 1 && type != 2)) return 0;
    struct Cand {
        int size, depth;
        uint16_t id;
    };
    std::vector<Cand> cands;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 6 + i * 14;
        if (at + 14 > group.size()) break;
        uint16_t planes = 0, bits = 0, id = 0;
        Get16(group, at + 4, planes);
        Get16(group, at + 6, bits);
        Get16(group, at + 12, id);
        const int size = group[at] ? group[at] : 256;
        // In 64 bits: 65535 planes of 65535 bits do not fit an int.
        const int depth = int(std::min<int64_t>(32, int64_t(std::max<uint16_t>(planes, 1)) * bits));
        cands.push_back({size, depth, id});
    }
    if (cands.empty()) return 0;
    int chosen = -1;
    for (const Cand& c : cands)
        if (c.size == wantedSize) chosen = c.size;
    if (chosen < 0)
        for (const Cand& c : cands)
            if (c.size > wantedSize && (chosen < 0 || c.size < chosen)) chosen = c.size;
    if (chosen < 0)
        for (const Cand& c : cands) chosen = std::max(chosen, c.size);
    const Cand* best = nullptr;
    for (const Cand& c : cands)
        if (c.size == chosen && (!best || c.depth > best->depth)) best = &c;
    return best->id;
}

namespace {

struct VerNode {
    size_t start = 0, end = 0;
    uint16_t valueLength = 0, type = 0;
    std::string key;
    size_t valueStart = 0, valueBytes = 0, childStart = 0;
};

size_t Align4(size_t v) { return (v + 3) & ~size_t(3); }

// The node at `off`, its end clamped to the parent's `limit`.
std::optional<VerNode> ReadVerNode(std::span<const uint8_t> b, size_t off, size_t limit) {
    VerNode n;
    uint16_t len = 0;
    if (!Get16(b, off, len) || !Get16(b, off + 2, n.valueLength) || !Get16(b, off + 4, n.type)) return std::nullopt;
    if (len < 6 || off + 6 > limit) return std::nullopt;
    n.start = off;
    n.end = std::min(limit, off + len);
    size_t p = off + 6;
    const size_t keyStart = p;
    while (p + 2 <= n.end && (b[p] | b[p + 1]) != 0) p += 2;
    n.key = text::Utf16ToUtf8(b.subspan(keyStart, p - keyStart), false);
    p = std::min(n.end, p + 2);
    n.valueStart = std::min(n.end, Align4(p));
    const size_t want = n.type == 1 ? size_t(n.valueLength) * 2 : n.valueLength;
    n.valueBytes = std::min(want, n.end - n.valueStart);
    n.childStart = std::min(n.end, Align4(n.valueStart + n.valueBytes));
    return n;
}

// Calls f for each child of a node; stops at the first child that cannot be read.
template <class F>
void ForEachChild(std::span<const uint8_t> b, const VerNode& parent, F&& f) {
    size_t pos = parent.childStart;
    while (pos + 6 <= parent.end) {
        std::optional<VerNode> child = ReadVerNode(b, pos, parent.end);
        if (!child) break;
        f(*child);
        pos = Align4(child->end);
    }
}

}  // namespace

std::optional<VersionResource> VersionResource::Parse(std::span<const uint8_t> block) {
    std::optional<VerNode> root = ReadVerNode(block, 0, block.size());
    if (!root || !EqualNoCase(root->key, "VS_VERSION_INFO")) return std::nullopt;
    VersionResource v;
    uint32_t sig = 0;
    if (root->valueBytes >= 52 && Get32(block, root->valueStart, sig) && sig == 0xFEEF04BDu) {
        FixedVersion f;
        Get32(block, root->valueStart + 8, f.fileMS);
        Get32(block, root->valueStart + 12, f.fileLS);
        Get32(block, root->valueStart + 16, f.productMS);
        Get32(block, root->valueStart + 20, f.productLS);
        v.fixed_ = f;
    }
    ForEachChild(block, *root, [&](const VerNode& info) {
        if (!EqualNoCase(info.key, "StringFileInfo")) return;
        ForEachChild(block, info, [&](const VerNode& table) {
            Table t;
            t.key = table.key;
            ForEachChild(block, table, [&](const VerNode& s) {
                t.values.emplace_back(s.key,
                                      text::Utf16ToUtf8(block.subspan(s.valueStart, s.valueBytes & ~size_t(1)), false));
            });
            v.tables_.push_back(std::move(t));
        });
    });
    return v;
}

std::optional<std::string> VersionResource::String(std::string_view block, std::string_view name) const {
    for (const Table& t : tables_) {
        if (!EqualNoCase(t.key, block)) continue;
        for (const auto& [k, val] : t.values)
            if (EqualNoCase(k, name)) return val;
    }
    return std::nullopt;
}

std::vector<std::string> VersionResource::Blocks() const {
    std::vector<std::string> out;
    for (const Table& t : tables_) out.push_back(t.key);
    return out;
}

}  // namespace plat::pe
