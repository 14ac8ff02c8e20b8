/*
 * Looks up texts by id in constant tables, the shared one before the program's own. The registered
 * table is kept as a pointer, so it must outlive the lookups, and a later registration replaces
 * the earlier one.
 */
#include "common/ResourceText.h"

#include <algorithm>
#include <atomic>

namespace res {
namespace {
std::atomic<const StringTable*> g_programTable{nullptr};
}

const char* StringTable::Find(unsigned id) const {
    const StringEntry* end = entries + count;
    // The binary search stops at the first id not below the wanted one, hence the equality test.
    const StringEntry* it =
        std::lower_bound(entries, end, id, [](const StringEntry& e, unsigned v) { return e.id < v; });
    return (it != end && it->id == id) ? it->text : nullptr;
}

void RegisterStringTable(const StringTable& table) { g_programTable.store(&table); }

}  // namespace res

std::string_view LoadResourceTextView(unsigned id) {
    if (const char* t = SharedStringTable().Find(id)) return t;
    if (const res::StringTable* p = res::g_programTable.load())
        if (const char* t = p->Find(id)) return t;
    return {};
}

std::string LoadResourceText(unsigned id) { return std::string(LoadResourceTextView(id)); }
