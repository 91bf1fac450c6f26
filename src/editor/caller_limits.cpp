/*
 * Turns the command line and a drop file's minutes into the limits of one run, leaving a limit
 * unset where none applies.
 */
#include "editor/caller_limits.h"

#include <algorithm>
#include <chrono>

#include "editor/editor_colors.h"
#include "editor/screens.h"

namespace qz {

SessionLimits CallerLimits(const CommandLine& line, std::optional<long> minutesLeft) {
  SessionLimits limits;
  limits.noticeRow = kMessageRow;
  limits.noticeAttr = kAttrPromptRed;
  // Minutes below zero count as 0: -5 gives a limit of no time, not a missing limit.
  if (minutesLeft) limits.timeLeft = std::chrono::minutes(std::max(0L, *minutesLeft));
  const bool caller =
      !line.dropFile.empty() || line.terminal.connection == TerminalConnection::kStream;
  // A given 0 wins over the default, so it turns the idle limit off for a caller too.
  const long idle = line.idleMinutes.value_or(caller ? kDefaultIdleMinutes : 0);
  if (idle > 0) limits.idle = std::chrono::minutes(idle);
  return limits;
}

}  // namespace qz
