/*
 * Treats a flat list of bands as rows, where the break flag opens a new row. MoveBand splits the
 * list into rows, moves one band, and flattens them again with fresh flags. FitBandRow shares out
 * the width within one row.
 */
#include "filelist/ListBands.h"

#include <algorithm>

namespace orv {

std::vector<std::vector<size_t>> BandRows(std::span<const BandInfo> bands) {
    std::vector<std::vector<size_t>> rows;
    for (size_t i = 0; i < bands.size(); ++i) {
        if (rows.empty() || (bands[i].style & app::kBandBreak)) rows.emplace_back();
        rows.back().push_back(i);
    }
    return rows;
}

std::vector<BandInfo> MoveBand(std::vector<BandInfo> bands, int id, BandDrop drop) {
    auto it = std::find_if(bands.begin(), bands.end(), [id](const BandInfo& b) { return b.id == id; });
    // A drop before itself is no move; going on would put the band at the end of the row, as its
    // own id is gone from there.
    if (it == bands.end() || drop.beforeId == id) return bands;
    std::vector<std::vector<BandInfo>> rows;
    for (const auto& row : BandRows(bands)) {
        // A row emptied by taking the band out is kept for now, so drop.row still counts the rows
        // as they were before the move.
        rows.emplace_back();
        for (size_t i : row)
            if (bands[i].id != id) rows.back().push_back(bands[i]);
    }
    const BandInfo moved = *it;
    if (drop.row < 0) {
        rows.insert(rows.begin(), std::vector<BandInfo>{moved});
    } else if (size_t(drop.row) >= rows.size()) {
        rows.push_back({moved});
    } else {
        auto& row = rows[size_t(drop.row)];
        // With -1, or an id that is not in this row, the search ends at the row's end and the band
        // is appended.
        auto at = std::find_if(row.begin(), row.end(), [&](const BandInfo& b) { return b.id == drop.beforeId; });
        row.insert(at, moved);
    }
    std::vector<BandInfo> out;
    out.reserve(bands.size());
    for (auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            BandInfo b = row[i];
            // The very first band carries no flag. With rows A B and C, moving A before C gives B,
            // then A with the flag, then C without.
            if (i == 0 && !out.empty())
                b.style |= app::kBandBreak;
            else
                b.style &= ~app::kBandBreak;
            out.push_back(b);
        }
    }
    return out;
}

std::vector<BandInfo> SetBandWidth(std::vector<BandInfo> bands, int id, int cx) {
    for (BandInfo& b : bands)
        if (b.id == id) b.cx = std::clamp(cx, 0, app::kMaxBandWidth);
    return bands;
}

std::vector<int> FitBandRow(std::span<const int> cx, std::span<const int> minimum, int width) {
    const auto least = [&](size_t i) { return i < minimum.size() ? minimum[i] : 0; };
    // The room the bands after each one need at least, so that none is pushed out of the row.
    std::vector<int> after(cx.size() + 1, 0);
    for (size_t i = cx.size(); i-- > 0;) after[i] = after[i + 1] + least(i);
    std::vector<int> out(cx.size());
    int used = 0;
    for (size_t i = 0; i < cx.size(); ++i) {
        // With widths 180, 60, 10, minimums 50, 30, 20 and 200 pixels, the bands get 150, 30 and
        // 20.
        const int room = width - used - after[i + 1];
        out[i] = i + 1 == cx.size() ? room : std::min(cx[i], room);
        // The minimum wins over the room, so a row too narrow for its minimums comes out wider
        // than the width given.
        out[i] = std::max(out[i], least(i));
        used += out[i];
    }
    return out;
}

}  // namespace orv
