// Texts shown to the user, loaded by number from the compiled string tables.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace res {

struct StringEntry {
    unsigned id;
    const char* text;
};

// One immutable table, sorted by id (made by the build from a resources/*/strings.tsv file).
struct StringTable {
    const StringEntry* entries;
    std::size_t count;

    // The text of id, or nullptr when the table has none.
    const char* Find(unsigned id) const;
};

// Makes a deliverable's own table visible to LoadResourceText, beside the shared table.
// Called once at start-up by each program (and by tests that need those texts).
void RegisterStringTable(const StringTable& table);

}  // namespace res

// The text of a string-table id: the shared table first, then the registered program table.
// An id without a text gives an empty string. Returns a copy, so it is safe from any thread.
std::string LoadResourceText(unsigned id);

// The same text as a view into the immutable table (empty when missing); never dangles.
std::string_view LoadResourceTextView(unsigned id);

const res::StringTable& SharedStringTable();
const res::StringTable& OrvixStringTable();
