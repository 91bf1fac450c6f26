// Saving and merging: what reaches the question files and the player file, and what the
// save box shows on the way.
#include "editor/saving.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "door/door_writer.h"
#include "door/private/save_journal.h"
#include "editor/editor.h"
#include "support/scripted_console.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

// Each written question as (its Number before the save, its new number); an appended
// upload, new to every player, has the old number 0.
using Moves = std::vector<std::pair<int64_t, int64_t>>;

// The flag rule, stated record by record: a new number takes the flag byte that the old
// number had before the save began; a question without a flag byte brings a cleared one,
// and a byte that no written question takes is cleared.
PlayerRecord MovedFlags(const PlayerRecord& before, const Moves& moves) {
  // Starting from a copy keeps the player data bytes as they were, since a save moves flags and
  // nothing else of a player. Clearing the flags first gives 0 to a byte that no move reaches.
  PlayerRecord after = before;
  after.questionFlags.fill(0);
  for (auto [oldNumber, newNumber] : moves) {
    // Questions numbered above 500 exist but have no flag byte. Without this check, new number 501
    // would write past the flags.
    if (newNumber < 1 || newNumber > 500) continue;
    bool hasFlag = oldNumber >= 1 && oldNumber <= 500;
    // The flag is read from `before`, not `after`, because moves overlap: with {2, 1} and {3, 2},
    // byte 2 is both a source and a target. Numbers count from 1 and the array from 0, hence the
    // -1.
    after.questionFlags[newNumber - 1] = hasFlag ? before.questionFlags[oldNumber - 1] : 0;
  }
  return after;
}

// Questions 1 to `count` keep their numbers.
Moves Unmoved(int64_t count) {
  // Unmoved(3) gives {1, 1}, {2, 2}, {3, 3}. MovedFlags then keeps flags 1 to 3 and clears 4 to
  // 500.
  Moves moves;
  for (int64_t n = 1; n <= count; ++n) moves.push_back({n, n});
  return moves;
}

// `moves`, then `count` uploads appended after them.
Moves WithAppended(Moves moves, int count) {
  // Written questions are numbered without gaps, so the size of `moves` is the last number in use.
  // This needs one entry per written question: after Unmoved(6), two uploads become {0, 7} and {0,
  // 8}.
  int64_t next = int64_t(moves.size());
  for (int i = 0; i < count; ++i) moves.push_back({0, ++next});
  return moves;
}

// The same moves apply to each player, because a question's new number does not depend on who
// answered it.
std::string MovedPlayers(const std::vector<PlayerRecord>& players, const Moves& moves) {
  std::vector<PlayerRecord> after;
  for (const PlayerRecord& p : players) after.push_back(MovedFlags(p, moves));
  return PackPlayers(after);
}

// Players whose bytes all differ from their neighbours, so any misplaced byte shows.
std::vector<PlayerRecord> Players(int count) {
  // The patterns depend on both the player and the offset, so a record that lands on another
  // player's place shows as well as a shift inside a record.
  std::vector<PlayerRecord> players(count);
  for (int p = 0; p < count; ++p) {
    // Adjacent bytes of one player differ by 7 and the same byte of adjacent players by 31, both
    // modulo 256.
    for (size_t j = 0; j < kPlayerDataSize; ++j)
      players[p].playerData[j] = uint8_t(p * 31 + j * 7 + 1);
    // For example, player 0 has flag 37 for question 2 and player 1 has flag 11 for question 1.
    // The values are arbitrary bytes, so a save that reduced flags to 0 and 1 would fail the
    // comparison.
    for (size_t k = 0; k < kQuestionFlagCount; ++k)
      players[p].questionFlags[k] = uint8_t((k * 37 + p * 11) % 251);
  }
  return players;
}

// The numbers start at 1 again and so collide with those of the regular questions. A merge has to
// give the uploads new ones.
std::vector<QuestionRecord> Uploads(int count) {
  std::vector<QuestionRecord> records;
  for (int i = 1; i <= count; ++i)
    records.push_back(MakeQuestion(uint16_t(i), 2, "Upload " + std::to_string(i), "", "UP"));
  return records;
}

// `records` in order, numbered 1, 2, 3, ...
std::string Renumbered(std::vector<QuestionRecord> records) {
  // `records` is taken by value, so the caller's records keep their old numbers and can still be
  // used to work out expected flags.
  for (size_t i = 0; i < records.size(); ++i) records[i].number = uint16_t(i + 1);
  return PackQuestions(records);
}

// Byte-for-byte comparison that names the first difference instead of printing both files.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // When one string is the start of the other, the loop ends at the shorter length, and the two
  // sizes in the message tell that case apart.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at byte " << at;
}

// A test changes `regular` and `players` first and then calls Lay, which writes them out. After
// that the two vectors and the two byte strings remain as the state before the save, from which
// expected results are built.
struct Door {
  TempDir dir;
  std::vector<QuestionRecord> regular = NumberedQuestions(6);
  std::vector<PlayerRecord> players = Players(3);
  std::string regularBytes, playerBytes;

  void Lay(bool withPlayers = true) {
    dir.Write("QZRILL.CFG", ConfigBytes());
    regularBytes = PackQuestions(regular);
    dir.Write("QZDATA.DAT", regularBytes);
    // The bytes are packed even when no player file is written, so that a test can lay its own
    // variant of them, as the one with a cut player file does.
    playerBytes = PackPlayers(players);
    if (withPlayers) dir.Write("QZUSER.DAT", playerBytes);
  }
  void LayUploads(const std::vector<QuestionRecord>& uploads) {
    dir.Write("UPLOAD.DAT", PackQuestions(uploads));
  }
};

struct EditorRun {
  ScriptedBackend backend;
  ProgramOutcome outcome;
  // The last pause is the one after a finished save. The list must not be empty, which is why
  // ExpectDoneLines checks the delays before it calls this.
  const ScreenModel& LastPause() const { return backend.ScreensAtDelay().back(); }
};

// The console lives just for the run, while the backend stays in `run`, so its screens and delays
// can still be examined afterwards.
void RunKeys(const Door& door, const std::string& keys, EditorRun& run) {
  Script(run.backend, keys);
  Console console(run.backend);
  run.outcome = RunEditor(console, door.dir.Path(), {});
}

