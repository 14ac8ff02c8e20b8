/*
 * Reads a dBASE table held in memory and presents it as numbered lines of text: a head with the
 * table's data and fields, then the records. Open checks the header and descriptors once and lists
 * the deleted records; the other methods rely on those checks when they compute offsets. Line
 * finds the record for a line number by a binary search over RecordFirstLine, so no table of lines
 * is built. The table only views the bytes, so they must outlive it.
 */
#include "preview/DbaseTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/LocaleDates.h"
#include "common/ResourceText.h"
#include "platform/text/Utf16Text.h"

namespace orv::preview {

namespace {

// Caps the descriptor loop, which could otherwise run for tens of thousands of one-byte fields.
constexpr size_t kMaxFields = 255;

// Cuts the result at 511 bytes. The formats are loaded at run time, so the compiler cannot check
// them: a changed text must keep the same placeholders in the same order.
std::string Printf(const char* format, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// A text of the table, loaded by id, with a fixed fallback for tests without the string table.
std::string TextOf(unsigned id, const char* fallback) {
    std::string t = LoadResourceText(id);
    return t.empty() ? fallback : t;
}

}  // namespace

std::optional<DbaseTable> DbaseTable::Open(std::span<const uint8_t> b) {
    if (b.size() < 32) return std::nullopt;
    DbaseTable t;
    t.bytes_ = b;
    t.version_ = b[0];
    if (t.version_ != 0x03 && t.version_ != 0x83 && t.version_ != 0xF5 && t.version_ != 0x8B) return std::nullopt;
    t.year_ = b[1];
    t.month_ = b[2];
    t.day_ = b[3];
    t.declared_ = uint32_t(b[4]) | (uint32_t(b[5]) << 8) | (uint32_t(b[6]) << 16) | (uint32_t(b[7]) << 24);
    t.headerLength_ = uint16_t(b[8] | (b[9] << 8));
    t.recordLength_ = uint16_t(b[10] | (b[11] << 8));
    // A record needs its delete flag and at least one byte of data.
    if (t.recordLength_ < 2) return std::nullopt;

    // Descriptors until the field lengths fill the record (the first byte is the delete flag).
    uint32_t remaining = t.recordLength_ - 1u;
    size_t pos = 32;
    while (remaining > 0) {
        if (t.fields_.size() >= kMaxFields || pos + 32 > b.size()) return std::nullopt;
        DbfField f;
        std::copy(b.begin() + pos, b.begin() + pos + 11, f.rawName.begin());
        // The name ends at its first NUL, while rawName keeps all 11 bytes for the record lines.
        f.name.assign(f.rawName.data(), strnlen(f.rawName.data(), 11));
        f.type = char(b[pos + 11]);
        f.length = b[pos + 16];
        f.decimals = b[pos + 17];
        // A zero length would bring the loop no nearer to its end, and one that is too large would
        // wrap the unsigned remainder.
        if (f.length == 0 || f.length > remaining) return std::nullopt;
        remaining -= f.length;
        t.fields_.push_back(std::move(f));
        pos += 32;
    }
    if (pos >= b.size() || b[pos] != 0x0D) return std::nullopt;
    // The header must reach past the 0x0D mark, or the records would overlap the descriptors.
    if (t.headerLength_ < pos + 1) return std::nullopt;

    // Counts only whole records that are really there. With 1000 bytes, a header of 97 and records
    // of 50, room is 903 / 50 = 18, even if the header declares 100.
    const uint64_t room = b.size() > t.headerLength_ ? (b.size() - t.headerLength_) / t.recordLength_ : 0;
    t.count_ = std::min<uint64_t>(t.declared_, room);
    // Going upwards leaves deleted_ sorted, which the binary search in DeletedBefore needs. Any
    // flag other than a space counts as deleted.
    for (uint64_t r = 0; r < t.count_; ++r)
        if (b[t.headerLength_ + r * t.recordLength_] != ' ') t.deleted_.push_back(r);
    return t;
}

bool DbaseTable::IsDeleted(uint64_t record) const {
    return record < count_ && bytes_[headerLength_ + record * recordLength_] != ' ';
}

std::span<const uint8_t> DbaseTable::Value(uint64_t record, size_t field) const {
    if (record >= count_ || field >= fields_.size()) return {};
    // Starts at 1 to step over the delete flag: with field lengths 10 and 5, the second field
    // begins at offset 11.
    size_t off = 1;
    for (size_t i = 0; i < field; ++i) off += fields_[i].length;
    return bytes_.subspan(headerLength_ + record * recordLength_ + off, fields_[field].length);
}

std::string DbaseTable::ValueText(uint64_t record, size_t field) const {
    std::span<const uint8_t> v = Value(record, field);
    // The file's encoding is not looked up: bytes that are not valid UTF-8 are taken as code page
    // 1252. Padding spaces stay in the text.
    if (plat::text::IsValidUtf8(v)) return std::string(v.begin(), v.end());
    return plat::text::Cp1252ToUtf8(v);
}

std::string DbaseTable::FormatDate(const DateLocale& locale) const {
    const int year = 1900 + year_;
    // An out-of-range month or day must not reach the locale; it is shown as plain numbers
    // instead, such as 2024-00-05 for the bytes 124, 0, 5.
    if (month_ >= 1 && month_ <= 12 && day_ >= 1 && day_ <= 31) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month_ - 1;
        tm.tm_mday = day_;
        std::string s = locale.Format(locale.ShortDateFormat(), tm);
        if (!s.empty()) return s;
    }
    return Printf("%d-%02d-%02d", year, int(month_), int(day_));
}

// The position in the sorted list equals the number of deleted records below this one; the record
// itself is not counted.
uint64_t DbaseTable::DeletedBefore(uint64_t record) const {
    return uint64_t(std::lower_bound(deleted_.begin(), deleted_.end(), record) - deleted_.begin());
}

// Lines of the head: 3 header lines, the field heading, one per field.
uint64_t DbaseTable::RecordFirstLine(uint64_t record) const {
    // A live record takes a heading and one line per field, a deleted one just its heading. With 3
    // fields and record 1 deleted, record 3 starts at 3 * 4 - 1 * 3 = 9. Passing count_ gives the
    // total for all records.
    const uint64_t perRecord = 1 + fields_.size();
    return record * perRecord - DeletedBefore(record) * fields_.size();
}

uint64_t DbaseTable::LineCount() const { return 4 + fields_.size() + RecordFirstLine(count_); }

std::string DbaseTable::Line(uint64_t index, const DateLocale& locale) const {
    switch (index) {
    case 0: return Printf(TextOf(615, "Number of data records:\t%lu").c_str(), static_cast<unsigned long>(declared_));
    case 1: return Printf(TextOf(616, "Length of one record:\t%d").c_str(), int(recordLength_));
    case 2: return Printf(TextOf(617, "Date of last update:\t%s").c_str(), FormatDate(locale).c_str());
    case 3: return TextOf(618, "#\tField Name\tType\tWidth\tDec");
    default: break;
    }
    const uint64_t head = 4 + fields_.size();
    if (index < head) {
        const size_t i = size_t(index - 4);
        const DbfField& f = fields_[i];
        // A NUL type would end the C string early and lose the columns behind it, so a space
        // stands in.
        return Printf(TextOf(619, "%d\t%-10s\t%c\t%d\t%d").c_str(), int(i + 1), f.name.c_str(), f.type ? f.type : ' ',
                      int(f.length), int(f.decimals));
    }
    const uint64_t line = index - head;
    // Also covers a table without records, so the search below starts with at least one.
    if (line >= RecordFirstLine(count_)) return {};
    // The record whose first line is the last one at or before `line`.
    uint64_t lo = 0, hi = count_;  // RecordFirstLine(lo) <= line < RecordFirstLine(hi)
    while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (RecordFirstLine(mid) <= line)
            lo = mid;
        else
            hi = mid;
    }
    const uint64_t sub = line - RecordFirstLine(lo);
    // A deleted record always ends here, because the next record starts one line later.
    if (sub == 0) return Printf(TextOf(621, "Data Record %lu:").c_str(), static_cast<unsigned long>(lo + 1));
    const size_t field = size_t(sub - 1);
    std::string name(fields_[field].rawName.data(), 11);
    // NULs become spaces, so the name keeps its 11 bytes and the values line up.
    std::replace(name.begin(), name.end(), '\0', ' ');
    return "\t" + name + " " + ValueText(lo, field);
}

int DbaseTable::WidestLine() const {
    // An estimate from the field lengths alone, never below 40; no line is built or measured.
    int widest = 40;
    for (const DbfField& f : fields_) widest = std::max(widest, f.length + 14);
    return widest;
}

}  // namespace orv::preview
