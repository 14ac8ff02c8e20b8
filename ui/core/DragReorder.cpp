/*
 * Works out where a dragged row lands and lists the resulting order by running the header's move
 * on the identity sequence 0..count-1.
 */
#include "ui/core/DragReorder.h"

#include <numeric>

namespace orv::ui {

int DroppedRowIndex(int count, int drag, int drop) {
    if (drag < 0 || drop < 0 || drag >= count || drop >= count || drag == drop) return -1;
    // Taking the dragged row out moves later rows up by one: 1 onto 3 lands at 3, 3 onto 1 at 2.
    return drag < drop ? drop : drop + 1;
}

std::vector<int> ReorderAfterDrop(int count, int drag, int drop) {
    std::vector<int> order(static_cast<size_t>(count > 0 ? count : 0));
    std::iota(order.begin(), order.end(), 0);
    MoveDroppedRow(order, drag, drop);
    return order;
}

}  // namespace orv::ui
