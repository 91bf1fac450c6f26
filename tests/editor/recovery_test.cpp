// Edits that outlive a run which did not end normally: a run whose keys run out stops as a
// dropped connection does, and the next start offers its changes back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "door/recovery_journal.h"
#include "editor/editor.h"
#include "editor/screens.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

// Edits question 1, deletes 2, moves 4 to category 3, moves category 1 to 7 (question 1 and
// its pending edit with it), then edits the answer of 5 and, back on 2, its second line: four
// questions changed, one of them twice.
const std::string kEdits =
    "eXY<Enter>nd"
    "nnm3<Enter>"
    "c1<Enter>7<Enter>"
    "ne<Down><Down>zz<Enter>"
    "g2<Enter>e<Down>w<Enter>";
constexpr size_t kChangedQuestions = 4;

std::vector<PlayerRecord> Players() {
  std::vector<PlayerRecord> players(3);
  for (size_t p = 0; p < players.size(); ++p) {
    players[p].playerData.fill(uint8_t(0xA0 + p));
    for (size_t k = 0; k < kQuestionFlagCount; ++k)
      players[p].questionFlags[k] = uint8_t((k + 2 * p) % 5);
  }
  return players;
}

const char* const kDoorFiles[] = {"QZDATA.DAT", "QZUSER.DAT", "UPLOAD.DAT", "UPLOAD.BAK"};
using Files = std::map<std::string, std::string>;

struct Door {
  TempDir dir;
  std::vector<ScreenModel> screensAtKeys;

  Door() {
    dir.Write("QZRILL.CFG", ConfigBytes());
    dir.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(8)));
    dir.Write("QZUSER.DAT", PackPlayers(Players()));
    auto uploads = NumberedQuestions(5);
    for (auto& u : uploads) u.question1.Set("Upload " + std::string(u.question1.Text().substr(9)));
    dir.Write("UPLOAD.DAT", PackQuestions(uploads));
  }

  // `atKey`, when given, runs before each key is read, as the terminal looks for a signal.
  ProgramOutcome Run(const std::string& keys,
                     const std::function<void(const ScriptedBackend&)>& atKey = {}) {
    ScriptedBackend backend;
    backend.onKeyRead = [this, &backend, &atKey](const ScreenModel& screen) {
      screensAtKeys.push_back(screen);
      if (atKey) atKey(backend);
    };
    Script(backend, keys);
    Console console(backend);
    return RunEditor(console, dir.Path(), {});
  }
  // A run that stops before it ends, as a dropped connection stops it.
  void Interrupted(const std::string& keys) { ASSERT_EQ(Run(keys).exitCode, kExitScriptExhausted); }

  Files Take() const {
    Files files;
    for (const char* name : kDoorFiles)
      files[name] = dir.Exists(name) ? dir.Read(name) : std::string("(absent)");
    return files;
  }
  // Journals and their temporary or set-aside copies.
  std::vector<std::string> JournalFiles() const {
    std::vector<std::string> found;
    for (const std::string& name : dir.List())
      if (name.find(".R") != std::string::npos && name.find(".DAT") == std::string::npos)
        found.push_back(name);
    return found;
  }
};

struct FileCase {
  const char* name;
  const char* choice;  // the key that picks the question file
  const char* journal;
};

void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.name;
}

class Recovery : public ::testing::TestWithParam<FileCase> {};