// A failed ASSERT here leaves this helper but not the calling test, which goes on to its file
// comparisons.
void ExpectDoneLines(const EditorRun& run, const std::string& fileName, int written) {
  ASSERT_EQ(run.outcome.exitCode, 0) << ::testing::PrintToString(run.outcome.afterword);
  ASSERT_FALSE(run.backend.Delays().empty());
  EXPECT_EQ(run.backend.Delays().back(), 2000);
  const ScreenModel& screen = run.LastPause();
  // Both question file names have 10 characters, so the line is 10 + 10 + 5 + 5 = 30 long and
  // "Done." begins at column 25 + 25 = 50, where the colour is checked again below.
  EXPECT_EQ(screen.Text(25, 13, 30), "Rewriting " + fileName + ".....Done.");
  std::string count = std::to_string(written) + " Records Written.";
  EXPECT_EQ(screen.Text(29, 14, int(count.size())), count);
  EXPECT_EQ(screen.At(25, 13).attr, 63);
  EXPECT_EQ(screen.At(50, 13).attr, 63);
  EXPECT_EQ(screen.At(29, 14).attr, 63);
}

// The comparison is with the whole directory, so a temporary file, lock or journal left behind by
// a save fails it too. The list is sorted here to match the order that List returns.
void ExpectOnlyFiles(const Door& door, std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  EXPECT_EQ(door.dir.List(), names);
}

TEST(Saving, DeletedRecordsLeaveAndFlagsFollowTheirQuestionsInEitherDeletionOrder) {
  // A deletion marks a question and leaves positions alone until the save, so G5 still reaches the
  // original question 5 after question 4 was deleted. Both orders must therefore give the same
  // files.
  for (const char* deletions : {"G4<Enter>DG5<Enter>D", "G5<Enter>DG4<Enter>D"}) {
    SCOPED_TRACE(deletions);
    Door door;
    door.Lay();
    EditorRun run;
    RunKeys(door, std::string("1") + deletions + "<Esc>S", run);
    ExpectDoneLines(run, "QZDATA.DAT", 4);
    auto& r = door.regular;
    // Questions 4 and 5 go, and the old question 6 becomes number 4, taking its flag byte along as
    // the move {6, 4}.
    EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), Renumbered({r[0], r[1], r[2], r[5]})));
    EXPECT_TRUE(SameBytes(door.dir.Read("QZUSER.DAT"),
                          MovedPlayers(door.players, {{1, 1}, {2, 2}, {3, 3}, {6, 4}})));
    ExpectOnlyFiles(door, {"QZDATA.DAT", "QZRILL.CFG", "QZUSER.DAT"});
  }
}

TEST(Saving, SaveWithoutChangesKeepsEveryQuestionAndItsFlags) {
  Door door;
  door.Lay();
  EditorRun run;
  RunKeys(door, "1<Esc>S", run);
  ExpectDoneLines(run, "QZDATA.DAT", 6);
  EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), door.regularBytes));
  // Flags of questions 1 to 6 as they were; the bytes past the last question are cleared.
  EXPECT_TRUE(SameBytes(door.dir.Read("QZUSER.DAT"), MovedPlayers(door.players, Unmoved(6))));
}

TEST(Saving, SavePromptTakesLettersInEitherCaseAndScanCodes) {
  struct Case {
    const char* keys;
    bool saved;
    bool merged;
  };
  // Extended keys count by their scan code read as a letter: <Del> is 83, which is S, and <Right>
  // is 77, which is M. <Up> is 72, an H, and is ignored like x, q and <Enter>.
  for (const Case& c :
       {Case{"s", true, false}, Case{"x<Up><Del>", true, false}, Case{"m", true, true},
        Case{"<Right>", true, true}, Case{"q<Enter>a", false, false}}) {
    SCOPED_TRACE(c.keys);
    Door door;
    door.Lay();
    door.LayUploads(Uploads(2));
    EditorRun run;
    RunKeys(door, std::string("1D<Esc>") + c.keys, run);
    EXPECT_EQ(run.outcome.exitCode, 0);
    // The first question is deleted before the prompt, so a save is bound to change the question
    // file and unchanged bytes mean that none took place.
    EXPECT_EQ(door.dir.Read("QZDATA.DAT") != door.regularBytes, c.saved);
    EXPECT_EQ(door.dir.Exists("UPLOAD.BAK"), c.merged);
    EXPECT_EQ(door.dir.Exists("UPLOAD.DAT"), !c.merged);
  }
}

TEST(Saving, ThreeQuestionsWithTheSecondDeleted) {
  Door door;
  door.regular = NumberedQuestions(3);
  // Blank players make the three flags set below the only ones that are not 0, so the expected
  // result can be written out by hand.
  door.players.assign(2, PlayerRecord{});
  door.players[0].questionFlags[0] = 1;
  door.players[0].questionFlags[1] = 1;
  door.players[1].questionFlags[2] = 1;
  door.Lay();
  EditorRun run;
  RunKeys(door, "1ND<Esc>S", run);
  ExpectDoneLines(run, "QZDATA.DAT", 2);
  auto after = door.players;
  after[0].questionFlags[1] = 0;  // 1, 1, 0 becomes 1, 0, 0
  after[1].questionFlags[1] = 1;  // 0, 0, 1 becomes 0, 1, 0: no question takes number 3
  after[1].questionFlags[2] = 0;
  EXPECT_TRUE(SameBytes(door.dir.Read("QZUSER.DAT"), PackPlayers(after)));
}

TEST(Saving, PlayerFilesOfAnySizeAreRewritten) {
  // With 0 players the file exists but holds no record, which differs from having no player file
  // at all. The larger counts check that records far into the file get the same moves.
  for (int count : {0, 800, 1000}) {
    SCOPED_TRACE(count);
    Door door;
    door.players = Players(count);
    door.Lay();
    EditorRun run;
    RunKeys(door, "1D<Esc>S", run);
    ExpectDoneLines(run, "QZDATA.DAT", 5);
    EXPECT_TRUE(SameBytes(door.dir.Read("QZUSER.DAT"),
                          MovedPlayers(door.players, {{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}})));
  }
}

