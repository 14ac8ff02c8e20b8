// The notification-area icon's state, apart from the toolkit that shows it: whether an icon is
// shown, which operation a SetIcon call needs, and what a mouse event on the icon asks for.
#pragma once

#include <string>
#include <string_view>

namespace orv::app {

inline constexpr int kTrayIconId = 900;
inline constexpr size_t kTrayTipMax = 127;  // the tip holds 128 characters with its terminator

enum class TrayOperation { None, Add, Modify, Delete };
enum class TrayMouse { LeftDown, LeftUp, LeftDoubleClick, RightDown, RightUp };
enum class TrayReaction { Ignore, ShowMenu, Restore };

// Tray menu commands, in menu order; the first is the default item.
inline constexpr int kCmdTrayRestore = 41026;
inline constexpr int kCmdTrayMaximize = 41046;
inline constexpr int kCmdAppAbout = 57664;
inline constexpr int kCmdTrayExit = 41027;
// The menu's commands in order (each item's text is the string-table text of its number).
inline constexpr int kTrayMenuCommands[] = {kCmdTrayRestore, kCmdTrayMaximize, kCmdAppAbout, kCmdTrayExit};

class TrayIconModel {
public:
    // The operation for showing an icon (`withIcon`) or removing it; None when removing while
    // nothing is shown. A tip, when given, is kept (cut to the tip's size).
    TrayOperation PlanSetIcon(bool withIcon, std::string_view tip = {});
    // The toolkit's answer to the operation: after a delete, or a failed call, no icon is shown.
    void Finished(TrayOperation op, bool succeeded);

    bool shown() const { return shown_; }
    const std::string& tip() const { return tip_; }

    static TrayReaction OnTrayNotification(int iconId, TrayMouse mouse);

private:
    bool shown_ = false;
    std::string tip_;
};

}  // namespace orv::app
