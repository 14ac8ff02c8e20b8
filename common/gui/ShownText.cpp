#include "common/gui/ShownText.h"

#include <cstdint>
#include <string>

#include <glib.h>

#include "common/NameForDisplay.h"

namespace orv::gui {

wxString ShownText(std::string_view bytes) { return wxString::FromUTF8(NameForDisplay(bytes)); }

wxString ShownFileName(const std::filesystem::path& path) { return ShownText(path.filename().native()); }

wxString ShownPath(const std::filesystem::path& path) { return ShownText(path.native()); }

namespace {

// The toolkit's file names in a UTF-8 setting carry a byte that starts no character as the
// private-use character U+100000 + the byte; a well-formed sequence of such a character is itself
// carried byte by byte, so it is not read back as one byte.
constexpr uint32_t kByteMark = 0x100000;

bool IsByteMark(uint32_t c) { return c >= kByteMark && c < kByteMark + 0x100; }

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at bytes[at] (no overlong form, no surrogate,
// nothing past U+10FFFF), or 0.
size_t SequenceLength(std::string_view bytes, size_t at, uint32_t* code) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    const size_t left = bytes.size() - at;
    const unsigned char c = byte(0);
    if (c < 0x80) {
        *code = c;
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else
        return 0;
    if (left < length || byte(1) < low || byte(1) > high) return 0;
    uint32_t value = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if (!IsContinuation(byte(k))) return 0;
        value = value << 6 | (byte(k) & 0x3F);
    }
    *code = value;
    return length;
}

// Every byte string as text: its characters, each other byte as its mark.
wxString MarkedText(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        uint32_t code = 0;
        const size_t length = SequenceLength(bytes, at, &code);
        if (length > 0 && !IsByteMark(code)) {
            text += static_cast<wchar_t>(code);
            at += length;
        } else {
            text += static_cast<wchar_t>(kByteMark + static_cast<unsigned char>(bytes[at]));
            ++at;
        }
    }
    return wxString(text);
}

// The bytes of such a text: a mark is its byte, any other character its UTF-8 form (in the long
// forms past U+10FFFF too, as the toolkit reads them).
std::string MarkedBytes(const wxString& text) {
    std::string bytes;
    bytes.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const uint32_t c = static_cast<uint32_t>((*it).GetValue());
        if (IsByteMark(c)) {
            bytes += static_cast<char>(c - kByteMark);
            continue;
        }
        if (c < 0x80) {
            bytes += static_cast<char>(c);
            continue;
        }
        // A lead byte and `extra` continuation bytes hold 5 * extra + 6 bits.
        const uint64_t value = c;
        size_t extra = 1;
        while (extra < 6 && (value >> (5 * extra + 6)) != 0) ++extra;
        bytes += static_cast<char>(((0xFF00 >> (extra + 1)) & 0xFF) | (value >> (6 * extra)));
        for (size_t k = extra; k-- > 0;) bytes += static_cast<char>(0x80 | ((value >> (6 * k)) & 0x3F));
    }
    return bytes;
}

// Text every toolkit call takes: characters of Unicode only.
bool IsUnicodeText(const wxString& text) {
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const uint32_t c = static_cast<uint32_t>((*it).GetValue());
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    return true;
}

bool HasByteMarks(const wxString& text) {
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        if (IsByteMark(static_cast<uint32_t>((*it).GetValue()))) return true;
    return false;
}

std::string ToolkitBytes(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(*wxConvFileName);
    return std::string(bytes.data(), bytes.length());
}

}  // namespace

wxString ToolkitFileName(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    // The toolkit's own file-name conversion (its file dialogs use it) where it gives the bytes
    // back; it reads the long forms of old UTF-8 (a 0xFE lead byte) as characters past Unicode,
    // and a character set other than UTF-8 may not read every name.
    const wxString text(bytes.data(), *wxConvFileName, bytes.size());
    if (IsUnicodeText(text) && ToolkitBytes(text) == bytes) return text;
    return MarkedText(bytes);
}

wxString ToolkitFileUri(const std::filesystem::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return wxString();
    const wxString out = wxString::FromUTF8(uri);  // ASCII
    g_free(uri);
    return out;
}

std::filesystem::path PathFromToolkit(const wxString& text) {
    // A name the toolkit's conversion does not write (a marked byte where it reads another
    // character set, a character the user typed that the set lacks) is read as above.
    if (!HasByteMarks(text)) {
        std::string bytes = ToolkitBytes(text);
        if (!bytes.empty() || text.empty()) return std::filesystem::path(std::move(bytes));
    }
    return std::filesystem::path(MarkedBytes(text));
}

std::filesystem::path PathFromToolkitBytes(std::string_view bytes) {
    // ToolkitFileName's text of a byte that starts no UTF-8 character is the private-use
    // character U+100000 + the byte; in the toolkit's UTF-8 that is F4 80 8x xx.
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
        if (i + 3 < bytes.size() && at(0) == 0xF4 && at(1) == 0x80 && (at(2) & 0xFC) == 0x80 &&
            (at(3) & 0xC0) == 0x80) {
            out += static_cast<char>(((at(2) & 0x03) << 6) | (at(3) & 0x3F));
            i += 3;
        } else {
            out += bytes[i];
        }
    }
    return std::filesystem::path(std::move(out));
}

}  // namespace orv::gui