TEST_P(Recovery, YesGivesTheFilesOfAnUninterruptedRunAndNoThoseOfTheInterruptedOne) {
  const FileCase& c = GetParam();
  Door uninterrupted;
  ASSERT_EQ(uninterrupted.Run(c.choice + kEdits + "<Esc>S").exitCode, 0);

  Door yes;
  yes.Interrupted(c.choice + kEdits);
  ASSERT_TRUE(yes.dir.Exists(c.journal));
  ASSERT_EQ(yes.Run(std::string(c.choice) + "Y<Esc>S").exitCode, 0);
  EXPECT_EQ(yes.Take(), uninterrupted.Take());
  EXPECT_EQ(yes.JournalFiles(), std::vector<std::string>{});

  Door no;
  no.Interrupted(c.choice + kEdits);
  Files interrupted = no.Take();
  const std::string journal = c.journal;
  const std::string journalBytes = no.dir.Read(journal);
  const std::string base = journal.substr(0, journal.find('.'));
  // Declined changes are abandoned with A: a save would still renumber and clear flags.
  // N is one key, where N is also Next: the journal is kept aside whole, never deleted, and
  // the closing lines say where; a second decline takes the next name.
  for (const std::string& aside : {base + ".R01", base + ".R02"}) {
    if (aside != base + ".R01") no.Interrupted(c.choice + kEdits);
    ProgramOutcome declined = no.Run(std::string(c.choice) + "N<Esc>A");
    ASSERT_EQ(declined.exitCode, 0);
    EXPECT_EQ(no.Take(), interrupted);
    EXPECT_EQ(declined.afterword, std::vector<std::string>{journal + " not recovered: kept as " +
                                                           aside + ", not applied."});
    EXPECT_FALSE(no.dir.Exists(journal));
  }
  EXPECT_EQ(no.JournalFiles(), (std::vector<std::string>{base + ".R01", base + ".R02"}));
  EXPECT_EQ(no.dir.Read(base + ".R01"), journalBytes);
}

// A run that is itself interrupted after taking the changes back keeps them, and the ones
// it added, for the start after it.
TEST_P(Recovery, TakenBackChangesSurviveASecondInterruption) {
  const FileCase& c = GetParam();
  Door uninterrupted;
  ASSERT_EQ(uninterrupted.Run(c.choice + kEdits + "g3<Enter>d<Esc>S").exitCode, 0);

  Door door;
  door.Interrupted(c.choice + kEdits);
  door.Interrupted(std::string(c.choice) + "Yg3<Enter>d");
  ASSERT_EQ(door.Run(std::string(c.choice) + "Y<Esc>S").exitCode, 0);
  EXPECT_EQ(door.Take(), uninterrupted.Take());
}

