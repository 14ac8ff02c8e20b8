// One entry per archive parser, taking arbitrary bytes: run by the libFuzzer programs (a
// separate clang build, see CMakeLists.txt) and by the replay test over the saved corpus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::archives::fuzz {

int FuzzInflate(const uint8_t* data, size_t size);
int FuzzGzip(const uint8_t* data, size_t size);  // gzip members, compress, pack, LZH
int FuzzTar(const uint8_t* data, size_t size);
int FuzzCab(const uint8_t* data, size_t size);
int FuzzArj(const uint8_t* data, size_t size);
int FuzzLha(const uint8_t* data, size_t size);
int FuzzZip(const uint8_t* data, size_t size);
int FuzzRar(const uint8_t* data, size_t size);
int FuzzUudecode(const uint8_t* data, size_t size);
int FuzzBinHex(const uint8_t* data, size_t size);
int FuzzPosting(const uint8_t* data, size_t size);  // Subject line, then the body
int FuzzMimeHeader(const uint8_t* data, size_t size);
int FuzzMime(const uint8_t* data, size_t size);
int FuzzSpan(const uint8_t* data, size_t size);  // 2 bytes: where the last volume starts; the volumes

}  // namespace orv::archives::fuzz
