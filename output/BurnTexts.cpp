/*
 * Turns burn state into wizard texts and figures: lines come from string resources filled
 * printf-style, and disc names are cut or cleaned on UTF-8 sequence borders. The text makers rest
 * on LoadResourceText, and the name functions share SequenceLength as their one judge of valid
 * UTF-8. Nothing is kept between calls, so the functions need no order.
 */
#include "output/BurnTexts.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "common/ResourceText.h"
#include "output/DiscTree.h"

namespace orv::output {

std::string BurnTextf(unsigned id, ...) {
    const std::string form = LoadResourceText(id);
    va_list a;
    va_start(a, id);
    // The first vsnprintf uses up its argument list just to measure, so the second pass needs a
    // copy taken beforehand.
    va_list b;
    va_copy(b, a);
    const int n = std::vsnprintf(nullptr, 0, form.c_str(), a);
    va_end(a);
    std::string out;
    if (n > 0) {
        // n leaves out the closing null that vsnprintf also writes, so one byte is added for it
        // and cut off again afterwards.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), form.c_str(), b);
        out.resize(static_cast<size_t>(n));
    }
    va_end(b);
    return out;
}

std::string BurnerErrorText(unsigned code) {
    // Code 1 gives id 48245 and code 12 gives 48256; the id right behind them is the template that
    // takes the number itself.
    if (code >= 1 && code <= 12) return LoadResourceText(48244 + code);
    return BurnTextf(48257, code);
}

uint64_t FreeAfterReserve(uint64_t freeBytes, bool appendable) {
    const uint64_t reserve = appendable ? 29360128u : 52428800u;
    // Compared before subtracting, since the unsigned difference would wrap to a huge number.
    return freeBytes < reserve ? 0 : freeBytes - reserve;
}

namespace {
double Megabytes(uint64_t blocks) { return static_cast<double>(blocks) * 2048.0 / 1024.0 / 1024.0; }
}  // namespace

std::string ProgressText(bool verifying, uint64_t doneBlocks, uint64_t totalBlocks) {
    const double done = Megabytes(doneBlocks), total = Megabytes(totalBlocks);
    // Without a total there is no percent, so these two texts are handed two figures and the pair
    // below three.
    if (totalBlocks == 0) return BurnTextf(verifying ? 48032 : 48031, done, total);
    const double percent = static_cast<double>(doneBlocks) / static_cast<double>(totalBlocks) * 100.0;
    return BurnTextf(verifying ? 48050 : 48049, done, total, percent);
}

int ProgressPermille(uint64_t doneBlocks, uint64_t totalBlocks) {
    if (totalBlocks == 0) return -1;
    if (doneBlocks >= totalBlocks) return 1000;
    // Rounds down, so 1000 appears only once everything is done: 2 of 3 blocks give 666.
    return static_cast<int>(doneBlocks * 1000 / totalBlocks);
}

namespace {
// Length of the UTF-8 sequence starting at s[i], 0 when it is not a valid one.
size_t SequenceLength(const std::string& s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    unsigned cp = 0;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0)
        len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        len = 4, cp = c & 0x07;
    else
        return 0;
    // Checked before the loop so that a sequence cut off at the end of the string is not read past
    // it.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not valid.
    static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 AF decodes to 0x2F, below the 0x80 minimum for two bytes, and is refused.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}
}  // namespace

std::string CutUtf8Bytes(const std::string& text, size_t maxBytes) {
    size_t i = 0;
    while (i < text.size()) {
        // An invalid byte counts as one so the loop moves on. With a limit of 2, a one-byte letter
        // followed by a two-byte one keeps only the first, as 1 + 2 exceeds 2.
        const size_t len = std::max<size_t>(1, SequenceLength(text, i));
        if (i + len > maxBytes) break;
        i += len;
    }
    return text.substr(0, i);
}

std::string CutUtf8Chars(const std::string& text, size_t maxChars) {
    size_t i = 0;
    // Joliet counts UTF-16 units: a character beyond U+FFFF takes two.
    size_t units = 0;
    while (i < text.size()) {
        const size_t len = std::max<size_t>(1, SequenceLength(text, i));
        const size_t u = len == 4 ? 2 : 1;
        if (units + u > maxChars) break;
        units += u;
        i += len;
    }
    return text.substr(0, i);
}

std::string DiscNameOf(const std::string& bytes, bool* changed) {
    std::string out;
    out.reserve(bytes.size());
    bool any = false;
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = SequenceLength(bytes, i);
        if (len == 0) {
            out += '_';
            any = true;
            ++i;
        } else {
            out.append(bytes, i, len);
            i += len;
        }
    }
    // Set either way, so the caller need not preset it; an underscore already in the name does not
    // count.
    if (changed) *changed = any;
    return out;
}

int KitErrorForMessage(const std::string& message) {
    // The first matching phrase decides; phrases are matched ignoring case.
    static const struct {
        // Must be lower case, as only the message is folded. Order matters too: "no space" stands
        // before "space", so "No space left on device" becomes kKitCannotCreate and not
        // kKitInvalidDisc.
        const char* phrase;
        int code;
    } kTable[] = {
        {"abort", kKitAborted},
        {"cancel", kKitAborted},
        {"too many", kKitTooManyFiles},
        {"no such file", kKitCannotRead},
        {"permission denied", kKitCannotRead},
        {"cannot open", kKitCannotRead},
        {"read error", kKitDiscReadError},
        {"write mode", kKitInvalidWriteMode},
        {"write type", kKitInvalidWriteMode},
        {"name", kKitInvalidName},
        {"track", kKitTrackNotPrepared},
        {"read", kKitCannotRead},
        {"access", kKitCannotRead},
        {"no space", kKitCannotCreate},
        {"cannot write", kKitCannotCreate},
        {"write", kKitCannotCreate},
        {"create", kKitCannotCreate},
        {"space", kKitInvalidDisc},
        {"media", kKitInvalidDisc},
        {"medium", kKitInvalidDisc},
        {"disc", kKitInvalidDisc},
        {"drive", kKitInvalidDisc},
        {"argument", kKitInvalidParameters},
        {"parameter", kKitInvalidParameters},
        {"invalid", kKitInvalidParameters},
    };
    std::string lower = message;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& row : kTable)
        if (lower.find(row.phrase) != std::string::npos) return row.code;
    return kKitInternal;
}

}  // namespace orv::output
