// Limits on a caller's time (the drop file's minutes left, --idle-minutes), on the script's
// clock: nothing sleeps. Two minutes before a limit the message row warns; at the limit the
// run ends as a dropped connection ends it, with the typed line in the recovery journal.
#include "term/session_limits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "editor/caller_limits.h"
#include "editor/editor.h"
#include "editor/screens.h"
#include "support/scripted_console.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

bool Warns(const ScreenModel& screen, const char* notice) {
  return screen.RowBytes(kMessageRow).find(notice) != std::string::npos;
}

struct LimitedRun {
  TempDir door;
  ScriptedBackend keys;
  std::vector<ScreenModel> atKeys;
  SteadyTime start = keys.Time().Now();

  LimitedRun() {
    door.Write("QZRILL.CFG", ConfigBytes());
    door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
    keys.onKeyRead = [this](const ScreenModel& screen) { atKeys.push_back(screen); };
  }
  ProgramOutcome Run(const SessionLimits& limits, std::string& reached) {
    LimitedBackend limited(keys, keys.Time(), limits);
    Console console(limited);
    ProgramOutcome outcome = RunEditor(console, door.Path(), {});
    reached = limited.Reached();
    return outcome;
  }
  // Edits the first question's answer: E, down twice, "xyz".
  void StartEditing() {
    keys.Type("1E");
    keys.Extended(kScanDown);
    keys.Extended(kScanDown);
    keys.Type("xyz");
  }
};

SessionLimits Limits(std::optional<minutes> timeLeft, std::optional<minutes> idle) {
  SessionLimits limits;
  limits.timeLeft = timeLeft;
  limits.idle = idle;
  limits.noticeRow = kMessageRow;
  return limits;
}

TEST(SessionLimits, TheTimeLeftWarnsThenEndsTheRunKeepingTheTypedLine) {
  LimitedRun run;
  run.StartEditing();
  run.keys.Idle(minutes(2) + seconds(30));
  run.keys.Type("a");  // at 2:30, before the warning
  run.keys.Idle(minutes(1));
  run.keys.Type("b");  // at 3:30, warned
  run.keys.Idle(minutes(2));
  run.keys.Type("c");  // never read: the time ran out at 5:00
  std::string reached;
  ProgramOutcome outcome = run.Run(Limits(minutes(5), minutes(10)), reached);
  EXPECT_EQ(outcome.exitCode, kExitBySignal + SIGHUP);
  EXPECT_EQ(reached, "the time left ran out");
  ASSERT_FALSE(outcome.afterword.empty());
  EXPECT_EQ(outcome.afterword.back(),
            "Your time is up: unsaved changes are kept for the next run.");
  EXPECT_EQ(run.keys.Time().Now() - run.start, minutes(5));
  EXPECT_EQ(run.keys.Pending(), 2u);  // the last 30 seconds of the pause, and "c"
  ASSERT_TRUE(run.door.Exists("QZDATA.RCV"));
  EXPECT_NE(run.door.Read("QZDATA.RCV").find("XYZAB"), std::string::npos);
  // The screens at the keys: none warns until the last two minutes, every one after.
  int warned = 0;
  for (const ScreenModel& screen : run.atKeys) warned += Warns(screen, kTimeNotice) ? 1 : 0;
  EXPECT_FALSE(Warns(run.atKeys.front(), kTimeNotice));
  EXPECT_TRUE(Warns(run.atKeys.back(), kTimeNotice));
  EXPECT_GE(warned, 2);  // from the warning on: at "b", and waiting for "c"
}

// A key sets the idle clock back, and takes the warning away; only a whole idle period
// without one ends the run.
TEST(SessionLimits, NoKeyForTheIdleMinutesEndsTheRun) {
  LimitedRun run;
  run.keys.Type("1");
  run.keys.Idle(minutes(7) + seconds(59));
  run.keys.Type("N");  // at 7:59: no warning yet
  run.keys.Idle(minutes(9));
  run.keys.Type("N");  // at 16:59, warned since 15:59
  run.keys.Idle(minutes(1));
  run.keys.Type("B");  // at 17:59, the warning gone
  run.keys.Idle(minutes(20));
  std::string reached;
  ProgramOutcome outcome = run.Run(Limits(std::nullopt, minutes(10)), reached);
  EXPECT_EQ(outcome.exitCode, kExitBySignal + SIGHUP);
  EXPECT_EQ(reached, "no key came in time");
  EXPECT_EQ(run.keys.Time().Now() - run.start, minutes(27) + seconds(59));
  std::vector<bool> warned;
  for (const ScreenModel& screen : run.atKeys) warned.push_back(Warns(screen, kIdleNotice));
  // Each key read: at "1", at the first N, at the second N before and after the warning, at
  // B, and at the end before and after it.
  EXPECT_EQ(warned, (std::vector<bool>{false, false, false, true, false, false, true}));
}

// The earlier limit ends the run; without limits nothing is waited for or warned about.
TEST(SessionLimits, TheEarlierLimitCountsAndNoLimitWaitsForTheKey) {
  {
    LimitedRun run;
    run.keys.Type("1");
    run.keys.Idle(minutes(30));
    std::string reached;
    EXPECT_EQ(run.Run(Limits(minutes(3), minutes(10)), reached).exitCode, kExitBySignal + SIGHUP);
    EXPECT_EQ(reached, "the time left ran out");
    EXPECT_EQ(run.keys.Time().Now() - run.start, minutes(3));
  }
  {
    LimitedRun run;
    run.keys.Type("1");
    run.keys.Idle(minutes(600));
    run.keys.Type("QA");
    std::string reached;
    EXPECT_EQ(run.Run(Limits(std::nullopt, std::nullopt), reached).exitCode, kExitOk);
    EXPECT_EQ(reached, "");
    for (const ScreenModel& screen : run.atKeys) EXPECT_FALSE(Warns(screen, kIdleNotice));
  }
}

// Which runs get which limits: a caller's connection waits 10 minutes for a key unless told
// otherwise; a terminal, where the sysop may sit at the console, waits for ever unless told.
TEST(SessionLimits, ACallersConnectionHasAnIdleLimitByDefault) {
  struct Case {
    std::vector<std::string> args;
    std::optional<long> minutesLeft;
    std::optional<minutes> timeLeft;
    std::optional<minutes> idle;
  };
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt, std::nullopt},
      {{"--cp437"}, std::nullopt, std::nullopt, std::nullopt},
      {{"--idle-minutes", "3"}, std::nullopt, std::nullopt, minutes(3)},
      {{"--stdio"}, std::nullopt, std::nullopt, minutes(10)},
      {{"--stdio", "--idle-minutes", "0"}, std::nullopt, std::nullopt, std::nullopt},
      {{"--door", "DOOR32.SYS"}, 45, minutes(45), minutes(10)},
      {{"--door", "DOOR.SYS", "--idle-minutes", "25"}, 0, minutes(0), minutes(25)},
      {{"--door", "DOOR.SYS"}, -5, minutes(0), minutes(10)},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += " " + arg;
    SCOPED_TRACE(joined);
    CommandLine line;
    std::string error;
    ASSERT_EQ(
        ParseCommandLine(c.args, {.operands = true, .stdio = true, .door = true}, line, error),
        ArgsVerdict::kRun)
        << error;
    const SessionLimits limits = CallerLimits(line, c.minutesLeft);
    EXPECT_EQ(limits.timeLeft, c.timeLeft);
    EXPECT_EQ(limits.idle, c.idle);
  }
}

}  // namespace
}  // namespace qz::testing
