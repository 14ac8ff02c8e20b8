/*
 * Turns a secret into printable text and, for the Base64 form, back again. Both encoders go
 * through ScrambledRecord, which seeds KeySchedule with the time header, scrambles the bytes with
 * the resulting permutation and leaves the caller to spell the record in its alphabet. The decoder
 * reads the header back out of the text, rebuilds the same tables and applies the inverse one.
 * Key, lags and header must therefore match on both sides, or the bytes come out different.
 */
#include "common/SecretScrambler.h"

#include <array>

namespace orv {
namespace {

// Key constants and coder A's alphabet. They are fixed so that a text decodes with the same
// program that wrote it; they protect nothing (anyone with the program can decode).
constexpr std::array<uint8_t, 10> kKeyA = {0x00, 0x00, 0x00, 0x00, 0x5b, 0xc2, 0x17, 0x8e, 0x3d, 0xa4};
// SeededKey overwrites the first four entries with the header, so the constant contributes from
// index 4 on.
constexpr std::array<uint8_t, 15> kKeyB = {0x00, 0x00, 0x00, 0x00, 0x71, 0x0f, 0xe9, 0x26,
                                           0xb8, 0x4a, 0xd3, 0x95, 0x1c, 0x67, 0xf0};
constexpr char kAlphabetA[] = "KQ7XMD2RZV9HWTB4";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Tables {
    std::array<uint8_t, 256> p{};
    std::array<uint8_t, 256> q{};
};

// The lagged generator over an N-byte state and the two-pass shuffle of the permutation.
template <size_t N>
Tables KeySchedule(std::array<uint8_t, N> state, size_t lagA, size_t lagB) {
    Tables t;
    for (int k = 0; k < 256; ++k) t.p[size_t(k)] = uint8_t(k);
    size_t i = 0;
    // The index walks downward and wraps. With N = 10 and lags 4 and 9, the first step updates
    // state[9] from state[3] and state[8], so a header byte already affects the first output.
    auto step = [&]() -> uint8_t {
        i = (i == 0) ? N - 1 : i - 1;
        state[i] = uint8_t(state[i] + state[(i + lagA) % N] + state[(i + lagB) % N]);
        return state[i];
    };
    // Swapping keeps p a permutation whatever step() returns, and that is what makes the inverse
    // table q complete.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 255; k >= 1; --k) std::swap(t.p[size_t(k)], t.p[step()]);
    for (int k = 0; k < 256; ++k) t.q[t.p[size_t(k)]] = uint8_t(k);
    return t;
}

template <size_t N>
std::array<uint8_t, N> SeededKey(const std::array<uint8_t, N>& key, const uint8_t header[4]) {
    std::array<uint8_t, N> s = key;
    for (int k = 0; k < 4; ++k) s[size_t(k)] = header[k];
    return s;
}

template <size_t N>
std::vector<uint8_t> ScrambledRecord(std::span<const uint8_t> bytes, uint32_t now, const std::array<uint8_t, N>& key,
                                     size_t lagA, size_t lagB) {
    uint8_t header[4] = {uint8_t(now), uint8_t(now >> 8), uint8_t(now >> 16), uint8_t(now >> 24)};
    Tables t = KeySchedule(SeededKey(key, header), lagA, lagB);
    std::vector<uint8_t> record(header, header + 4);
    record.reserve(bytes.size() + 4);
    uint8_t c = 0;
    for (uint8_t x : bytes) {
        // The sum wraps at 256: x = 200 after c = 100 looks up p[44]. Chaining on the previous
        // output makes equal input bytes differ by position.
        c = t.p[uint8_t(x + c)];
        record.push_back(c);
    }
    return record;
}

int Base64Value(char ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return -1;
}

}  // namespace

std::string EncodeSecretHex(std::span<const uint8_t> bytes, uint32_t now) {
    if (bytes.empty()) return {};
    std::vector<uint8_t> record = ScrambledRecord(bytes, now, kKeyA, 4, 9);
    std::string text;
    text.reserve(record.size() * 2);
    for (uint8_t b : record) {
        // The byte 0x5b becomes "HD": index 11 for the low nibble, then index 5.
        text += kAlphabetA[b & 0x0f];
        text += kAlphabetA[b >> 4];
    }
    return text;
}

std::string EncodeSecretBase64(std::span<const uint8_t> bytes, uint32_t now) {
    if (bytes.empty()) return {};
    std::vector<uint8_t> record = ScrambledRecord(bytes, now, kKeyB, 9, 14);
    std::string text;
    text.reserve((record.size() + 2) / 3 * 4);
    // One input byte gives a 5-byte record, so the second group holds two bytes and ends in one
    // "=".
    for (size_t k = 0; k < record.size(); k += 3) {
        uint32_t v = uint32_t(record[k]) << 16;
        if (k + 1 < record.size()) v |= uint32_t(record[k + 1]) << 8;
        if (k + 2 < record.size()) v |= record[k + 2];
        text += kBase64[(v >> 18) & 63];
        text += kBase64[(v >> 12) & 63];
        text += k + 1 < record.size() ? kBase64[(v >> 6) & 63] : '=';
        text += k + 2 < record.size() ? kBase64[v & 63] : '=';
    }
    return text;
}

std::vector<uint8_t> DecodeSecretBase64(std::string_view text, size_t capacity) {
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    // The record: the header plus at most `capacity` scrambled bytes.
    const size_t limit = capacity > SIZE_MAX - 4 ? SIZE_MAX : capacity + 4;
    std::vector<uint8_t> record;
    uint32_t acc = 0;
    int bits = 0;
    for (; pos < text.size() && record.size() < limit; ++pos) {
        int v = Base64Value(text[pos]);
        if (v < 0) break;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        // At most 6 bits wait here before a character adds 6 more, so acc stays within 12 bits.
        // Bits left at the end are dropped.
        if (bits >= 8) {
            bits -= 8;
            record.push_back(uint8_t(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // SeededKey reads four header bytes, so a shorter record must stop here.
    if (record.size() < 4) return {};
    Tables t = KeySchedule(SeededKey(kKeyB, record.data()), 9, 14);
    std::vector<uint8_t> out;
    out.reserve(record.size() - 4);
    uint8_t prev = 0;
    for (size_t k = 4; k < record.size(); ++k) {
        uint8_t c = record[k];
        // Undoes p first, then subtracts the previous scrambled byte, not the previous decoded
        // one.
        out.push_back(uint8_t(t.q[c] - prev));
        prev = c;
    }
    return out;
}

}  // namespace orv