INSTANTIATE_TEST_SUITE_P(Files, Recovery,
                         ::testing::Values(FileCase{"Regular", "1", "QZDATA.RCV"},
                                           FileCase{"Uploads", "2", "UPLOAD.RCV"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecoveryPrompt, AsksInsideTheFrameIgnoresOtherKeysAndLeavesTheScreenAsBefore) {
  Door plain;
  ASSERT_EQ(plain.Run("1<Esc>A").exitCode, 0);
  Door door;
  door.Interrupted("1" + kEdits);
  struct stat st {};
  ASSERT_EQ(::stat(door.dir.File("QZDATA.RCV").c_str(), &st), 0);
  std::tm local{};
  std::time_t modified = st.st_mtime;
  localtime_r(&modified, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);

  door.screensAtKeys.clear();
  // Keys that are not Y or N, extended keys among them, change nothing; y in lower case is Y.
  ASSERT_EQ(door.Run("1xq<F1><Down><Enter><Esc>yq<Esc>A").exitCode, 0);
  ASSERT_GE(door.screensAtKeys.size(), 9u);
  const std::string question =
      "Recover " + std::to_string(kChangedQuestions) + " unsaved changes from " + when + "? (Y/N)";
  for (size_t k = 1; k <= 7; ++k) {
    const ScreenModel& prompt = door.screensAtKeys[k];
    std::string row = prompt.RowBytes(18);
    size_t at = row.find(question);
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_EQ(prompt.At(int(at) + 1, 18).attr, kAttrPromptRed);
    EXPECT_EQ(uint8_t(row[1]), 186) << "inside the frame";
    EXPECT_EQ(uint8_t(row[78]), 186) << "inside the frame";
    EXPECT_EQ(prompt.row, 18);
    EXPECT_EQ(prompt.col, int(at + question.size()) + 2);
  }
  // After y: the first record, with its pending edit, on the screen a plain start shows.
  const ScreenModel& first = door.screensAtKeys[8];
  const ScreenModel& expected = plain.screensAtKeys[1];
  for (int row : {1, 2, 3, 18, 20, 21, 22, 24, 25})
    EXPECT_EQ(first.RowBytes(row), expected.RowBytes(row)) << row;
  EXPECT_EQ(first.col, expected.col);
  EXPECT_EQ(first.row, expected.row);
  EXPECT_EQ(TrimRight(first.Text(3, 10, 76)), "XYQuestion 1");
  EXPECT_EQ(TrimRight(first.Text(25, 4, 9)), "7");
}

TEST(RecoveryPrompt, OneChangeIsSingular) {
  Door door;
  door.Interrupted("1d");
  door.screensAtKeys.clear();
  ASSERT_EQ(door.Run("1Y<Esc>A").exitCode, 0);
  EXPECT_NE(door.screensAtKeys[1].RowBytes(18).find("Recover 1 unsaved change from "),
            std::string::npos);
}

// The changes were saved or given up: nothing of the journal stays behind.
TEST(RecoveryJournalEnd, AbsentAfterEveryNormalEnd) {
  const struct {
    const char* first;  // a run before, interrupted; "" for none
    const char* keys;
  } cases[] = {
      {"", "1d<Esc>S"}, {"", "1d<Esc>M"},   {"", "2d<Esc>M"},   {"", "1dc1<Enter>2<Enter><Esc>A"},
      {"", "2d<Esc>S"}, {"1d", "1Y<Esc>S"}, {"1d", "1Y<Esc>A"}, {"2d", "2Yn<Esc>M"},
  };
  for (const auto& c : cases) {
    Door door;
    if (*c.first) door.Interrupted(c.first);
    ProgramOutcome outcome = door.Run(c.keys);
    EXPECT_EQ(outcome.exitCode, 0) << c.keys;
    EXPECT_EQ(door.JournalFiles(), std::vector<std::string>{}) << c.first << " then " << c.keys;
  }
}

// A stop during the "Done." pause (a hang-up, say) must not leave a journal of changes that
// are already saved: the next start would set it aside and report a mismatch.
TEST(RecoveryJournalEnd, GoneBeforeTheDonePause) {
  struct PauseWatch : ScriptedBackend {
    std::function<void()> atPause;
    void Delay(const ScreenModel& screen, int milliseconds) override {
      if (atPause) atPause();
      ScriptedBackend::Delay(screen, milliseconds);
    }
  };
  for (const char* keys : {"1d<Esc>S", "1d<Esc>M", "2d<Esc>S"}) {
    Door door;
    PauseWatch backend;
    std::vector<std::vector<std::string>> atPauses;
    backend.atPause = [&] { atPauses.push_back(door.JournalFiles()); };
    Script(backend, keys);
    Console console(backend);
    ASSERT_EQ(RunEditor(console, door.dir.Path(), {}).exitCode, 0) << keys;
    ASSERT_FALSE(atPauses.empty()) << keys;
    EXPECT_EQ(atPauses.back(), std::vector<std::string>{}) << keys;
  }
}

TEST(RecoveryJournalEnd, AFailedSaveKeepsTheChangesForTheNextStart) {
  Door door;
  std::string players = door.dir.Read("QZUSER.DAT");
  // A player file cut inside a record stops the save before anything is written.
  door.dir.Write("QZUSER.DAT", players + "x");
  ProgramOutcome failed = door.Run("1" + kEdits + "<Esc>S");
  ASSERT_NE(failed.exitCode, 0);
  ASSERT_FALSE(failed.afterword.empty());
  EXPECT_EQ(failed.afterword[0].rfind("Runtime error", 0), 0u);
  EXPECT_TRUE(door.dir.Exists("QZDATA.RCV"));

  Door uninterrupted;
  ASSERT_EQ(uninterrupted.Run("1" + kEdits + "<Esc>S").exitCode, 0);
  door.dir.Write("QZUSER.DAT", players);
  ASSERT_EQ(door.Run("1Y<Esc>S").exitCode, 0);
  EXPECT_EQ(door.Take(), uninterrupted.Take());
}

// A question file that changed since the journal was written must not get its changes: they
// would land on other questions. The journal is reported and kept for the operator.
TEST(RecoveryMismatch, ChangedFileOrDamagedJournalIsKeptAsideAndNotApplied) {
  const struct {
    const char* name;
    std::function<void(Door&)> spoil;
    std::string line;
  } cases[] = {
      {"byte changed",
       [](Door& d) {
         std::string bytes = d.dir.Read("QZDATA.DAT");
         bytes[297 * 6 + 70] ^= 1;
         d.dir.Write("QZDATA.DAT", bytes);
       },
       "QZDATA.RCV does not match QZDATA.DAT: kept as QZDATA.R01, not applied."},
      {"file shortened",
       [](Door& d) {
         std::string bytes = d.dir.Read("QZDATA.DAT");
         d.dir.Write("QZDATA.DAT", bytes.substr(0, bytes.size() - 297));
       },
       "QZDATA.RCV does not match QZDATA.DAT: kept as QZDATA.R01, not applied."},
      {"same size, other questions",
       [](Door& d) { d.dir.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(9)).substr(297)); },
       "QZDATA.RCV does not match QZDATA.DAT: kept as QZDATA.R01, not applied."},
      {"journal of the other file under this name",
       [](Door& d) {
         ::rename(d.dir.File("UPLOAD.RCV").c_str(), d.dir.File("QZDATA.RCV").c_str());
       },
       "QZDATA.RCV does not match QZDATA.DAT: kept as QZDATA.R01, not applied."},
      {"damaged journal",
       [](Door& d) {
         std::string bytes = d.dir.Read("QZDATA.RCV");
         bytes[kRecoveryHeaderSize + 20] ^= 1;
         d.dir.Write("QZDATA.RCV", bytes + "more");
       },
       "QZDATA.RCV cannot be read: kept as QZDATA.R01, not applied."},
      {"earlier copy kept aside",
       [](Door& d) {
         d.dir.Write("QZDATA.R01", "older");
         std::string bytes = d.dir.Read("QZDATA.DAT");
         bytes[3] ^= 1;
         d.dir.Write("QZDATA.DAT", bytes);
       },
       "QZDATA.RCV does not match QZDATA.DAT: kept as QZDATA.R02, not applied."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Door door;
    const bool otherFile = std::string(c.name).find("other file") != std::string::npos;
    door.Interrupted(otherFile ? "2d" : "1" + kEdits);
    c.spoil(door);
    std::string journal = door.dir.Read("QZDATA.RCV");
    Files before = door.Take();
    std::string aside = c.line.substr(c.line.find("kept as ") + 8, 10);

    ScriptedBackend backend;
    Script(backend, "1<Esc>A");
    Console console(backend);
    ProgramOutcome outcome = RunEditor(console, door.dir.Path(), {});
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.afterword, std::vector<std::string>{c.line});
    EXPECT_EQ(door.Take(), before) << "nothing applied";
    EXPECT_FALSE(door.dir.Exists("QZDATA.RCV"));
    EXPECT_EQ(door.dir.Read(aside), journal);
    // The line stood in the frame during a pause, with the frame around it.
    bool shown = false;
    for (const ScreenModel& screen : backend.ScreensAtDelay())
      shown = shown || screen.RowBytes(18).find(c.line) != std::string::npos;
    EXPECT_TRUE(shown);
  }
}

