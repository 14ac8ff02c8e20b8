// A keyed, time-seeded byte scrambler with a text form, used only to read the scrambled
// passwords of older FTP site files (new files store no password at all).
//
// A record is 4 header bytes (the encoding time, seconds, least significant byte first) and
// one scrambled byte per input byte. The header and the coder's key constant seed a lagged
// generator that shuffles a 256-byte permutation P (two passes); each byte x becomes
// c = P[(x + c_prev) mod 256]. Coder A writes the record as two characters per byte from an
// alphabet of its own (low nibble first); coder B writes standard Base64 and can read it back.
// Every call keeps its own generator state: the coders are reentrant, and the clock is an
// argument so the output is reproducible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Coder A text of the record for `bytes` encoded at time `now`; empty for no bytes.
std::string EncodeSecretHex(std::span<const uint8_t> bytes, uint32_t now);
// Coder B (Base64) text of the record; empty for no bytes.
std::string EncodeSecretBase64(std::span<const uint8_t> bytes, uint32_t now);
// Decodes a coder B text: leading blanks and tabs are skipped, Base64 is read up to the first
// character outside its alphabet, and at most `capacity` bytes after the header come back.
// A text that yields fewer than 4 bytes gives nothing.
std::vector<uint8_t> DecodeSecretBase64(std::string_view text, size_t capacity);

}  // namespace orv
