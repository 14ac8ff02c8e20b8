/*
 * Stores a path through the namespace as one flat byte string: items laid end to end, each led by
 * a 16-bit size that counts itself, closed by a zero size. The free functions and FromBytes check
 * bytes from outside; the members then walk bytes_ without bounds checks, relying on that form.
 * Operations that cut or join lists must therefore leave exactly one terminator at the end.
 */
#include "platform/shell/ShellId.h"

#include <cstring>

namespace plat::shell {
namespace {

// Low byte first: 05 01 reads as 261. The caller makes sure that offset + 1 is inside the bytes.
uint16_t ReadCount(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void PutCount(std::vector<uint8_t>& out, size_t count) {
    out.push_back(static_cast<uint8_t>(count & 0xFF));
    out.push_back(static_cast<uint8_t>((count >> 8) & 0xFF));
}

const std::vector<uint8_t> kDesktopBytes{0, 0};

}  // namespace

// Size of the list with its terminator, or 0 when malformed. For 05 00 k a b 00 00 the first size
// moves the offset to 5, where the zero size gives 7. Refusing a size of 1 keeps each step past
// the size field.
size_t ItemIdListSize(std::span<const uint8_t> bytes) {
    size_t offset = 0;
    for (;;) {
        // The length is tested first because bytes.size() - 2 would wrap for shorter input.
        if (bytes.size() < 2 || offset > bytes.size() - 2) return 0;
        const uint16_t cb = ReadCount(bytes, offset);
        if (cb == 0) return offset + 2;
        if (cb < 2 || cb > bytes.size() - offset) return 0;
        offset += cb;
    }
}

// The terminator also gives nullopt, its size being below 2. The returned offset may equal
// bytes.size(), which the next call rejects.
std::optional<size_t> NextItemOffset(std::span<const uint8_t> bytes, size_t offset) {
    if (bytes.size() < 2 || offset > bytes.size() - 2) return std::nullopt;
    const uint16_t cb = ReadCount(bytes, offset);
    if (cb < 2 || cb > bytes.size() - offset) return std::nullopt;
    return offset + cb;
}

ShellId::ShellId() : bytes_(kDesktopBytes) {}

std::optional<ShellId> ShellId::FromBytes(std::span<const uint8_t> bytes) {
    size_t offset = 0;
    for (;;) {
        if (bytes.size() < 2 || offset > bytes.size() - 2) return std::nullopt;
        const uint16_t cb = ReadCount(bytes, offset);
        if (cb == 0) break;
        // At least 3, so that each item has its kind byte: FirstKind reads byte 2 and
        // FirstIdentity subtracts 3 from the size.
        if (cb < 3 || cb > bytes.size() - offset) return std::nullopt;
        offset += cb;
    }
    // Bytes after the terminator are dropped.
    return ShellId(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(offset + 2)));
}

std::optional<ShellId> ShellId::Item(ItemKind kind, std::string_view identity) {
    // The payload is the kind byte plus the identity, hence the 1.
    if (identity.size() + 1 > kMaxItemPayload) return std::nullopt;
    // [count][kind][identity][0 0], written in place: one of these is made for every listed entry.
    const size_t count = identity.size() + 3;
    // The vector starts zeroed, so its last two bytes already form the terminator. Identity "ab"
    // gives a count of 5 in 7 bytes.
    std::vector<uint8_t> out(count + 2);
    out[0] = static_cast<uint8_t>(count & 0xFF);
    out[1] = static_cast<uint8_t>((count >> 8) & 0xFF);
    out[2] = static_cast<uint8_t>(kind);
    if (!identity.empty()) std::memcpy(out.data() + 3, identity.data(), identity.size());
    return ShellId(std::move(out));
}

std::optional<ShellId> ShellId::Child(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    return Item(ItemKind::kFsChild, name);
}

std::vector<size_t> ShellId::ItemOffsets() const {
    std::vector<size_t> offsets;
    size_t offset = 0;
    while (ReadCount(bytes_, offset) != 0) {
        offsets.push_back(offset);
        offset += ReadCount(bytes_, offset);
    }
    return offsets;
}

size_t ShellId::ItemCount() const { return ItemOffsets().size(); }

ShellId ShellId::ItemAt(size_t index) const {
    const auto offsets = ItemOffsets();
    // An index past the end gives the empty id, the same value as the desktop.
    if (index >= offsets.size()) return ShellId();
    const size_t cb = ReadCount(bytes_, offsets[index]);
    std::vector<uint8_t> out(bytes_.begin() + static_cast<ptrdiff_t>(offsets[index]),
                             bytes_.begin() + static_cast<ptrdiff_t>(offsets[index] + cb));
    PutCount(out, 0);
    return ShellId(std::move(out));
}

ShellId ShellId::First() const { return ItemAt(0); }

ShellId ShellId::Last() const {
    const size_t n = ItemCount();
    return n == 0 ? ShellId() : ItemAt(n - 1);
}

std::optional<ShellId> ShellId::Parent() const {
    const auto offsets = ItemOffsets();
    // A single item has no parent here: the result is nullopt, not the desktop id.
    if (offsets.size() < 2) return std::nullopt;
    std::vector<uint8_t> out(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(offsets.back()));
    PutCount(out, 0);
    return ShellId(std::move(out));
}

ShellId ShellId::Concat(const ShellId& tail) const {
    ShellId out = *this;
    out.Append(tail);
    return out;
}

// The tail brings its own terminator, so only the old one goes: two 7-byte lists join into 12
// bytes.
void ShellId::Append(const ShellId& tail) {
    bytes_.erase(bytes_.end() - 2, bytes_.end());  // the terminator
    bytes_.insert(bytes_.end(), tail.bytes_.begin(), tail.bytes_.end());
}

ItemKind ShellId::FirstKind() const {
    // The desktop is only a terminator and has no byte 2 to read.
    if (IsDesktop()) return ItemKind{0};
    return static_cast<ItemKind>(bytes_[2]);
}

// The view points into bytes_, so it must not outlive this id or a change to it.
std::string_view ShellId::FirstIdentity() const {
    if (IsDesktop()) return {};
    const size_t cb = ReadCount(bytes_, 0);
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + 3, cb - 3);
}

}  // namespace plat::shell
