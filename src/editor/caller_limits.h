// The limits on a caller's time that a run of the editor keeps (session_limits.h).
#pragma once

#include <optional>

#include "term/command_line.h"
#include "term/session_limits.h"

namespace qz {

inline constexpr long kDefaultIdleMinutes = 10;

// The limits of a run: `minutesLeft` from a drop file, and --idle-minutes, which is
// kDefaultIdleMinutes by default on a caller's connection (a door run, --stdio) and no
// limit at a terminal, where a sysop may sit at the console. The warning shows on the
// editor's message row.
SessionLimits CallerLimits(const CommandLine& line, std::optional<long> minutesLeft);

}  // namespace qz