TEST(RecoveryMismatch, TheOtherFilesJournalIsLeftAlone) {
  Door door;
  door.Interrupted("2d");
  std::string uploadJournal = door.dir.Read("UPLOAD.RCV");
  ASSERT_FALSE(uploadJournal.empty());
  ProgramOutcome outcome = door.Run("1d<Esc>S");
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.afterword, std::vector<std::string>{});
  EXPECT_EQ(door.dir.Read("UPLOAD.RCV"), uploadJournal);
  EXPECT_EQ(door.JournalFiles(), std::vector<std::string>{"UPLOAD.RCV"});
}

// The game appends uploads while the editor runs: the positions of the questions the journal
// changed are unchanged, so its changes still apply.
TEST(RecoveryMismatch, UploadsAppendedSinceStillTakeTheChanges) {
  const std::string appended = PackQuestions({MakeQuestion(6, 2, "Fresh upload")});
  Door uninterrupted;
  uninterrupted.dir.Write("UPLOAD.DAT", uninterrupted.dir.Read("UPLOAD.DAT") + appended);
  ASSERT_EQ(uninterrupted.Run("2" + kEdits + "<Esc>S").exitCode, 0);

  Door door;
  door.Interrupted("2" + kEdits);
  door.dir.Write("UPLOAD.DAT", door.dir.Read("UPLOAD.DAT") + appended);
  ASSERT_EQ(door.Run("2Y<Esc>S").exitCode, 0);
  EXPECT_EQ(door.Take(), uninterrupted.Take());
}

