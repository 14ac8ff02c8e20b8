// A regular file mapped read-only into memory: the byte span the image readers open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace img {

class MappedFile {
public:
    MappedFile() = default;
    // Maps a regular file (a FIFO or device is refused: it could block or never end). An empty
    // file maps as an empty span.
    bool Open(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const uint8_t> Bytes() const { return {data_, size_}; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    void* map_ = nullptr;
};

}  // namespace img