TEST(Saving, BrokenPlayerFileStopsWithEveryFileUnchanged) {
  struct Case {
    const char* name;
    size_t trailingBytes;
    bool directory;  // a directory in the player file's place cannot be read as one
    int exitCode;
    const char* message;
  };
  // The cut file ends in 10 bytes that do not make a whole record and fails while it is copied.
  // The directory already fails when it is opened. Each has its own exit code and message.
  for (const Case& c :
       {Case{"cut", 10, false, 100, "Runtime error 100 at copying the player flags of QZUSER.DAT"},
        Case{"a directory", 0, true, 5,
             "Runtime error 5 at opening the player file QZUSER.DAT, which is not a regular "
             "file (Is a directory)"}}) {
    SCOPED_TRACE(c.name);
    Door door;
    // The player file is left out here because the case puts its own broken one, or a directory,
    // in that place.
    door.Lay(false);
    std::string players = door.playerBytes + std::string(c.trailingBytes, 'x');
    if (c.directory) {
      ASSERT_EQ(mkdir(door.dir.File("QZUSER.DAT").c_str(), 0755), 0);
    } else {
      door.dir.Write("QZUSER.DAT", players);
    }
    // Taken after the broken player file is in place, so the comparison below covers just what the
    // run adds or removes.
    auto before = door.dir.List();
    EditorRun run;
    RunKeys(door, "1D<Esc>M", run);
    EXPECT_EQ(run.outcome.exitCode, c.exitCode);
    EXPECT_EQ(run.outcome.afterword, std::vector<std::string>{c.message});
    // The unsaved change waits in its recovery journal for the next start; nothing else is new.
    auto after = door.dir.List();
    auto journal = std::find(after.begin(), after.end(), "QZDATA.RCV");
    // This has to stop the test when the journal is missing, since erasing the end iterator is
    // undefined.
    ASSERT_NE(journal, after.end());
    after.erase(journal);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), door.regularBytes));
    // A directory has no bytes to compare. That it is still there follows from the file list.
    if (!c.directory) {
      EXPECT_TRUE(SameBytes(door.dir.Read("QZUSER.DAT"), players));
    }
  }
}

TEST(Saving, WithoutAPlayerFileTheQuestionsAreSavedAndNoPlayerFileIsMade) {
  for (const char* keys : {"1D<Esc>S", "1D<Esc>M"}) {
    SCOPED_TRACE(keys);
    Door door;
    door.Lay(false);
    auto uploads = Uploads(2);
    door.LayUploads(uploads);
    EditorRun run;
    RunKeys(door, keys, run);
    // The last key is the choice at the save prompt. One of the six questions is deleted, so S
    // writes 5 records and M writes 5 + 2 = 7.
    bool merged = std::string(keys).back() == 'M';
    ExpectDoneLines(run, "QZDATA.DAT", merged ? 7 : 5);
    auto all = std::vector<QuestionRecord>(door.regular.begin() + 1, door.regular.end());
    if (merged) all.insert(all.end(), uploads.begin(), uploads.end());
    EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), Renumbered(all)));
    // A merge turns UPLOAD.DAT into UPLOAD.BAK, while a plain save leaves the uploads waiting.
    // Neither list has a QZUSER.DAT, as a save must not create one.
    if (merged) {
      ExpectOnlyFiles(door, {"QZDATA.DAT", "QZRILL.CFG", "UPLOAD.BAK"});
    } else {
      ExpectOnlyFiles(door, {"QZDATA.DAT", "QZRILL.CFG", "UPLOAD.DAT"});
    }
  }
}

TEST(Saving, UploadSaveNeverTouchesAPlayerFile) {
  for (bool withPlayers : {true, false}) {
    SCOPED_TRACE(withPlayers);
    Door door;
    door.Lay(withPlayers);
    auto uploads = Uploads(3);
    door.LayUploads(uploads);
    struct stat before {};
    if (withPlayers) {
      ASSERT_EQ(stat(door.dir.File("QZUSER.DAT").c_str(), &before), 0);
    }
    EditorRun run;
    RunKeys(door, "2D<Esc>S", run);
    ExpectDoneLines(run, "UPLOAD.DAT", 2);
    EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.DAT"), Renumbered({uploads[1], uploads[2]})));
    EXPECT_FALSE(door.dir.Exists("Player.TMP"));
    if (!withPlayers) continue;
    struct stat after {};
    ASSERT_EQ(stat(door.dir.File("QZUSER.DAT").c_str(), &after), 0);
    // A player file that is replaced by renaming a new one over it gets another inode, even if its
    // bytes are equal. The same inode shows that no such replacement happened.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(SameBytes(door.dir.Read("QZUSER.DAT"), door.playerBytes));
  }
}

TEST(Merging, UploadsFollowTheRegularQuestionsAndBecomeTheBackup) {
  Door door;
  door.regular = NumberedQuestions(10);
  door.Lay();
  auto uploads = Uploads(3);
  uploads[2].number = 77;  // an upload's own number means nothing once merged
  door.LayUploads(uploads);
  std::string uploadBytes = door.dir.Read("UPLOAD.DAT");
  EditorRun run;
  RunKeys(door, "1<Esc>M", run);
  ExpectDoneLines(run, "QZDATA.DAT", 13);
  auto all = door.regular;
  all.insert(all.end(), uploads.begin(), uploads.end());
  EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), Renumbered(all)));
  // The backup holds the uploads as they arrived, so the third still has number 77 there although
  // it became question 13 in QZDATA.DAT.
  EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.BAK"), uploadBytes));
  // Flags 1 to 10 stay, 11 to 13 start cleared for the merged uploads, and the bytes after them
  // are cleared because no question has those numbers.
  EXPECT_TRUE(SameBytes(door.dir.Read("QZUSER.DAT"),
                        MovedPlayers(door.players, WithAppended(Unmoved(10), 3))));
  ExpectOnlyFiles(door, {"QZDATA.DAT", "QZRILL.CFG", "QZUSER.DAT", "UPLOAD.BAK"});
}

