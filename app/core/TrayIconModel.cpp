/*
 * Plans tray icon operations and tracks whether an icon is shown. PlanSetIcon leaves shown_ alone;
 * only Finished updates it, so report each result before planning again.
 */
#include "app/core/TrayIconModel.h"

namespace orv::app {

TrayOperation TrayIconModel::PlanSetIcon(bool withIcon, std::string_view tip) {
    if (!withIcon && !shown_) return TrayOperation::None;
    if (!tip.empty()) {
        tip_.assign(tip.substr(0, kTrayTipMax));
        // Never leave half of a UTF-8 sequence at the end.
        size_t start = tip_.size();
        while (start > 0 && (static_cast<unsigned char>(tip_[start - 1]) & 0xC0) == 0x80) --start;
        if (start > 0) {
            unsigned char lead = static_cast<unsigned char>(tip_[start - 1]);
            // The lead byte tells the sequence length. A three-byte character cut after two bytes
            // has 2 < 3, so both bytes go.
            size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (tip_.size() - (start - 1) < need) tip_.resize(start - 1);
        }
    }
    if (!withIcon) return TrayOperation::Delete;
    return shown_ ? TrayOperation::Modify : TrayOperation::Add;
}

void TrayIconModel::Finished(TrayOperation op, bool succeeded) {
    if (op == TrayOperation::None) return;
    // A failed Modify also clears the flag, so the next request to show the icon plans an Add.
    shown_ = succeeded && op != TrayOperation::Delete;
}

TrayReaction TrayIconModel::OnTrayNotification(int iconId, TrayMouse mouse) {
    if (iconId != kTrayIconId) return TrayReaction::Ignore;
    if (mouse == TrayMouse::RightUp) return TrayReaction::ShowMenu;
    if (mouse == TrayMouse::LeftDoubleClick) return TrayReaction::Restore;
    return TrayReaction::Ignore;
}

}  // namespace orv::app
