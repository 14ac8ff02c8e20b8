// The texts of a print job: the document name the spooler shows, the page header's three texts
// and the header date.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace orv {
class DateLocale;
}

namespace orv::output {

// What a job prints: the stand-in name of a temporary file differs for each.
enum class JobKind { Picture, FormattedText, SimpleText };

// True for a temporary file: its path holds ".TMP" (upper case only), or it lies in the
// program's private temporary folder.
bool IsTemporaryPrintPath(const std::filesystem::path& path, const std::filesystem::path& tempFolder);

// "Printing: " and the file name; a temporary file is named "Graphics" (the whole name, for
// pictures), "Text" (the formatted printer) or "Printing: Draft" (the simple printer).
std::string PrintDocumentName(const std::filesystem::path& path, JobKind kind, const std::filesystem::path& tempFolder);

// The file name the header shows: the name part of the path (bytes that are not UTF-8 shown as
// U+FFFD).
std::string HeaderFileName(const std::filesystem::path& displayPath);

// The header's texts: "Date: <short date>", "File name: <name>", "Page: <n>".
struct HeaderTexts {
    std::string date, fileName, page;
};
HeaderTexts MakeHeaderTexts(const std::string& dateText, const std::filesystem::path& displayPath, int page);

// Today's (or `when`'s) date in the locale's short form: what `date +%x` prints.
std::string LocalizedDateText(const DateLocale& locale, std::time_t when);

// "Page: %d" or "Sheet: %d", and "on <destination> on <device>".
std::string PageProgressText(int number, bool sheets);
std::string PrinterOnText(const std::string& destination, const std::string& device);

}  // namespace orv::output