TEST(Merging, EveryMergeAddsItsUploadsOnceAndToTheBackup) {
  Door door;
  door.Lay();
  auto all = door.regular;
  std::string backup;
  // The rounds share one door, so each merge starts from the files the previous one left. With 2,
  // 3 and 4 uploads the totals are 8, 11 and 15.
  for (int batch = 1; batch <= 3; ++batch) {
    SCOPED_TRACE(batch);
    auto uploads = Uploads(batch + 1);
    // Uploads of different batches would otherwise be alike, and a batch merged twice or in place
    // of another could go unnoticed.
    for (auto& u : uploads) u.answer.Set("BATCH " + std::to_string(batch));
    door.LayUploads(uploads);
    backup += door.dir.Read("UPLOAD.DAT");
    all.insert(all.end(), uploads.begin(), uploads.end());
    EditorRun run;
    RunKeys(door, "1<Esc>M", run);
    ExpectDoneLines(run, "QZDATA.DAT", int(all.size()));
    // The prompt is still in its row, which means that the "not found" message did not replace it.
    EXPECT_EQ(run.LastPause().Text(28, 12, 21), "Press <S>, <A> or <M>");
    EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), Renumbered(all)));
    EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.BAK"), backup));
    ExpectOnlyFiles(door, {"QZDATA.DAT", "QZRILL.CFG", "QZUSER.DAT", "UPLOAD.BAK"});
  }
}

TEST(Merging, AnOldBackupIsKeptAsItWasAheadOfTheNewUploads) {
  // A backup from elsewhere, ending in a partial record: its bytes are kept whole.
  Door door;
  door.Lay();
  std::string oldBackup = PackQuestions(Uploads(1)) + "tail";
  door.dir.Write("UPLOAD.BAK", oldBackup);
  // The new backup is built as another file and renamed into place, so the mode has to be carried
  // over to it. 0640 makes a default mode stand out.
  ASSERT_EQ(chmod(door.dir.File("UPLOAD.BAK").c_str(), 0640), 0);
  door.LayUploads(Uploads(2));
  std::string uploadBytes = door.dir.Read("UPLOAD.DAT");
  EditorRun run;
  RunKeys(door, "1<Esc>M", run);
  ExpectDoneLines(run, "QZDATA.DAT", 8);
  EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.BAK"), oldBackup + uploadBytes));
  struct stat st {};
  ASSERT_EQ(stat(door.dir.File("UPLOAD.BAK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Merging, AMergedUploadIsNewToEveryPlayerAfterADeletion) {
  // Question 2 of 3 goes; the upload merged next takes number 3, which player 0 had set.
  Door door;
  door.regular = NumberedQuestions(3);
  door.players.assign(2, PlayerRecord{});
  door.players[0].questionFlags[0] = 1;
  door.players[0].questionFlags[1] = 1;
  door.players[0].questionFlags[2] = 1;
  door.players[1].questionFlags[2] = 1;
  door.Lay();
  EditorRun deleting;
  // Old question 3 becomes 2 and this save clears byte 3. If the old flag stayed there, the upload
  // that takes number 3 would count as already answered by both players.
  RunKeys(door, "1ND<Esc>S", deleting);
  ExpectDoneLines(deleting, "QZDATA.DAT", 2);
  door.LayUploads(Uploads(1));
  EditorRun merging;
  RunKeys(door, "1<Esc>M", merging);
  ExpectDoneLines(merging, "QZDATA.DAT", 3);
  // `door.players` still holds the flags from before both runs, so the changes below are the
  // combined effect of the deletion and the merge.
  auto after = door.players;
  after[0].questionFlags[1] = 1;  // old 3 became 2
  after[0].questionFlags[2] = 0;  // the upload
  after[1].questionFlags[1] = 1;
  after[1].questionFlags[2] = 0;
  EXPECT_TRUE(SameBytes(door.dir.Read("QZUSER.DAT"), PackPlayers(after)));
}

TEST(Merging, WithoutUsableUploadsShowsWhyAndSavesAsSWould) {
  struct Case {
    const char* name;
    bool uploads;
    bool backup;
    const char* message;
  };
  for (const Case& c : {Case{"no uploads", false, false, "UPLOAD.DAT not found."},
                        Case{"only a backup", false, true, "UPLOAD.DAT not found."}}) {
    SCOPED_TRACE(c.name);
    Door door;
    door.Lay();
    if (c.uploads) door.LayUploads(Uploads(2));
    if (c.backup) door.dir.Write("UPLOAD.BAK", PackQuestions(Uploads(1)));
    std::string uploadBytes = door.dir.Read("UPLOAD.DAT");
    std::string backupBytes = door.dir.Read("UPLOAD.BAK");
    EditorRun run;
    RunKeys(door, "1D<Esc>M", run);
    ExpectDoneLines(run, "QZDATA.DAT", 5);
    const ScreenModel& screen = run.LastPause();
    // The message has 21 characters, exactly as many as "Press <S>, <A> or <M>", so it covers the
    // prompt completely. The loop checks the colour of columns 28 to 48, the same 21 cells.
    EXPECT_EQ(screen.Text(28, 12, 21), c.message);
    for (int col = 28; col < 49; ++col) EXPECT_EQ(screen.At(col, 12).attr, 180) << col;
    auto& r = door.regular;
    EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), Renumbered({r[1], r[2], r[3], r[4], r[5]})));
    EXPECT_EQ(door.dir.Exists("UPLOAD.DAT"), c.uploads);
    EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.DAT"), uploadBytes));
    EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.BAK"), backupBytes));
  }
}

TEST(Merging, EditsOfTheRegularFileApplyToItsOwnRecords) {
  Door door;
  door.Lay();
  auto uploads = Uploads(3);
  door.LayUploads(uploads);
  EditorRun run;
  RunKeys(door, "1D<Esc>M", run);  // the first regular question goes
  ExpectDoneLines(run, "QZDATA.DAT", 8);
  auto& r = door.regular;
  EXPECT_TRUE(
      SameBytes(door.dir.Read("QZDATA.DAT"),
                Renumbered({r[1], r[2], r[3], r[4], r[5], uploads[0], uploads[1], uploads[2]})));
  Moves moves;
  // Question 1 is deleted, so old 2 to 6 become 1 to 5. These are five moves, and WithAppended
  // therefore numbers the three uploads 6, 7 and 8.
  for (int old = 2; old <= 6; ++old) moves.push_back({old, old - 1});
  EXPECT_TRUE(
      SameBytes(door.dir.Read("QZUSER.DAT"), MovedPlayers(door.players, WithAppended(moves, 3))));
}

