// The section of a program file that holds an address, found by a binary search: a file may list
// 65535 sections and a resource walk looks up an address for every entry it reads. Sections may
// overlap; an address belongs to the first section of the table that covers it, as a scan of
// the table in order finds it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace plat::pe {

class SectionIndex {
public:
    // ranges[i] is section i's [start, end); empty ranges hold nothing.
    explicit SectionIndex(const std::vector<std::pair<uint64_t, uint64_t>>& ranges = {}) {
        struct Edge {
            uint64_t at;
            bool opens;
            int section;
        };
        std::vector<Edge> edges;
        edges.reserve(ranges.size() * 2);
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (ranges[i].second <= ranges[i].first) continue;
            edges.push_back({ranges[i].first, true, int(i)});
            edges.push_back({ranges[i].second, false, int(i)});
        }
        std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
        std::set<int> open;
        for (size_t i = 0; i < edges.size();) {
            const uint64_t at = edges[i].at;
            for (; i < edges.size() && edges[i].at == at; ++i) {
                if (edges[i].opens)
                    open.insert(edges[i].section);
                else
                    open.erase(edges[i].section);
            }
            spans_.push_back({at, open.empty() ? -1 : *open.begin()});
        }
    }

    // The index of the section holding `address`, or -1.
    int Find(uint64_t address) const {
        auto it = std::upper_bound(spans_.begin(), spans_.end(), address,
                                   [](uint64_t v, const Span& s) { return v < s.start; });
        return it == spans_.begin() ? -1 : std::prev(it)->section;
    }

private:
    // From `start` to the next span's start, addresses lie in `section` (-1: in none).
    struct Span {
        uint64_t start;
        int section;
    };
    std::vector<Span> spans_;
};

}  // namespace plat::pe
