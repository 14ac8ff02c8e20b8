#pragma once
// Byte-level operations on item-ID lists for the browser panes. Lists are ShellId values (their
// memory is owned by the value), so the allocator half of the classic helper is gone; a null
// argument is a null pointer and a null result an empty optional.
#include <cstddef>
#include <optional>
#include <span>

#include "platform/shell/ShellId.h"

namespace orv {

using plat::shell::ShellId;

class PidlHelper {
public:
    // Bytes with the 2-byte terminator; 0 for null (2 for the desktop's empty list).
    static size_t GetSize(const ShellId* list);
    // The offset of the item after the one at `offset` in a raw buffer; nullopt at the
    // terminator, for an empty buffer or for an item that does not fit.
    static std::optional<size_t> GetNextItem(std::span<const uint8_t> bytes, size_t offset);
    // The last item as a one-item list; nullopt for null or the empty list.
    static std::optional<ShellId> GetLastItem(const ShellId* list);
    static std::optional<ShellId> Copy(const ShellId* list);
    // Both null: nullopt; one null: a copy of the other; else a followed by b.
    static std::optional<ShellId> Concat(const ShellId* a, const ShellId* b);
    // The list without its last item; nullopt for null, the empty list and one-item lists.
    static std::optional<ShellId> CopyParent(const ShellId* list);
};

}  // namespace orv
