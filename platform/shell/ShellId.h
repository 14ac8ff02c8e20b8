#pragma once
// ShellId: an item-ID list, the identity of a namespace item, kept in the classic byte layout.
//
// Layout: a run of items, each [u16 little-endian byte count including the count itself][payload],
// ended by a u16 zero. The empty list (the terminator alone, 2 bytes) names the desktop root.
// An absolute id names an item from the desktop; a relative id names the child of one folder.
//
// Payload of every item made here: one kind byte, then the identity bytes of that kind:
//   kFsChild      the raw name bytes of a file-system entry (Linux names are bytes: they may hold
//                 "\", "|", newlines or invalid UTF-8; never NUL or "/")
//   kHome, kComputer, kTrash   the special roots (no identity bytes)
//   kMount        a mount point path (a child of Computer)
//   kTrashItem    the path of an entry in a trash "files" folder
//   kUri          a URI served through GIO
// Size, times and mode are not part of the identity; they live in the row records.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::shell {

enum class ItemKind : uint8_t {
    kFsChild = 1,
    kHome = 0x10,
    kComputer = 0x11,
    kTrash = 0x12,
    kMount = 0x13,
    kTrashItem = 0x14,
    kUri = 0x15,
};

// The largest payload one item can carry (the count is 16 bits and includes itself).
inline constexpr size_t kMaxItemPayload = 0xFFFF - 2;

class ShellId {
public:
    // The desktop: the empty list.
    ShellId();

    // A well-formed list from outside bytes (a drag payload, a stored profile value): checks every
    // count against the remaining bytes; items shorter than 3 bytes (no kind byte) are refused.
    // Bytes after the terminator are ignored.
    static std::optional<ShellId> FromBytes(std::span<const uint8_t> bytes);

    // A one-item list of the given kind and identity bytes; nullopt when the identity is too long.
    static std::optional<ShellId> Item(ItemKind kind, std::string_view identity);
    // A one-item file-system child (name bytes); nullopt for an empty name or one with "/" or NUL.
    static std::optional<ShellId> Child(std::string_view name);

    // The whole list, terminator included (GetPidlSize bytes).
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Total bytes including the 2-byte terminator.
    size_t Size() const { return bytes_.size(); }
    bool IsDesktop() const { return bytes_.size() == 2; }
    size_t ItemCount() const;

    // Byte offset of each item's count, in order.
    std::vector<size_t> ItemOffsets() const;

    // The first, the last and item i as one-item lists (the desktop for an empty list / bad index).
    ShellId First() const;
    ShellId Last() const;
    ShellId ItemAt(size_t index) const;
    // The list without its last item; nullopt for a list of one item or none.
    std::optional<ShellId> Parent() const;
    // This list followed by another (relative) list.
    ShellId Concat(const ShellId& tail) const;
    // Appends a relative list in place.
    void Append(const ShellId& tail);

    // The kind and identity bytes of the first item (kind 0 and empty for the desktop).
    ItemKind FirstKind() const;
    std::string_view FirstIdentity() const;
    ItemKind LastKind() const { return Last().FirstKind(); }
    std::string LastIdentity() const { return std::string(Last().FirstIdentity()); }

    friend bool operator==(const ShellId& a, const ShellId& b) { return a.bytes_ == b.bytes_; }
    friend bool operator!=(const ShellId& a, const ShellId& b) { return !(a == b); }
    friend bool operator<(const ShellId& a, const ShellId& b) { return a.bytes_ < b.bytes_; }

private:
    explicit ShellId(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::vector<uint8_t> bytes_;  // always well formed, terminator included
};

// Raw helpers over item-ID list bytes, for callers that hold a bare buffer (a private clipboard
// format). `bytes` is the available buffer; every count is checked against it.
// Total size with terminator; 0 when the buffer is empty or not a complete list.
size_t ItemIdListSize(std::span<const uint8_t> bytes);
// Offset of the item that follows the item at `offset`, or nullopt when that item is the
// terminator or does not fit.
std::optional<size_t> NextItemOffset(std::span<const uint8_t> bytes, size_t offset);

}  // namespace plat::shell
