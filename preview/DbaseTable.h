// dBASE tables (.dbf) for the preview's table list: the header facts, the field definitions, and
// each record's values as lines of a virtual list, built from the record when the list asks for
// the line, so a table of millions of records opens at once.
//
// Untrusted: the record length is an unsigned 16-bit value that the field lengths must add up to
// (the flag byte included); the descriptors end with 0x0D; the record count may claim more
// records than the file holds, and only those inside the file are listed.
// Tests: tests/preview/DbaseTableTest.cpp (tables written by shapelib's dbfcreate/dbfadd).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv {
class DateLocale;
}

namespace orv::preview {

struct DbfField {
    std::string name;  // as stored, NUL padding removed
    std::array<char, 11> rawName{};
    char type = 0;
    uint8_t length = 0;
    uint8_t decimals = 0;
};

class DbaseTable {
public:
    // Reads the header and the descriptors of a table held in `bytes` (which must outlive the
    // table). nullopt for another version byte, fields that do not add up to the record length,
    // more than 255 descriptors, a field of length 0, or no 0x0D after the descriptors.
    static std::optional<DbaseTable> Open(std::span<const uint8_t> bytes);

    uint8_t Version() const { return version_; }
    uint32_t DeclaredRecords() const { return declared_; }
    uint16_t RecordLength() const { return recordLength_; }
    // The records inside the file.
    uint64_t RecordCount() const { return count_; }
    const std::vector<DbfField>& Fields() const { return fields_; }
    bool IsDeleted(uint64_t record) const;
    // The stored bytes of a field of a record.
    std::span<const uint8_t> Value(uint64_t record, size_t field) const;
    // A field's value as text: UTF-8 when the bytes are UTF-8, else read as code page 1252.
    std::string ValueText(uint64_t record, size_t field) const;

    // The list: three header lines, the field heading and one line per field, then per record a
    // heading line and (unless deleted) one line per field.
    uint64_t LineCount() const;
    std::string Line(uint64_t index, const DateLocale& locale) const;
    // The last-update date in the locale's short form (the stored numbers when they are no date).
    std::string FormatDate(const DateLocale& locale) const;
    // Characters of the widest line, for the horizontal extent.
    int WidestLine() const;

private:
    // First line of a record, and the record holding a line (index past the table's head).
    uint64_t RecordFirstLine(uint64_t record) const;
    uint64_t DeletedBefore(uint64_t record) const;

    std::span<const uint8_t> bytes_;
    uint8_t version_ = 0;
    uint8_t year_ = 0, month_ = 0, day_ = 0;
    uint32_t declared_ = 0;
    uint16_t headerLength_ = 0;
    uint16_t recordLength_ = 0;
    uint64_t count_ = 0;
    std::vector<DbfField> fields_;
    std::vector<uint64_t> deleted_;  // sorted record indexes
};

}  // namespace orv::preview
