// Conversions between the toolkit's strings and the code-point strings of the controls' cores.
#pragma once

#include <wx/string.h>

#include <string>

namespace orv::ui {

inline std::u32string ToU32(const wxString& s) {
    std::u32string out;
    out.reserve(s.length());
    for (wxUniChar c : s) out.push_back(static_cast<char32_t>(c.GetValue()));
    return out;
}

inline wxString FromU32(const std::u32string& s) {
    wxString out;
    out.reserve(s.size());
    for (char32_t c : s) out += wxUniChar(static_cast<wxUint32>(c));
    return out;
}

}  // namespace orv::ui