TEST(Merging, EditsOfTheUploadsApplyWhileTheyAreAppended) {
  Door door;
  door.Lay();
  auto uploads = Uploads(3);
  door.LayUploads(uploads);
  EditorRun run;
  // The uploads are the open file here, yet a merge rewrites QZDATA.DAT, and that is the name on
  // the screen. The count is 6 regular questions and 2 remaining uploads.
  RunKeys(door, "2ND<Esc>M", run);  // the second upload goes
  ExpectDoneLines(run, "QZDATA.DAT", 8);
  auto all = door.regular;
  all.push_back(uploads[0]);
  all.push_back(uploads[2]);
  EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), Renumbered(all)));
  // The deleted upload is never appended: two uploads take numbers 7 and 8, unset.
  EXPECT_TRUE(SameBytes(door.dir.Read("QZUSER.DAT"),
                        MovedPlayers(door.players, WithAppended(Unmoved(6), 2))));
}

// Direct calls with a prepared cache: edited versions and numbers the keys cannot make.
struct DirectSave {
  // Members are constructed in the order they are declared: the console needs the backend, and the
  // state needs the console and the door's directory. Changing the order would hand out references
  // to members not yet constructed.
  Door door;
  ScriptedBackend backend;
  Console console{backend};
  EditorState state{console, door.dir.Path()};

  // Call this after Lay and after the changes are stored in the cache. Cached positions count from
  // 0 in the file named here, so position 5 is its sixth record.
  void Save(const std::string& fileName, bool mergeFirst) {
    state.dataFileName = fileName;
    // The editor opens the door before anything else; only an opened door saves.
    ASSERT_EQ(state.door.Open(state.dir, {"QZM", {}}).result, DoorOpening::kOpen);
    ASSERT_EQ(state.session.Open(state.dir, fileName), kOk);
    // `mergeFirst` selects what M does at the save prompt, false what S does.
    RewriteQuestionFile(state, mergeFirst);
  }
};

TEST(Saving, CachedVersionsTakeThePlaceOfTheRecordsRead) {
  DirectSave save;
  save.door.Lay();
  auto edited = save.door.regular[5];
  edited.answer.Set("EDITED");
  edited.category = 9;
  save.state.browser.Cache().Store(5, edited);  // record 6 edited first,
  auto deleted = save.door.regular[4];
  // A deletion is an ordinary cached version whose category holds the mark. The save leaves out
  // such a record instead of writing it.
  deleted.category = kDeletedMark;
  save.state.browser.Cache().Store(4, deleted);  // then record 5 deleted
  save.Save(kRegularFile, false);
  // The edited sixth record moves up into place 5. The entries were stored as 5 and then 4, so the
  // save must look them up by position and not rely on the order of storing.
  auto& r = save.door.regular;
  EXPECT_TRUE(
      SameBytes(save.door.dir.Read("QZDATA.DAT"), Renumbered({r[0], r[1], r[2], r[3], edited})));
}

TEST(Merging, CachedUploadVersionsAreAppended) {
  DirectSave save;
  save.door.Lay();
  auto uploads = Uploads(2);
  save.door.LayUploads(uploads);
  auto edited = uploads[1];
  edited.question1.Set("Edited upload");
  // The position belongs to the upload file, not to the merged one. Taken as a position in
  // QZDATA.DAT, this edit would replace the second regular question.
  save.state.browser.Cache().Store(1, edited);
  save.Save(kUploadFile, true);
  auto all = save.door.regular;
  all.push_back(uploads[0]);
  all.push_back(edited);
  EXPECT_TRUE(SameBytes(save.door.dir.Read("QZDATA.DAT"), Renumbered(all)));
}

TEST(Saving, UploadsWithRepeatedNumbersAreTwoQuestions) {
  DirectSave save;
  save.door.Lay();
  auto uploads = Uploads(3);
  // With two uploads of the same number, a save that matched cached versions by number would drop
  // both or the wrong one. The position is what tells them apart.
  uploads[1].number = uploads[0].number;
  save.door.LayUploads(uploads);
  auto deleted = uploads[1];
  deleted.category = kDeletedMark;
  save.state.browser.Cache().Store(1, deleted);
  save.Save(kUploadFile, false);
  EXPECT_TRUE(SameBytes(save.door.dir.Read("UPLOAD.DAT"), Renumbered({uploads[0], uploads[2]})));
}

