// Mixed benchmark input for the archive readers: text lines, copies of a real binary and
// random blocks, in a fixed pseudo-random order.
#pragma once

#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace orv::bench {

inline std::string MixedBenchData(size_t size) {
    std::mt19937 rng(11);
    std::string data;
    data.reserve(size);
    while (data.size() < size) {
        unsigned kind = rng() % 3;
        if (kind == 0) {
            for (int i = 0; i < 8000; ++i) data += "line " + std::to_string(rng() % 5000) + " of text\n";
        } else if (kind == 1) {
            std::ifstream bin("/usr/bin/bash", std::ios::binary);
            data.append(std::istreambuf_iterator<char>(bin), {});
        } else {
            for (int i = 0; i < 65536; ++i) data.push_back(char(rng()));
        }
    }
    data.resize(size);
    return data;
}

}  // namespace orv::bench
