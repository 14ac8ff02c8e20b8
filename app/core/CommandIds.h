// The toolkit's menus and bars take item ids below 0x7FFF only (larger ones fail its checks),
// while many of the program's commands are numbered above that. Commands of 0x7FFF and above get
// an id of the toolkit's own range once, the same one wherever a menu, bar or accelerator shows
// the command, and events map back to the command.
#pragma once

#include <functional>
#include <map>

namespace orv::app {

class CommandIdMap {
public:
    // The id to give the toolkit for `command`; `allocate` hands out a fresh id of the toolkit's
    // own range (called once per command).
    int UiId(int command, const std::function<int()>& allocate);
    // The command of a toolkit id (ids of commands below 0x7FFF are the commands themselves).
    int CommandOf(int uiId) const;

private:
    std::map<int, int> uiIds_;       // command -> toolkit id
    std::map<int, int> commandIds_;  // toolkit id -> command
};

// The map of the program's windows (used from the UI thread only).
CommandIdMap& ProgramCommandIds();

}  // namespace orv::app