TEST(RecoveryTornEntry, ACutOffLastEntryIsDroppedAndTheRestApplied) {
  Door uninterrupted;
  ASSERT_EQ(uninterrupted.Run("1" + kEdits + "<Esc>S").exitCode, 0);
  for (size_t cut : {size_t(1), size_t(9), size_t(200), kRecoveryEntrySize - 1}) {
    Door door;
    door.Interrupted("1" + kEdits);
    // The start of one more entry, as a power cut during its write leaves it.
    std::string entry = FormatRecoveryEntry(7, MakeQuestion(8, 1, "never finished"));
    door.dir.Write("QZDATA.RCV", door.dir.Read("QZDATA.RCV") + entry.substr(0, cut));
    door.screensAtKeys.clear();
    ASSERT_EQ(door.Run("1Y<Esc>S").exitCode, 0) << cut;
    EXPECT_NE(door.screensAtKeys[1].RowBytes(18).find(
                  "Recover " + std::to_string(kChangedQuestions) + " unsaved changes"),
              std::string::npos)
        << cut;
    EXPECT_EQ(door.Take(), uninterrupted.Take()) << cut;
  }
}

// A stop while a line is being typed (a hangup or SIGTERM, which the terminal turns into a
// thrown stop at its next key read, or the key script running out as a dropped connection
// does) keeps what the field editor holds, as ENTER would: the next start offers it back.
TEST(RecoveryOfTyping, TheLineBeingTypedWhenTheRunStopsIsOfferedBack) {
  const char* const typings[] = {
      "eXY",                         // the first question line
      "g3<Enter>e<Down>zz<Bs>",      // the second line of another question
      "nde<Down><Down>ab",           // the answer of a question already deleted
      "eAB<Down>cd<Up><Home><Del>",  // two lines, the first changed again
  };
  const struct {
    const char* name;
    int exitCode;
  } stops[] = {{"keys ran out", kExitScriptExhausted},
               {"SIGHUP", kExitBySignal + SIGHUP},
               {"SIGTERM", kExitBySignal + SIGTERM}};
  for (const char* typing : typings) {
    Door reference;
    ASSERT_EQ(reference.Run(std::string("1") + typing + "<Enter><Esc>S").exitCode, 0);
    for (const auto& stop : stops) {
      SCOPED_TRACE(std::string(typing) + ", " + stop.name);
      Door door;
      const int code = stop.exitCode;
      ProgramOutcome stopped = door.Run(std::string("1") + typing, [code](const auto& keys) {
        if (keys.Pending() == 0 && code != kExitScriptExhausted) throw ProgramStop{code, ""};
      });
      ASSERT_EQ(stopped.exitCode, stop.exitCode);
      ASSERT_TRUE(door.dir.Exists("QZDATA.RCV"));
      ASSERT_EQ(door.Run("1Y<Esc>S").exitCode, 0);
      EXPECT_EQ(door.Take(), reference.Take());
    }
  }
}

