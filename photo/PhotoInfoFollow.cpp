/*
 * Compares the active path with the remembered one; a new path seen while hidden stays unrecorded,
 * so the first visible pass reports it.
 */
#include "photo/PhotoInfoFollow.h"

namespace photo {

PhotoInfoFollow::Action PhotoInfoFollow::OnIdle(bool visible, const std::optional<std::filesystem::path>& active) {
    if (!active) {
        if (shown_.empty()) return Action::None;
        shown_.clear();
        return Action::Clear;
    }
    if (!shown_.empty() && shown_ == *active) return Action::None;
    if (!visible) return Action::None;
    shown_ = *active;
    return Action::Show;
}

}  // namespace photo
