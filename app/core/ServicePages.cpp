/*
 * Builds web page addresses from string-table texts. ServicePageUrl loads an address, the version
 * and the build; FillPageUrl puts the values into the "%s" places, passing each through
 * EscapeUrlValue so that a value cannot add a separator such as "&" or "/" to the address.
 */
#include "app/core/ServicePages.h"

#include "common/ResourceText.h"

namespace orv::app {

namespace {

constexpr unsigned kVersionText = 47924;
constexpr unsigned kBuildText = 47925;

}  // namespace

std::string EscapeUrlValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char shifted right would index outside kHex; byte 0xC3 becomes
    // "%C3".
    for (unsigned char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string FillPageUrl(std::string_view address, std::initializer_list<std::string_view> values) {
    if (address.substr(0, 8) != "https://") return {};
    std::string url;
    const std::string_view* next = values.begin();
    for (size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '%' && i + 1 < address.size() && address[i + 1] == 's') {
            // A "%s" beyond the last value vanishes; a "%" without an "s" after it is copied as it
            // stands.
            if (next != values.end()) url += EscapeUrlValue(*next++);
            ++i;
        } else {
            url += address[i];
        }
    }
    return url;
}

std::string ServicePageUrl(unsigned textId) {
    return FillPageUrl(LoadResourceText(textId), {LoadResourceText(kVersionText), LoadResourceText(kBuildText)});
}

}  // namespace orv::app
