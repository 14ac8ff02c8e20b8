/*
 * Pairs out-of-range commands with allocated ids in two maps that UiId fills together, so
 * CommandOf can reverse them.
 */
#include "app/core/CommandIds.h"

namespace orv::app {

int CommandIdMap::UiId(int command, const std::function<int()>& allocate) {
    // Zero and negative commands go through the maps too, like 0x7FFF itself.
    if (command > 0 && command < 0x7FFF) return command;
    auto it = uiIds_.find(command);
    if (it != uiIds_.end()) return it->second;
    const int id = allocate();
    uiIds_[command] = id;
    commandIds_[id] = command;
    return id;
}

int CommandIdMap::CommandOf(int uiId) const {
    auto it = commandIds_.find(uiId);
    return it == commandIds_.end() ? uiId : it->second;
}

CommandIdMap& ProgramCommandIds() {
    static CommandIdMap map;
    return map;
}

}  // namespace orv::app