TEST(Saving, FlagsMoveByTheNumbersTheQuestionsHadBeforeTheSave) {
  struct Case {
    const char* name;
    std::vector<uint16_t> numbers;
    std::vector<int64_t> deletedPositions;
  };
  std::vector<uint16_t> long502;
  for (int n = 1; n <= 502; ++n) long502.push_back(uint16_t(n));
  std::vector<uint16_t> long505 = long502;
  long505.insert(long505.end(), {503, 504, 505});
  // With numbers 7, 3, 9, 1 the new question 1 takes flag 7 and the new question 4 takes flag 1.
  // With 2, 2, 5 the first two questions both take flag 2. With 0, 600, 4, 31999 only new question
  // 3 gets a flag, that of old 4.
  const Case cases[] = {
      {"numbers out of order", {7, 3, 9, 1}, {}},
      {"numbers repeated", {2, 2, 5}, {}},
      {"numbers without a flag byte", {0, 600, 4, 31999}, {}},
      // Old 501 and 502 come down to 499 and 500: they bring no flag.
      {"past 500, two deleted", long502, {0, 1}},
      // Nothing above 500 is touched; 501 to 503 stay beyond the flags.
      {"past 500, nothing deleted", long505, {}},
      // New numbers above the new count are cleared.
      {"shrinking", {1, 2, 3, 4, 5}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectSave save;
    auto& regular = save.door.regular;
    regular.clear();
    for (uint16_t n : c.numbers) regular.push_back(MakeQuestion(n, 1, "Q" + std::to_string(n)));
    save.door.players = Players(4);
    save.door.Lay();
    for (int64_t position : c.deletedPositions) {
      auto deleted = regular[position];
      deleted.category = kDeletedMark;
      save.state.browser.Cache().Store(position, deleted);
    }
    save.Save(kRegularFile, false);
    Moves moves;
    std::vector<QuestionRecord> kept;
    for (size_t i = 0; i < regular.size(); ++i) {
      // The test stores nothing but deletions, so a position found in the cache is a deleted
      // question.
      if (save.state.browser.Cache().Find(int64_t(i))) continue;
      kept.push_back(regular[i]);
      // The question has just been added to `kept`, so the size is already its new number, counted
      // from 1.
      moves.push_back({regular[i].number, int64_t(kept.size())});
    }
    EXPECT_TRUE(SameBytes(save.door.dir.Read("QZDATA.DAT"), Renumbered(kept)));
    EXPECT_TRUE(
        SameBytes(save.door.dir.Read("QZUSER.DAT"), MovedPlayers(save.door.players, moves)));
  }
}

TEST(Saving, ReplacedFilesKeepTheirNamesModesAndOwners) {
  Door door;
  door.Lay();
  // The door's files are found whatever the case of their names. The save must replace them under
  // the spelling they have and not put a second QZDATA.DAT beside qzdata.dat.
  ASSERT_EQ(rename(door.dir.File("QZDATA.DAT").c_str(), door.dir.File("qzdata.dat").c_str()), 0);
  ASSERT_EQ(rename(door.dir.File("QZUSER.DAT").c_str(), door.dir.File("QzUser.dat").c_str()), 0);
  ASSERT_EQ(chmod(door.dir.File("qzdata.dat").c_str(), 0640), 0);
  ASSERT_EQ(chmod(door.dir.File("QzUser.dat").c_str(), 0604), 0);
  bool root = geteuid() == 0;
  // Giving a file to another owner needs root, so ownership is checked just when the tests run as
  // root.
  if (root) {
    ASSERT_EQ(chown(door.dir.File("QzUser.dat").c_str(), 1234, 5678), 0);
  }
  EditorRun run;
  RunKeys(door, "1D<Esc>S", run);
  ASSERT_EQ(run.outcome.exitCode, 0);
  ExpectOnlyFiles(door, {"QZRILL.CFG", "QzUser.dat", "qzdata.dat"});
  struct stat data {
  }, players{};
  ASSERT_EQ(stat(door.dir.File("qzdata.dat").c_str(), &data), 0);
  ASSERT_EQ(stat(door.dir.File("QzUser.dat").c_str(), &players), 0);
  EXPECT_EQ(data.st_mode & 07777, 0640u);
  EXPECT_EQ(players.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(players.st_uid, 1234u);
    EXPECT_EQ(players.st_gid, 5678u);
  }
  EXPECT_EQ(door.dir.Read("qzdata.dat").size(), 5 * kQuestionRecordSize);
}

TEST(Saving, PlantedLinksUnderTheTemporaryNamesAreNotFollowed) {
  Door door;
  door.Lay();
  TempDir elsewhere;
  elsewhere.Write("victim", "precious");
  // Both names a save uses for its temporary files already exist as links to a file outside the
  // door. Opening them for writing in the usual way would overwrite that file.
  ASSERT_EQ(symlink(elsewhere.File("victim").c_str(), door.dir.File("data.tmp").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.File("victim").c_str(), door.dir.File("Player.TMP").c_str()), 0);
  EditorRun run;
  RunKeys(door, "1D<Esc>S", run);
  ASSERT_EQ(run.outcome.exitCode, 0);
  EXPECT_TRUE(SameBytes(elsewhere.Read("victim"), "precious"));
  // The links are gone as well, and QZDATA.DAT and QZUSER.DAT stand under their own names.
  ExpectOnlyFiles(door, {"QZDATA.DAT", "QZRILL.CFG", "QZUSER.DAT"});
  EXPECT_EQ(door.dir.Read("QZDATA.DAT").size(), 5 * kQuestionRecordSize);
}

TEST(SaveJournal, StartUpCompletesAnInterruptedSave) {
  Door door;
  door.Lay();
  door.LayUploads(Uploads(2));
  std::string uploadBytes = door.dir.Read("UPLOAD.DAT");
  // The crash came after the question file's rename, before the others.
  std::string newQuestions = Renumbered({door.regular[0]});
  door.dir.Write("QZDATA.DAT", newQuestions);
  std::string newPlayers = PackPlayers(Players(1));
  door.dir.Write("Player.TMP", newPlayers);
  // The first rename has its result in place and no data.tmp left, so completing the save must
  // take a missing source as already done and go on to the other two.
  door.dir.Write(kJournalName, FormatJournal({{JournalRename::kReplace, "data.tmp", "QZDATA.DAT"},
                                              {JournalRename::kReplace, "Player.TMP", "QZUSER.DAT"},
                                              {JournalRename::kMove, "UPLOAD.DAT", "UPLOAD.BAK"}}));
  EditorRun run;
  // The run is abandoned with A, so the changes checked below come from the start-up and not from
  // a save.
  RunKeys(door, "1<Esc>A", run);
  EXPECT_EQ(run.outcome.exitCode, 0);
  EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), newQuestions));
  EXPECT_TRUE(SameBytes(door.dir.Read("QZUSER.DAT"), newPlayers));
  EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.BAK"), uploadBytes));
  ExpectOnlyFiles(door, {"QZDATA.DAT", "QZRILL.CFG", "QZUSER.DAT", "UPLOAD.BAK"});
}

TEST(SaveJournal, FreshUploadsAreNotMovedOverTheBackupAgain) {
  Door door;
  door.Lay();
  door.dir.Write("UPLOAD.BAK", PackQuestions(Uploads(1)));
  door.LayUploads(Uploads(3));  // arrived after the merge's rename, before its journal went
  std::string backupBytes = door.dir.Read("UPLOAD.BAK");
  std::string uploadBytes = door.dir.Read("UPLOAD.DAT");
  // Here UPLOAD.BAK exists already, which shows that the move was made. Repeating it would replace
  // the merged uploads in the backup with ones that were never merged.
  door.dir.Write(kJournalName, FormatJournal({{JournalRename::kMove, "UPLOAD.DAT", "UPLOAD.BAK"}}));
  EditorRun run;
  RunKeys(door, "1<Esc>A", run);
  EXPECT_EQ(run.outcome.exitCode, 0);
  EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.BAK"), backupBytes));
  EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.DAT"), uploadBytes));
  EXPECT_FALSE(door.dir.Exists(kJournalName));
}

