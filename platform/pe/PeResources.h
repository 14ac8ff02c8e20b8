// Resources of Windows program files (PE32 and PE32+), read from the file's bytes: the stand-in
// for enumerating, finding, sizing and loading a module's resources, and for the version calls
// over its VS_VERSIONINFO block.
//
// What makes the format tricky: every offset is untrusted. The resource directory is reached
// through an RVA that must be mapped through the section table; directory entries point at
// subdirectories and names by offsets relative to the directory's start, and a crafted file can
// point them anywhere, at each other (loops) or past the end. This reader walks exactly three
// levels (type, name, language), checks every offset against the bytes it has, follows each
// subdirectory once (entries that point at one shared subdirectory do not multiply it), caps the
// entries it looks at, and reads names no longer, taken together, than the file: no input makes
// it loop, read outside the span or hold more than a small multiple of the file.
// Tests: tests/platform/PeResourcesTest.cpp (PEs linked by mingw-w64 at test time, damaged
// copies of them).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plat::pe {

// A resource type, name or language: a number, or a name (UTF-8 here, UTF-16 in the file).
struct ResId {
    bool isName = false;
    uint16_t id = 0;
    std::string name;

    static ResId Number(uint16_t n) { return {false, n, {}}; }
    static ResId Named(std::string s) { return {true, 0, std::move(s)}; }
    // Names compare without regard to ASCII case, as the system's resource lookup does.
    bool Matches(const ResId& other) const;
    bool operator==(const ResId& o) const { return isName == o.isName && id == o.id && name == o.name; }
};

inline constexpr uint16_t kRtCursor = 1;
inline constexpr uint16_t kRtIcon = 3;
inline constexpr uint16_t kRtVersion = 16;
inline constexpr uint16_t kRtGroupCursor = 12;
inline constexpr uint16_t kRtGroupIcon = 14;

// One resource: its type and name are indexes into the file's table of ids (PeResources::Id),
// so a name that a thousand entries share is held once.
struct ResourceEntry {
    uint32_t type = 0, name = 0;
    uint16_t language = 0;
    std::span<const uint8_t> data;
};

class PeResources {
public:
    // Reads the headers and the resource tree of a PE image held in `file` (the whole file; the
    // span must outlive this object). nullopt for anything that is not a PE32/PE32+ file; a PE
    // without resources parses with an empty list.
    static std::optional<PeResources> Parse(std::span<const uint8_t> file);

    bool Is64() const { return is64_; }
    // Every resource whose data lies inside the file, in directory order.
    const std::vector<ResourceEntry>& Entries() const { return entries_; }
    // A type or name of an entry.
    const ResId& Id(uint32_t index) const { return ids_[index]; }
    // The names of a type's resources (one each, whatever the languages), in directory order.
    std::vector<ResId> Names(const ResId& type) const;
    // A resource's data: the given language when present, else the first language stored.
    std::optional<std::span<const uint8_t>> Find(const ResId& type, const ResId& name,
                                                 std::optional<uint16_t> language = std::nullopt) const;

    // The size of the file the resources were read from: no resource, nor any set of them taken
    // together, holds more bytes than it.
    size_t FileSize() const { return fileSize_; }

private:
    // The class of an id for lookups: a number is itself, a name 0x10000 + the index of its
    // lower-case form in foldedNames_; nullopt for a name no entry has.
    std::optional<uint32_t> ClassOf(const ResId& id) const;

    bool is64_ = false;
    size_t fileSize_ = 0;
    std::vector<ResourceEntry> entries_;
    // Each type and name read, once for the place of the file it was read from.
    std::vector<ResId> ids_;
    // The class of each id of ids_.
    std::vector<uint32_t> idClass_;
    // The names' lower-case forms, sorted, each once.
    std::vector<std::string> foldedNames_;
    // (classes of type and name as type << 32 | name, entry), sorted: directory order within a key.
    std::vector<std::pair<uint64_t, uint32_t>> byTypeAndName_;
};

// Picks the icon (or cursor) of a group directory (RT_GROUP_ICON / RT_GROUP_CURSOR data: a 6-byte
// header, then 14-byte entries) for a wanted size. The rule: an entry of exactly the wanted size
// wins; else the smallest entry larger than it; else the largest entry. Among entries of the
// chosen size the deepest colour (planes x bit count, 32 at most counted) wins, the first of
// equals. 0 for an empty or damaged directory. A width byte 0 means 256.
uint16_t LookupIconIdFromDirectory(std::span<const uint8_t> group, int wantedSize = 32);

// The fixed part of a version resource.
struct FixedVersion {
    uint32_t fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
};

// A parsed VS_VERSIONINFO block. Nodes nest: each has a key, a value and children, and every
// length is checked against its parent's, so a node claiming more than its parent holds ends
// the walk of that parent.
class VersionResource {
public:
    static std::optional<VersionResource> Parse(std::span<const uint8_t> block);

    const std::optional<FixedVersion>& Fixed() const { return fixed_; }
    // A string of StringFileInfo\<block>\<name>; block ("040904b0") and name compare without case.
    std::optional<std::string> String(std::string_view block, std::string_view name) const;
    // The string blocks present ("040904b0", as stored).
    std::vector<std::string> Blocks() const;

private:
    struct Table {
        std::string key;
        std::vector<std::pair<std::string, std::string>> values;
    };
    std::optional<FixedVersion> fixed_;
    std::vector<Table> tables_;
};

}  // namespace plat::pe
