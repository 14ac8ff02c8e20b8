// The file objects the RTF document reads and writes through. CProgressFile passes bytes to and
// from the disk and reports the percentage done; CImportFile converts an older word-processor
// file into text when it is opened for reading and then hands out that text as if it were the
// file's content. Percentages reach the frame through a status callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/fs/UniqueFd.h"

namespace orv::doc {

// An operation the file object does not offer.
class NotSupportedError : public std::logic_error {
public:
    NotSupportedError() : std::logic_error("operation not supported") {}
};

// A write that failed (the text says why).
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receives the status-bar texts; an empty text asks for the frame's idle message.
using StatusCallback = std::function<void(const std::string&)>;

enum class FileMode { Read, Write };
enum class SeekFrom { Begin, Current, End };

class CProgressFile {
public:
    explicit CProgressFile(StatusCallback status = {});
    virtual ~CProgressFile();
    CProgressFile(const CProgressFile&) = delete;
    CProgressFile& operator=(const CProgressFile&) = delete;

    // Opens the file; Write creates or truncates it (mode 0666 less the umask).
    virtual bool Open(const std::filesystem::path& path, FileMode mode);
    // Reads up to `count` bytes; shows the percentage of the total length read so far.
    virtual size_t Read(void* buffer, size_t count);
    // Writes all bytes (FileWriteError when it cannot) and shows the saving text.
    virtual void Write(const void* buffer, size_t count);
    virtual uint64_t GetLength() const;
    virtual uint64_t GetPosition() const;
    virtual uint64_t Seek(int64_t offset, SeekFrom from);
    virtual void Close();

    // The length the percentages are taken of (0: none shown while reading).
    void SetTotalLength(uint64_t total) { total_ = total; }
    // Shows "n% complete" (the formatting text at 100); nothing when unchanged or no callback.
    void SetPercent(int percent);

protected:
    void ShowStatusText(const std::string& text);
    plat::UniqueFd fd_;
    uint64_t total_ = 0;

private:
    StatusCallback status_;
    int lastPercent_ = -1;
    std::string complete_, formatting_, saving_;
};

class CImportFile : public CProgressFile {
public:
    explicit CImportFile(StatusCallback status = {});
    ~CImportFile() override;

    // Write: opens the file for the document's own bytes. Read: converts the whole document at
    // once; false when it cannot be read or is of no known kind. An empty file gives no text.
    bool Open(const std::filesystem::path& path, FileMode mode) override;
    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    uint64_t GetLength() const override { return total_; }
    uint64_t GetPosition() const override { return 0; }
    // Only an offset of 0 from the start or any move from the current position; returns 0 and
    // changes nothing. Anything else throws NotSupportedError.
    uint64_t Seek(int64_t offset, SeekFrom from) override;
    // Nothing to close here: a file opened for writing closes with the object.
    void Close() override {}

    void Duplicate() const { throw NotSupportedError(); }
    void SetLength(uint64_t) { throw NotSupportedError(); }
    void LockRange(uint64_t, uint64_t) { throw NotSupportedError(); }
    void UnlockRange(uint64_t, uint64_t) { throw NotSupportedError(); }
    void Abort() {}
    void Flush() {}

    uint16_t TypeCode() const { return code_; }

private:
    std::string text_;
    size_t next_ = 0;
    uint16_t code_ = 0;
};

// The read callback that streams a file into a text control: reads up to `count` bytes from the
// descriptor; `*read` is the number read (0 at the end or on an error). Always returns 0 (go on).
int EditStreamReadFile(plat::UniqueFd* cookie, uint8_t* buffer, long count, long* read);

}  // namespace orv::doc