// Keys that typed nothing leave nothing to offer back.
TEST(RecoveryOfTyping, AStopBeforeAnyTextChangedKeepsNothing) {
  Door door;
  door.Interrupted("1e<Right><Down><Ins><F1>");
  EXPECT_EQ(door.JournalFiles(), std::vector<std::string>{});
}

// A kill cannot be caught: the line being typed reaches the journal at least once a flush
// interval while keys keep changing it, so a kill loses no more than the last interval's
// typing.
TEST(RecoveryOfTyping, TypingIsJournaledEveryFlushIntervalWithoutEnter) {
  Door door;
  auto lastTyped = [&door] {
    RecoveredChanges changes;
    if (!door.dir.Exists("QZDATA.RCV") ||
        !ParseRecoveryJournal(door.dir.Read("QZDATA.RCV"), changes) || changes.entries.empty())
      return std::string("(none)");
    return std::string(changes.entries.back().record.question1.Text());
  };
  std::string beforeC, beforeD;
  ProgramOutcome run = door.Run("1eABCD", [&](const ScriptedBackend& keys) {
    if (keys.Pending() == 2) {  // C is next: the operator paused past the interval
      beforeC = lastTyped();
      std::this_thread::sleep_for(kRecoveryFlushInterval + std::chrono::milliseconds(100));
    }
    if (keys.Pending() == 1) beforeD = lastTyped();
  });
  ASSERT_EQ(run.exitCode, kExitScriptExhausted);
  EXPECT_EQ(beforeC, "(none)");  // within the first interval nothing is written yet
  EXPECT_EQ(beforeD, "ABCQuestion 1");
  EXPECT_EQ(lastTyped(), "ABCDQuestion 1");  // and the stop keeps the rest
}

// The disk fills while the editor runs: the background flush of the journal fails, and the
// operator is told once, with the system's words; once flushes work again, that is said too.
TEST(RecoveryJournalFlush, AFailingFlushIsShownOnceAndItsRecoveryToo) {
  Door door;
  std::vector<ScreenModel> pauses;
  std::unique_ptr<ScopedSyncFault> diskFull;
  const auto pastAFlush = kRecoveryFlushInterval + std::chrono::milliseconds(500);
  // D stores a change (the journal is made), N, D stores another (appended: a flush is due).
  ProgramOutcome run = door.Run("1DNDNNNN", [&](const ScriptedBackend& keys) {
    if (keys.Pending() == 4) {
      diskFull = std::make_unique<ScopedSyncFault>(ENOSPC);
      std::this_thread::sleep_for(pastAFlush);
    }
    if (keys.Pending() == 2) {
      diskFull.reset();
      std::this_thread::sleep_for(pastAFlush);
    }
    if (keys.Pending() == 0) pauses = keys.ScreensAtDelay();
  });
  ASSERT_EQ(run.exitCode, kExitScriptExhausted);
  std::vector<std::string> shown;
  for (const ScreenModel& pause : pauses) {
    std::string row = pause.Text(3, 18, 74);  // inside the frame
    row.erase(0, row.find_first_not_of(' '));
    row.erase(row.find_last_not_of(' ') + 1);
    shown.push_back(row);
  }
  const std::vector<std::string> expected = {
      std::string("Unsaved changes cannot be kept: ") + std::strerror(ENOSPC) + ".",
      "Unsaved changes are kept again."};
  EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace qz::testing