TEST(SaveJournal, OnlyTheMergedUploadsAreDroppedWhenASecondMergeIsCompleted) {
  for (bool freshUploads : {false, true}) {
    SCOPED_TRACE(freshUploads ? "fresh uploads arrived" : "the merged uploads are there");
    Door door;
    door.Lay();
    door.LayUploads(Uploads(2));
    // The hard link gives the merged file a second name. As long as UPLOAD.DAT and UPLOAD.MRG are
    // the same file, UPLOAD.DAT holds merged uploads and can be dropped.
    ASSERT_EQ(link(door.dir.File("UPLOAD.DAT").c_str(), door.dir.File("UPLOAD.MRG").c_str()), 0);
    if (freshUploads) {
      // The merged file was removed before the crash; a caller has uploaded since.
      ASSERT_EQ(unlink(door.dir.File("UPLOAD.DAT").c_str()), 0);
      door.LayUploads(Uploads(1));
    }
    std::string uploadBytes = door.dir.Read("UPLOAD.DAT");
    door.dir.Write("UPLOAD.BAK", "old");
    // Plain words serve as contents because completing a journal renames and removes files without
    // reading records from them.
    door.dir.Write("UPLOAD.TMP", "old and merged");
    door.dir.Write(kJournalName,
                   FormatJournal({{JournalRename::kReplace, "UPLOAD.TMP", "UPLOAD.BAK"},
                                  {JournalRename::kDrop, "UPLOAD.DAT", "UPLOAD.MRG"}}));
    EditorRun run;
    RunKeys(door, "1<Esc>A", run);
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.BAK"), "old and merged"));
    // Merged uploads must go, or the next merge would add them a second time. Fresh ones must
    // stay, since they are in no other file yet.
    EXPECT_EQ(door.dir.Exists("UPLOAD.DAT"), freshUploads);
    if (freshUploads) {
      EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.DAT"), uploadBytes));
      ExpectOnlyFiles(door, {"QZDATA.DAT", "QZRILL.CFG", "QZUSER.DAT", "UPLOAD.BAK", "UPLOAD.DAT"});
    } else {
      ExpectOnlyFiles(door, {"QZDATA.DAT", "QZRILL.CFG", "QZUSER.DAT", "UPLOAD.BAK"});
    }
  }
}

TEST(SaveJournal, AJournalCutShortDecidedNothingAndGoes) {
  Door door;
  door.Lay();
  door.dir.Write("data.tmp", "new");
  // The closing "end" line is missing, so the journal was not completely written and its renames
  // do not count. QZDATA.DAT keeps its old contents although data.tmp is there.
  door.dir.Write(kJournalName, "QZM save journal 1\nreplace data.tmp QZDATA.DAT\n");
  EditorRun run;
  RunKeys(door, "1<Esc>A", run);
  EXPECT_EQ(run.outcome.exitCode, 0);
  EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), door.regularBytes));
  EXPECT_FALSE(door.dir.Exists(kJournalName));
}

TEST(SaveJournal, AJournalThatCannotBeCompletedIsReportedOnceAndKeptAside) {
  struct Case {
    const char* journal;
    const char* what;
  };
  const char* foreign = "names files that a save never renames";
  const char* garbage = "is not a save journal of this editor";
  // The first three journals have the right form but name the configuration, a path outside the
  // door, or a drop of the question file. The others fail on their form: an extra word or a wrong
  // first line.
  const Case cases[] = {
      {"QZM save journal 1\nreplace data.tmp QZRILL.CFG\nend\n", foreign},
      {"QZM save journal 1\nreplace ../data.tmp QZDATA.DAT\nend\n", foreign},
      {"QZM save journal 1\ndrop QZDATA.DAT UPLOAD.MRG\nend\n", foreign},
      {"QZM save journal 1\nreplace data.tmp QZDATA.DAT extra\nend\n", garbage},
      {"something else\nend\n", garbage},
      {"\x01\xffgarbage\nend\n", garbage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal);
    Door door;
    door.Lay();
    door.dir.Write("data.tmp", "new");
    // The first name for a copy set aside is taken, so the journal must go to QZSAVE.002 and leave
    // this one as it is.
    door.dir.Write("QZSAVE.001", "an earlier one");
    door.dir.Write(kJournalName, c.journal);
    EditorRun run;
    RunKeys(door, "1<Esc>A", run);
    EXPECT_EQ(run.outcome.exitCode, 0);
    std::vector<std::string> report = {
        std::string("QZSAVE.JNL ") + c.what + "; kept as QZSAVE.002.",
        "The last save may be incomplete: check QZDATA.DAT, QZUSER.DAT and UPLOAD.DAT."};
    EXPECT_EQ(run.outcome.afterword, report);
    // The report is on the screen during the first pause of the run, and the same lines come back
    // as the closing text.
    EXPECT_EQ(run.backend.ScreensAtDelay().front().Text(1, 1, int(report[0].size())), report[0]);
    EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), door.regularBytes));
    EXPECT_TRUE(SameBytes(door.dir.Read("QZRILL.CFG"), ConfigBytes()));
    EXPECT_TRUE(SameBytes(door.dir.Read("QZSAVE.002"), c.journal));
    EXPECT_TRUE(SameBytes(door.dir.Read("QZSAVE.001"), "an earlier one"));
    EXPECT_FALSE(door.dir.Exists(kJournalName));
    // The temporary file may hold the questions of the unfinished save, so it is left for the
    // operator.
    EXPECT_TRUE(door.dir.Exists("data.tmp"));
    // The journal now has another name, so a second start finds nothing to complete and reports
    // nothing.
    EditorRun again;
    RunKeys(door, "1<Esc>A", again);
    EXPECT_EQ(again.outcome.exitCode, 0);
    EXPECT_TRUE(again.outcome.afterword.empty());
  }
}

}  // namespace
}  // namespace qz::testing

