// The addresses of the program's web pages (home, update check, support) from the string table.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace orv::app {

// String-table texts of the pages.
inline constexpr unsigned kUpdatePageUrl = 40655;
inline constexpr unsigned kSupportPageUrl = 40656;

// Percent-escapes everything but the unreserved characters of RFC 3986.
std::string EscapeUrlValue(std::string_view value);

// `address` with each "%s" filled, in order, by the escaped values; "" unless the address is an
// https one (a page of another scheme would start whatever program handles it).
std::string FillPageUrl(std::string_view address, std::initializer_list<std::string_view> values);

// The page of string-table text `textId`, its "%s" places filled with the version and the
// build (texts 47924 and 47925); "" when it is no https address.
std::string ServicePageUrl(unsigned textId);

}  // namespace orv::app
