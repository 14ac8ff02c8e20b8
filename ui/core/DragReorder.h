// Where a row dragged onto another row of a list lands: directly below the row it was dropped on.
#pragma once

#include <vector>

namespace orv::ui {

// The index the dragged row has after the move, or -1 when the drop changes nothing (dropped on
// itself, outside every row, or either index out of 0..count-1).
int DroppedRowIndex(int count, int drag, int drop);

// The new order as old row indices: dragging row 1 onto row 3 of five gives 0, 2, 3, 1, 4.
std::vector<int> ReorderAfterDrop(int count, int drag, int drop);

// Applies the move to a model's rows.
template <class Rows>
bool MoveDroppedRow(Rows& rows, int drag, int drop) {
    int to = DroppedRowIndex(static_cast<int>(rows.size()), drag, drop);
    if (to < 0) return false;
    auto item = std::move(rows[drag]);
    rows.erase(rows.begin() + drag);
    rows.insert(rows.begin() + to, std::move(item));
    return true;
}

}  // namespace orv::ui
