// Printing one file by its type: a drawing through the printer its viewer registered, a page of
// HTML through the registered HTML printer when the option asks for it, anything that can be
// made into a picture as a picture, word-processor documents as their text, any other text as
// text, and a binary file refused (string 33450, naming it). A file gone before its turn, or
// one that cannot be opened, is said by name too (string 33550).
//
// The printers themselves sit behind PrintBackends, so the choice is one function of the type
// code, the option and what each backend answers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace orv::output {

inline constexpr unsigned kTextErrorOpeningFile = 33550;  // "Error opening file: %s"

// What a backend did with the file.
enum class BackendResult {
    Printed,   // done (or the user cancelled the job)
    Declined,  // not this backend's kind of file, or nothing to print: the next way is tried
    Failed,    // an error the backend has reported; the file is done
};

class PrintBackends {
public:
    virtual ~PrintBackends() = default;
    // Codes 20, 21 (metafiles), 23 (CGM), 24 (WPG) through their viewer's printer.
    virtual BackendResult PrintDrawing(uint16_t code, const std::filesystem::path& path) = 0;
    // Codes 302, 557, 566 with the HTML-printing option.
    virtual BackendResult PrintHtml(const std::filesystem::path& path) = 0;
    // Code 306 through the rich-text engine.
    virtual BackendResult PrintRichText(const std::filesystem::path& path) = 0;
    // The file as a picture: Declined when it cannot be made into one.
    virtual BackendResult PrintPicture(uint16_t code, const std::filesystem::path& path) = 0;
    // A document's text in a temporary file (empty when it has none to give).
    virtual std::filesystem::path ConvertDocument(const std::filesystem::path& path) = 0;
    // Text, with the name of `displayPath` in the header.
    virtual BackendResult PrintText(const std::filesystem::path& path, const std::filesystem::path& displayPath) = 0;
    // True when the file is to be refused as binary.
    virtual bool IsBinary(const std::filesystem::path& path) = 0;
    // A message of the string table, with a detail (a path) where it takes one.
    virtual void Report(unsigned stringId, const std::string& detail) = 0;
};

// What PrintFileByTypeCode did, for its callers and tests.
enum class PrintOutcome { Drawing, Html, RichText, Picture, DocumentText, Text, RefusedBinary, Missing, Failed };

PrintOutcome PrintFileByTypeCode(uint16_t code, const std::filesystem::path& path, bool useHtmlPrinter,
                                 PrintBackends& backends);

// For printing, text is valid UTF-8 without NUL in the first 512 bytes (it may end inside a
// character), or what IsBinaryFile calls text. Anything that is no regular file is binary and
// is never opened (a FIFO cannot block the job).
bool IsBinaryForPrinting(const std::filesystem::path& path);

}  // namespace orv::output
