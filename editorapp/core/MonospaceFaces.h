// The fixed-pitch font families installed for the user, as the font page lists them.
#pragma once

#include <string>
#include <vector>

namespace orv::textavo {

struct MonospaceFace {
    std::string family;     // the family's first (primary) name
    bool scalable = false;  // an outline font; bitmap-only families carry no mark in the list
};

// Every family that has a face of monospaced spacing, sorted by name, each once; a family with
// an outline face is scalable.
std::vector<MonospaceFace> ListMonospaceFaces();

}  // namespace orv::textavo
