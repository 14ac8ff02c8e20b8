// The library's texts and the number formats its windows share. Texts come from the library's
// own string table only (resources/OVMessage), never from the caller's.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orv::ovmessage {

// Text numbers of the library's string table.
enum TextId : unsigned {
    kTextRemovableOnly = 604,
    kTextSameMedia = 605,
    kTextCaption = 57344,
    kTextCloseQuestion = 57355,
    kTextShutdownExtracting = 57356,
    kTextShutdownCompressing = 57357,
    kTextCancelling = 57358,
    kTextAlreadyExists = 57359,
    kTextBytes = 57360,
    kTextModifiedOn = 57361,
    kTextModifiedOnDateTime = 57362,
    kTextTipYes = 57363,
    kTextTipNo = 57364,
    kTextTipNoToAll = 57365,
    kTextTipYesToAll = 57366,
    kTextTipCancel = 57367,
    kTextTipTotal = 57368,
    kTextTipFile = 57369,
    kTextPleaseWait = 57393,
    kTextStopping = 57400,
};

// The text of `id` in the library's table; "" when it has none.
std::string LibraryText(unsigned id);

// `text` with its "%s" and "%d" places filled in order by `values`; places without a value and
// any other "%" sequence stay as they are. The values are data: a "%s" inside one is not read.
std::string FillTemplate(std::string_view text, std::initializer_list<std::string_view> values);
// LibraryText(id) filled in.
std::string LibraryTextWith(unsigned id, std::initializer_list<std::string_view> values);

// Decimal digits with a comma between groups of three, counted from the right, whatever the
// locale: 1234567 gives "1,234,567".
std::string FormatWithCommas(uint32_t value);
// A byte count given as a double, rounded to a whole number and grouped the same way. Zero,
// negative and not-a-number values give "0".
std::string FormatSizeWithCommas(double value);
// A whole byte count grouped the same way, exact over the full 64 bits.
std::string FormatBytesWithCommas(uint64_t value);

// `text` (a name, or a text that holds one) as the user reads it (orv::NameForDisplay): a name
// in another encoding still shows, as it does in the file lists (a toolkit string made from
// invalid UTF-8 would be empty).
std::string ToValidUtf8(std::string_view text);

// Whether two texts differ other than in the letter case of ASCII letters.
bool DiffersIgnoringCase(std::string_view a, std::string_view b);

}  // namespace orv::ovmessage
