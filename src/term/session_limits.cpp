/*
 * Puts time limits around another backend's key reading. NextKey asks NextEnd for the nearest
 * deadline, waits in the inner backend until the warning is due, then waits again with the notice
 * drawn over a copy of the screen. A key restarts the idle limit; passing the deadline throws
 * ProgramStop.
 */
#include "term/session_limits.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/exit_codes.h"

namespace qz {

namespace {

class Steady : public Clock {
 public:
  SteadyTime Now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const Clock& SteadyClock() {
  static const Steady clock;
  return clock;
}

LimitedBackend::LimitedBackend(ConsoleBackend& inner, const Clock& clock,
                               const SessionLimits& limits)
    : inner_(inner), clock_(clock), limits_(limits), lastKey_(clock.Now()) {
  // Fixed once here: keys move the idle end, but not this one.
  if (limits.timeLeft) callEnds_ = lastKey_ + *limits.timeLeft;
}

bool LimitedBackend::NextEnd(End& end) const {
  bool found = false;
  if (callEnds_) {
    end = {*callEnds_, kTimeNotice, "Your time is up: unsaved changes are kept for the next run.",
           "the time left ran out"};
    found = true;
  }
  // Strictly earlier, so on a tie the call's own end is the one reported.
  if (limits_.idle && (!found || lastKey_ + *limits_.idle < end.at)) {
    end = {lastKey_ + *limits_.idle, kIdleNotice,
           "No key came in time: unsaved changes are kept for the next run.",
           "no key came in time"};
    found = true;
  }
  return found;
}

ScreenModel LimitedBackend::WithNotice(const ScreenModel& screen, const char* notice) const {
  ScreenModel shown = screen;
  const int length = std::min(int(std::strlen(notice)), kScreenCols);
  // A 60-character notice on 80 columns starts at index 10.
  const int first = (kScreenCols - length) / 2;
  for (int i = 0; i < length; ++i)
    shown.cells[limits_.noticeRow - 1][first + i] = Cell{uint8_t(notice[i]), limits_.noticeAttr};
  return shown;
}

// The inner backend is asked for a key no longer than until the next thing to happen: the
// warning, or the end.
int LimitedBackend::NextKey(const ScreenModel& screen) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  for (;;) {
    End end{};
    if (!NextEnd(end)) return inner_.NextKey(screen);
    const SteadyTime now = clock_.Now();
    if (now >= end.at) {
      // Set before the throw, so that Reached can still name the limit once the run has unwound.
      reached_ = end.reason;
      throw ProgramStop{kExitBySignal + SIGHUP, end.said};
    }
    const SteadyTime warnFrom = end.at - kLimitWarning;
    const bool warning = now >= warnFrom;
    const SteadyTime until = warning ? end.at : warnFrom;
    // The cast drops fractions, so under a millisecond left would become a wait of 0; 1 keeps the
    // loop from spinning.
    const int wait = int(std::max<int64_t>(1, duration_cast<milliseconds>(until - now).count()));
    const int key = inner_.NextKeyWithin(warning ? WithNotice(screen, end.notice) : screen, wait);
    if (key != kNoKeyWithin) {
      // Timed when the key arrives, so the program's work until its next call counts as idle time
      // too.
      lastKey_ = clock_.Now();
      return key;
    }
  }
}

}  // namespace qz
