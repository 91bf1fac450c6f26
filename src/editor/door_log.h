// The door's log, QZM.LOG beside its files: one line per door run (when, who, node, how it
// ended), never a keystroke.
#pragma once

#include <string>

namespace qz {

inline constexpr const char* kDoorLogName = "QZM.LOG";

// Appends `entry` as one line to the log in `dir`: O_APPEND, so that runs on two nodes never
// mix their lines, and never through a symbolic link. False, with `error` set, when it
// cannot be written.
bool AppendDoorLog(const std::string& dir, const std::string& entry, std::string& error);

}  // namespace qz
