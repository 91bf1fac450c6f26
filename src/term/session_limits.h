// A door run's limits on the caller's time: the minutes the BBS has left them, and how long
// the door waits for a key. Two minutes before either runs out the message row says so; at
// the end the run stops as a dropped connection does, so the recovery journal keeps every
// change for the next run.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "term/console.h"

namespace qz {

using SteadyTime = std::chrono::steady_clock::time_point;

// Where the time comes from: the steady clock, or a test's, which its script moves on.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual SteadyTime Now() const = 0;
};
const Clock& SteadyClock();

struct SessionLimits {
  std::optional<std::chrono::minutes> timeLeft;  // none: the BBS set no limit
  std::optional<std::chrono::minutes> idle;      // none: a key is waited for as long as it takes
  // Where the warning shows: centred on this row, in this attribute.
  int noticeRow = kScreenRows;
  uint8_t noticeAttr = 7;
};

inline constexpr std::chrono::minutes kLimitWarning{2};
inline constexpr const char* kTimeNotice =
    "Under 2 minutes left in this call: unsaved changes are kept.";
inline constexpr const char* kIdleNotice =
    "No key for a while: the door ends in 2 minutes without one.";

// Keys from `inner`, within the limits: the warning is laid over the screen shown (the
// program's own screen is left as it is, so a key that ends idleness takes it away).
class LimitedBackend : public ConsoleBackend {
 public:
  LimitedBackend(ConsoleBackend& inner, const Clock& clock, const SessionLimits& limits);

  int NextKey(const ScreenModel& screen) override;
  void Delay(const ScreenModel& screen, int milliseconds) override {
    inner_.Delay(screen, milliseconds);
  }
  void CheckStop() override { inner_.CheckStop(); }
  // Which limit ended the run, in words ("the time left ran out"), or "" while none has.
  const std::string& Reached() const { return reached_; }

 private:
  // The earlier of the two ends, with the warning it gets; false when there is none.
  struct End {
    SteadyTime at;
    const char* notice;  // the warning before it
    const char* said;    // to the caller after the run
    const char* reason;  // for Reached
  };
  bool NextEnd(End& end) const;
  ScreenModel WithNotice(const ScreenModel& screen, const char* notice) const;

  ConsoleBackend& inner_;
  const Clock& clock_;
  SessionLimits limits_;
  std::optional<SteadyTime> callEnds_;
  SteadyTime lastKey_;
  std::string reached_;
};

}  // namespace qz
