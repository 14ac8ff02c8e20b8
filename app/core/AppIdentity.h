// Names the program goes by.
#pragma once

namespace orv::app {

inline constexpr const char kProgramName[] = "Orvix";
inline constexpr const char kProductName[] = "Orvella";
inline constexpr const char kCompanyName[] = "Kestrane";
inline constexpr const char kProfileFileName[] = "Orvella.ini";

}  // namespace orv::app
