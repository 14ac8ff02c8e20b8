// The gzip family (RFC 1952 members, and the older compress, pack and LZH files): one
// compressed file shown as an archive of one entry, extracted by decompressing it whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "archives/ArchiveEntry.h"
#include "archives/ExtractLimits.h"
#include "archives/formats/Inflate.h"
#include "archives/formats/InputBuffer.h"

namespace orv::archives {

enum GzipMethod : int { kGzipCompress = 1, kGzipPack = 2, kGzipLzh = 3, kGzipDeflate = 8 };

struct GzipHeader {
    int method = 0;
    uint8_t flags = 0;
    uint32_t mtime = 0;
    std::string name;            // FNAME as stored
    bool isGzip = false;         // 1F 8B / 1F 9E rather than an older magic
    uint64_t bgzfBlockSize = 0;  // BSIZE + 1 of a BGZF block (FEXTRA subfield "BC"), else 0
};

// Reads a header after which `in` stands at the compressed data. False for an unknown magic,
// a rejected flag (encrypted, reserved bits) or a truncated header.
bool ReadGzipHeader(InputBuffer& in, GzipHeader& header);

// Decodes a whole gzip-family stream: every member of a multi-member file, each checked
// against its CRC-32 and ISIZE. Bytes after the last member that do not start another are
// ignored, as gzip ignores them; *trailing then says how many. Returns "" on success, else the
// reason.
std::string DecodeGzipStream(InputBuffer& in, InflateOutput& out, Inflater& inflater, GzipHeader* firstHeader = nullptr,
                             uint64_t* trailing = nullptr);

// The archive path cut at its last '.', from after its last '/'.
std::string GzipBareName(const std::filesystem::path& archive);

// One reader context: the state that the decoders share during a run. Not shared between
// threads; make one per call or per worker.
class GzipReader {
public:
    explicit GzipReader(const ExtractLimits& limits = {}) : limits_(limits) {}

    // Fills the one entry of a gzip-family file. False when the header cannot be read. Files
    // up to kMeasuredSizeLimit are decoded to learn their real size (and whether bytes
    // follow the last member); a larger gzip file's stated size is used when it is possible
    // for its compressed size, else, like the older formats', it is kUnknownSize.
    bool GetGzipEntryInfo(const std::filesystem::path& path, ZIPINFO& entry);
    static constexpr uint64_t kMeasuredSizeLimit = uint64_t(64) << 20;
    void SetMeasuredSizeLimit(uint64_t bytes) { measuredLimit_ = bytes; }

    // Decompresses the file into destFolder. An empty `name` first gets the bare name; a name
    // stored in the header replaces it (its file-name part only). The written path comes back
    // in *written. False on any failure, with nothing left behind (an existing file of that
    // name is kept).
    // An existing output file is replaced only when the replace question allows it; `budget`
    // is the extraction run's (else one of its own).
    bool ExtractGzipFile(const std::filesystem::path& archive, std::string& name,
                         const std::filesystem::path& destFolder, std::filesystem::path* written = nullptr,
                         ExtractBudget* budget = nullptr);

    const std::string& LastError() const { return error_; }
    // A remark on the last call that did not fail it ("bytes after the last member ignored").
    const std::string& LastNote() const { return note_; }

private:
    bool Fail(std::string why) {
        error_ = std::move(why);
        return false;
    }
    ExtractLimits limits_;
    uint64_t measuredLimit_ = kMeasuredSizeLimit;
    std::string error_;
    std::string note_;
};

}  // namespace orv::archives
