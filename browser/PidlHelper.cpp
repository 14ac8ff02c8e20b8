/*
 * Puts null checks in front of ShellId's own operations and returns new values; GetNextItem alone
 * takes raw bytes and simply forwards them to the platform's walker.
 */
#include "browser/PidlHelper.h"

namespace orv {

size_t PidlHelper::GetSize(const ShellId* list) { return list ? list->Size() : 0; }

std::optional<size_t> PidlHelper::GetNextItem(std::span<const uint8_t> bytes, size_t offset) {
    return plat::shell::NextItemOffset(bytes, offset);
}

std::optional<ShellId> PidlHelper::GetLastItem(const ShellId* list) {
    // The desktop's empty list has no item to hand out, so Last() is not asked.
    if (!list || list->IsDesktop()) return std::nullopt;
    return list->Last();
}

std::optional<ShellId> PidlHelper::Copy(const ShellId* list) {
    if (!list) return std::nullopt;
    return *list;
}

std::optional<ShellId> PidlHelper::Concat(const ShellId* a, const ShellId* b) {
    if (!a && !b) return std::nullopt;
    if (!a) return *b;
    if (!b) return *a;
    return a->Concat(*b);
}

std::optional<ShellId> PidlHelper::CopyParent(const ShellId* list) {
    if (!list) return std::nullopt;
    return list->Parent();
}

}  // namespace orv
