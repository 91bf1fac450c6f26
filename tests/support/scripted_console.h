// A console backend for tests, benches and fuzzers: keys come from a queue, pauses are
// recorded instead of slept, and the screen can be inspected at every key read and pause.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/exit_codes.h"
#include "term/console.h"
#include "term/session_limits.h"

namespace qz {

// A test's key script ran out before the program ended: a code of the tests alone, apart
// from the programs' own (platform/exit_codes.h).
inline constexpr int kExitScriptExhausted = 98;

class ScriptedBackend : public ConsoleBackend {
 public:
  ScriptedBackend() = default;

  // Queue plain bytes, one key each.
  void Type(std::string_view bytes);
  void Key(int key) { keys_.push_back(key); }
  void Extended(uint8_t scan) { keys_.push_back(ExtendedKey(scan)); }
  // No key for `period`: the script's clock moves on by that much before the next key.
  void Idle(std::chrono::milliseconds period);
  size_t Pending() const { return keys_.size(); }
  // The time of the script: moved on by Idle and by every pause, never by the real clock.
  const Clock& Time() const { return clock_; }

  int NextKey(const ScreenModel& screen) override;
  int NextKeyWithin(const ScreenModel& screen, int milliseconds) override;
  void Delay(const ScreenModel& screen, int milliseconds) override;
  void CheckStop() override {
    if (onStopCheck) onStopCheck();
  }

  const std::vector<int>& Delays() const { return delays_; }
  // The screen as it stood at each pause, in order.
  const std::vector<ScreenModel>& ScreensAtDelay() const { return screensAtDelay_; }
  // Called with the screen before each key is taken from the queue.
  std::function<void(const ScreenModel&)> onKeyRead;
  // Called at each check of a long pass for a request to end; may throw ProgramStop.
  std::function<void()> onStopCheck;

 private:
  class ScriptClock : public Clock {
   public:
    SteadyTime Now() const override { return now; }
    SteadyTime now{};
  };

  // Keys, and idle periods as their negated milliseconds.
  std::deque<int> keys_;
  ScriptClock clock_;
  std::vector<int> delays_;
  std::vector<ScreenModel> screensAtDelay_;
};

// Parses a key script: plain characters stand for themselves; <Enter>, <Esc>, <Bs>, <Tab>,
// <Up>, <Down>, <Left>, <Right>, <Home>, <End>, <PgUp>, <PgDn>, <Ins>, <Del>, <F1>..<F10>
// and <NNN> (a decimal byte) name the others; "<<" is a literal "<". Returns false on a
// malformed script.
bool ParseKeyScript(std::string_view script, std::vector<int>& keys);

}  // namespace qz
