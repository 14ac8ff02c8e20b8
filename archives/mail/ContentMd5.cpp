/*
 * Computes an MD5 digest with GLib's checksum and writes its 16 bytes as the 24-character base64
 * text of a Content-MD5 field. Data may come in any number of Update calls; Final reads the digest
 * and resets the checksum, so the same object can then take the next content.
 */
#include "archives/mail/ContentMd5.h"

#include <glib.h>

namespace orv::archives::mail {

Md5::Md5() : sum_(g_checksum_new(G_CHECKSUM_MD5)) {}

Md5::~Md5() { g_checksum_free(sum_); }

void Md5::Update(const void* data, size_t size) {
    const auto* p = static_cast<const guchar*>(data);
    // g_checksum_update takes a signed length.
    constexpr size_t kStep = size_t(1) << 30;
    while (size > 0) {
        size_t n = size < kStep ? size : kStep;
        g_checksum_update(sum_, p, gssize(n));
        p += n;
        size -= n;
    }
}

std::array<uint8_t, 16> Md5::Final() {
    std::array<uint8_t, 16> digest{};
    gsize length = digest.size();
    g_checksum_get_digest(sum_, digest.data(), &length);
    // GLib takes no more data once the digest has been read; the reset opens the checksum again.
    g_checksum_reset(sum_);
    return digest;
}

std::string ContentMD5Text(const std::array<uint8_t, 16>& digest) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 16 bytes and two zero bytes make six whole groups; the last two characters become padding.
    uint8_t bytes[18] = {};
    for (size_t i = 0; i < digest.size(); ++i) bytes[i] = digest[i];
    std::string text;
    text.reserve(24);
    for (size_t i = 0; i < sizeof bytes; i += 3) {
        const uint8_t b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        text.push_back(kAlphabet[b0 >> 2]);
        text.push_back(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
        text.push_back(kAlphabet[((b1 & 15) << 2) | (b2 >> 6)]);
        text.push_back(kAlphabet[b2 & 63]);
    }
    // The last group holds byte 15 and the two zero bytes, so these two characters carry no data.
    text[22] = '=';
    text[23] = '=';
    return text;
}

std::string MakeContentMD5Text(Md5& md5) { return ContentMD5Text(md5.Final()); }

}  // namespace orv::archives::mail
