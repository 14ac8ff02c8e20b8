// The local side of a file transfer: where a download is written and how it takes its name, and
// the text conversion of an ASCII upload.
//
// A download never writes under its final name: it is written to the name with ".orvidex"
// appended and renamed over the target only once the whole file has arrived and was checked, so
// a download that fails leaves the target as it was. A partial file that a later attempt can
// resume stays under the temporary name; one that cannot is removed. All sizes and offsets are
// 64-bit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/fs/UniqueFd.h"

namespace orv::ftp {

inline constexpr const char* kTempExtension = ".orvidex";

// The local path for a name a server gave, below `folder`; nullopt with the reason in *why when
// the name is no single safe step (empty, "/", "..", NUL, absolute, a line break).
std::optional<std::filesystem::path> LocalTargetFor(const std::filesystem::path& folder, const std::string& name,
                                                    std::string* why = nullptr);

// What a repeated download attempt finds in its partial file.
enum class PartialState { None, Resume, Complete, Restart };
// `partialSize`: size of the partial file (nullopt when there is none); `remoteSize`: the
// server's size (0 when unknown).
PartialState ClassifyPartial(std::optional<uint64_t> partialSize, uint64_t remoteSize);

// One download's local file.
class DownloadTarget {
public:
    // Opens the file to write for `finalPath`: the bytes go to its temporary name (WritePath).
    // `offset` > 0 appends at that offset to the existing file there (a resume). False with the
    // reason in *why; nothing is changed then.
    bool Open(const std::filesystem::path& finalPath, uint64_t offset, std::string* why);
    // Opens exactly `writePath` (a partial file kept from an earlier attempt) at `offset`.
    bool OpenPartial(const std::filesystem::path& finalPath, const std::filesystem::path& writePath, uint64_t offset,
                     std::string* why);
    bool IsOpen() const { return fd_.valid(); }
    bool Write(const char* data, size_t length, std::string* why);
    // The whole file has arrived: close it, set its times (`modified` seconds since 1970, 0 for
    // none) and give it the final name. False with the reason (the partial file then stays).
    bool Commit(int64_t modified, std::string* why);
    // The transfer failed or was cancelled: close the file and leave it where it is.
    void Abandon();
    // Closes the file and removes it when it was written under a name of its own (never the
    // final name itself).
    void Discard();
    const std::filesystem::path& WritePath() const { return writePath_; }
    const std::filesystem::path& FinalPath() const { return finalPath_; }
    uint64_t Written() const { return written_; }

private:
    bool OpenAt(const std::filesystem::path& path, uint64_t offset, std::string* why);

    plat::UniqueFd fd_;
    std::filesystem::path finalPath_, writePath_;
    uint64_t written_ = 0;
};

// LF to CR LF for an ASCII upload, as a stream: a CR at the end of one chunk is carried into
// the next, so a CR LF split across chunks stays one line end. Existing CR LF pairs are kept.
class AsciiUploadConverter {
public:
    // Appends the converted form of `length` bytes to `out`.
    void Convert(const char* data, size_t length, std::string& out);

private:
    bool lastWasCr_ = false;
};

// The local file of an upload, read in blocks as the data connection takes them. Never written.
class UploadSource {
public:
    static constexpr size_t kBlockSize = 256 * 1024;

    // Opens a regular file for reading from `offset` (a resume); `ascii` converts LF to CR LF
    // as the blocks are read (an ASCII transfer never resumes: the offset is then 0). False
    // with the reason in *why: missing, no regular file (a FIFO never blocks), unreadable.
    bool Open(const std::filesystem::path& path, uint64_t offset, bool ascii, std::string* why);
    bool IsOpen() const { return fd_.valid(); }
    // The local file's size in bytes (whole file, before any conversion).
    uint64_t FileSize() const { return fileSize_; }
    // The bytes still to be handed over: a pointer to the next unsent bytes and their count;
    // 0 bytes at the end of the file. False with the reason when reading failed.
    bool Peek(const char** data, size_t* length, std::string* why);
    // `length` bytes of the last Peek were taken by the connection.
    void Consume(size_t length);
    // Bytes handed over (converted bytes for ASCII).
    uint64_t Sent() const { return sent_; }
    // Bytes of the file read so far, counted from its beginning (the resume offset included).
    uint64_t FilePosition() const { return position_; }
    void Close() { fd_.reset(); }

private:
    plat::UniqueFd fd_;
    bool ascii_ = false;
    bool eof_ = false;
    uint64_t fileSize_ = 0, position_ = 0, sent_ = 0;
    std::string buffer_, raw_;
    size_t bufferPos_ = 0;
    AsciiUploadConverter converter_;
};

}  // namespace orv::ftp