namespace qz::testing {
namespace {

// A file's times move with the file system's clock, which ticks every few milliseconds; a
// test's save on a memory file system can take less, and a rewrite of a record in place then
// leaves the times as they were. The game's writes come seconds apart.
void WaitForTheNextClockTick() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The game at work on other nodes while a save or merge is made: what it writes between the
// rewrite and the commit, through the save core's seam.
struct GameWrites {
  const char* name;
  bool withPlayers;     // a player file exists when the save begins
  bool merge;           // M instead of S
  bool oldBackup;       // an earlier merge left UPLOAD.BAK
  bool changePlayer;    // the game rewrites the second player's record
  int appendedUploads;  // the game appends uploads
};

TEST(LiveGame, WritesDuringTheSaveAreInTheResult) {
  const GameWrites cases[] = {
      {"player record rewritten during S", true, false, false, true, 0},
      {"player record rewritten during M", true, true, false, true, 0},
      {"upload appended during the first M", true, true, false, false, 2},
      {"upload appended during a later M", true, true, true, false, 1},
      {"both during a later M", true, true, true, true, 1},
      {"first player file made during S", false, false, false, true, 0},
  };
  for (const GameWrites& c : cases) {
    SCOPED_TRACE(c.name);
    Door door;
    door.Lay(c.withPlayers);
    auto uploads = Uploads(3);
    auto backup = Uploads(2);
    if (c.merge) door.LayUploads(uploads);
    if (c.oldBackup) door.dir.Write("UPLOAD.BAK", PackQuestions(backup));
    std::vector<PlayerRecord> players = door.players;
    players[1].playerData.fill(0xEE);
    // Uploads are made from the first on and the three already laid are cut off, so the late ones
    // continue as "Upload 4" and "Upload 5" and can be told from them.
    auto late = Uploads(3 + c.appendedUploads);
    late.erase(late.begin(), late.begin() + 3);

    int calls = 0;
    SaveRequest request;
    request.dir = door.dir.Path();
    request.target = kRegularFile;
    request.mergeFirst = c.merge;
    SaveSteps steps;
    steps.beforeCommit = [&] {
      // The game writes during the first attempt alone. The save sees the change and starts again,
      // and the second attempt finds the files at rest, which makes the 2 attempts expected below.
      if (calls++ > 0) return;
      WaitForTheNextClockTick();
      // Player 1 has new data but the old flags, so the result must hold the new data with the
      // flags moved. In the last case this write creates the player file.
      if (c.changePlayer) door.dir.Write("QZUSER.DAT", PackPlayers(players));
      if (c.appendedUploads > 0) door.dir.Append("UPLOAD.DAT", PackQuestions(late));
    };
    SaveResult result;
    {
      DoorWriter writer;  // given up before the files are looked at, its lock file with it
      ASSERT_EQ(writer.Open(request.dir, {"test", {}}).result, DoorOpening::kOpen);
      ASSERT_FALSE(writer.Save(request, steps, result));
    }
    EXPECT_EQ(result.attempts, 2);

    auto questions = door.regular;
    Moves moves = Unmoved(6);
    if (c.merge) {
      questions.insert(questions.end(), uploads.begin(), uploads.end());
      questions.insert(questions.end(), late.begin(), late.end());
      // Late uploads belong to the same merge: with two of them, 6 + 3 + 2 = 11 questions are
      // written, and 7 to 11 start with cleared flags.
      moves = WithAppended(moves, 3 + c.appendedUploads);
    }
    EXPECT_EQ(result.written, int64_t(questions.size()));
    EXPECT_TRUE(SameBytes(door.dir.Read("QZDATA.DAT"), Renumbered(questions)));
    // Without a write by the game the second player still has the data that was laid, not the 0xEE
    // bytes prepared above.
    if (!c.changePlayer) players = door.players;
    EXPECT_TRUE(SameBytes(door.dir.Read("QZUSER.DAT"), MovedPlayers(players, moves)));
    if (c.merge) {
      auto backedUp = c.oldBackup ? backup : std::vector<QuestionRecord>{};
      backedUp.insert(backedUp.end(), uploads.begin(), uploads.end());
      backedUp.insert(backedUp.end(), late.begin(), late.end());
      EXPECT_TRUE(SameBytes(door.dir.Read("UPLOAD.BAK"), PackQuestions(backedUp)));
      ExpectOnlyFiles(door, {"QZDATA.DAT", "QZRILL.CFG", "QZUSER.DAT", "UPLOAD.BAK"});
    }
  }
}

TEST(LiveGame, AFileThatKeepsChangingStopsTheSaveWithNothingChanged) {
  for (bool merge : {false, true}) {
    SCOPED_TRACE(merge ? "M, uploads keep arriving" : "S, players keep playing");
    Door door;
    door.Lay();
    if (merge) door.LayUploads(Uploads(2));
    SaveRequest request;
    request.dir = door.dir.Path();
    request.target = kRegularFile;
    request.mergeFirst = merge;
    SaveSteps steps;
    int calls = 0;
    std::string players = door.playerBytes;
    steps.beforeCommit = [&] {
      ++calls;
      WaitForTheNextClockTick();
      if (merge) {
        door.dir.Append("UPLOAD.DAT", PackQuestions(Uploads(1)));
      } else {
        players[calls] = char(calls);  // a different record each time, as players finish
        door.dir.Write("QZUSER.DAT", players);
      }
    };
    DoorWriter writer;
    ASSERT_EQ(writer.Open(request.dir, {"test", {}}).result, DoorOpening::kOpen);
    // Listed after the writer has opened the door, so its lock file is in both lists. A difference
    // later would be a temporary file or journal left by the refused save.
    std::vector<std::string> before = door.dir.List();
    SaveResult result;
    const FileStop stop = StopFor(writer.Save(request, steps, result));
    std::string changed = merge ? "UPLOAD.DAT" : "QZUSER.DAT";
    EXPECT_EQ(stop.message, "QZDATA.DAT not saved: " + changed +
                                " kept changing while the save was made. Nothing was written.");
    EXPECT_EQ(stop.exitCode, kExitSaveRefused);
    // The seam runs once in each attempt, so this also checks that the save gives up after its
    // limit instead of trying for as long as the game keeps writing.
    EXPECT_EQ(calls, kSaveAttempts);
    EXPECT_EQ(door.dir.List(), before);
    EXPECT_EQ(door.dir.Read("QZDATA.DAT"), door.regularBytes);
    // The game's own writes must survive the refused save: `players` holds its last version, and
    // the merge case has the laid file untouched.
    EXPECT_EQ(door.dir.Read("QZUSER.DAT"), merge ? door.playerBytes : players);
    if (merge) {
      // Two uploads were laid and each call appended one more, all of which must still be waiting
      // in UPLOAD.DAT.
      EXPECT_EQ(door.dir.Read("UPLOAD.DAT").size(), size_t(2 + calls) * kQuestionRecordSize);
    }
  }
}

}  // namespace
}  // namespace qz::testing
