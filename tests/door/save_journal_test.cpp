// A decided save completed after the door ran on: what the game wrote between the save's
// last look and the completion is carried into the result, never dropped or reverted.
#include "door/private/save_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "door/player_file.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

std::vector<QuestionRecord> Named(int count, const std::string& text) {
  auto records = NumberedQuestions(count);
  for (auto& r : records) r.question1.Set(text + " " + std::to_string(r.number));
  return records;
}

std::vector<PlayerRecord> Players(int count) {
  std::vector<PlayerRecord> players(static_cast<size_t>(count));
  for (size_t p = 0; p < players.size(); ++p) {
    players[p].playerData.fill(uint8_t(0xA0 + p));
    for (size_t k = 0; k < kQuestionFlagCount; ++k) players[p].questionFlags[k] = uint8_t(k % 7);
  }
  return players;
}

FileSeen Seen(const TempDir& dir, const std::string& name) {
  FileSeen seen;
  EXPECT_EQ(LookAtFile(dir.File(name), seen), kOk);
  return seen;
}

int Complete(const TempDir& dir, const SaveJournal& journal) {
  dir.Write(kJournalName, FormatJournal(journal));
  JournalProblem problem;
  int rc = CompleteInterruptedSave(dir.Path(), problem);
  EXPECT_FALSE(problem.setAside) << problem.what;
  EXPECT_TRUE(problem.completed);
  EXPECT_FALSE(dir.Exists(kJournalName));
  return rc;
}

TEST(SaveJournalNotes, ARoundTripKeepsTheNotesAndTheFlagMove) {
  TempDir dir;
  dir.Write("UPLOAD.DAT", "abc");
  SaveJournal journal{{{JournalRename::kReplace, "data.tmp", "QZDATA.DAT"},
                       {JournalRename::kMove, "UPLOAD.DAT", "UPLOAD.BAK"}},
                      {}};
  journal.seen.uploads = Seen(dir, "UPLOAD.DAT");
  journal.seen.players = FileSeen{};  // absent
  FlagMove flags;
  flags.Record(7, 1);
  flags.Record(500, 2);
  flags.RecordNew(3);
  journal.seen.flags = flags;
  SaveJournal read;
  std::string why;
  ASSERT_TRUE(ParseJournal(FormatJournal(journal), read, &why)) << why;
  EXPECT_EQ(read.renames.size(), 2u);
  EXPECT_EQ(read.seen.uploads, journal.seen.uploads);
  EXPECT_EQ(read.seen.players, journal.seen.players);
  EXPECT_EQ(read.seen.flags, journal.seen.flags);

  // Notes are refused where they make no sense; a journal of the version before notes is read.
  for (const char* bad :
       {"QZM save journal 2\nseen QZDATA.DAT absent\nend\n",
        "QZM save journal 2\nseen UPLOAD.DAT 1 2\nend\n", "QZM save journal 2\nflags 1 2 3\nend\n",
        "QZM save journal 1\nseen UPLOAD.DAT absent\nend\n"})
    EXPECT_FALSE(ParseJournal(bad, read)) << bad;
  EXPECT_TRUE(ParseJournal("QZM save journal 1\nreplace data.tmp QZDATA.DAT\nend\n", read));
}

// A first merge decided, killed; the game appended two uploads; the next writer completes it.
TEST(SaveJournalNotes, UploadsAppendedSinceAFirstMergeStayInTheUploads) {
  TempDir dir;
  std::string merged = PackQuestions(Named(3, "Merged"));
  dir.Write("UPLOAD.DAT", merged);
  SaveJournal journal{{{JournalRename::kMove, "UPLOAD.DAT", "UPLOAD.BAK"}}, {}};
  journal.seen.uploads = Seen(dir, "UPLOAD.DAT");
  std::string fresh = PackQuestions(Named(2, "Fresh"));
  dir.Append("UPLOAD.DAT", fresh);
  ASSERT_EQ(Complete(dir, journal), kOk);
  EXPECT_EQ(dir.Read("UPLOAD.BAK"), merged);
  EXPECT_EQ(dir.Read("UPLOAD.DAT"), fresh);
}

// A second merge, pinned by a hard link: the grown file is not dropped with the fresh part.
TEST(SaveJournalNotes, UploadsAppendedSinceASecondMergeAreNotDropped) {
  for (bool removedBeforeTheKill : {false, true}) {
    SCOPED_TRACE(removedBeforeTheKill ? "UPLOAD.DAT already removed" : "UPLOAD.DAT still there");
    TempDir dir;
    std::string merged = PackQuestions(Named(3, "Merged"));
    dir.Write("UPLOAD.DAT", merged);
    ASSERT_EQ(link(dir.File("UPLOAD.DAT").c_str(), dir.File("UPLOAD.MRG").c_str()), 0);
    dir.Write("UPLOAD.BAK", "old");
    dir.Write("UPLOAD.TMP", "old and merged");
    SaveJournal journal{{{JournalRename::kReplace, "UPLOAD.TMP", "UPLOAD.BAK"},
                         {JournalRename::kDrop, "UPLOAD.DAT", "UPLOAD.MRG"}},
                        {}};
    journal.seen.uploads = Seen(dir, "UPLOAD.DAT");
    std::string fresh = PackQuestions(Named(1, "Fresh"));
    // A game that opened the file before the kill writes into the pinned file either way.
    dir.Append("UPLOAD.MRG", fresh);
    if (removedBeforeTheKill) {
      ASSERT_EQ(unlink(dir.File("UPLOAD.DAT").c_str()), 0);
    }
    ASSERT_EQ(Complete(dir, journal), kOk);
    EXPECT_EQ(dir.Read("UPLOAD.BAK"), "old and merged");
    EXPECT_EQ(dir.Read("UPLOAD.DAT"), fresh);
    EXPECT_FALSE(dir.Exists("UPLOAD.MRG"));
  }
}

// An import into the uploads, decided, killed; the game appended one; or the game made the
// file that the import was to create.
TEST(SaveJournalNotes, ARewriteOfTheUploadsKeepsWhatTheGameAppendedSince) {
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "appended to" : "made by the game");
    TempDir dir;
    std::string before = existed ? PackQuestions(Named(2, "Before")) : "";
    if (existed) dir.Write("UPLOAD.DAT", before);
    SaveJournal journal{{{JournalRename::kReplace, "data.tmp", "UPLOAD.DAT"}}, {}};
    journal.seen.uploads = existed ? Seen(dir, "UPLOAD.DAT") : FileSeen{};
    std::string imported = PackQuestions(Named(1, "Imported"));
    dir.Write("data.tmp", before + imported);
    std::string fresh = PackQuestions(Named(1, "Fresh"));
    dir.Append("UPLOAD.DAT", fresh);
    ASSERT_EQ(Complete(dir, journal), kOk);
    EXPECT_EQ(dir.Read("UPLOAD.DAT"), before + imported + fresh);
  }
}

// A renumbering save, decided, killed before the player file's rename; the game then rewrote
// player 2. The completion takes the game's record and moves its flags as the save did.
TEST(SaveJournalNotes, APlayerRecordRewrittenSinceKeepsTheGamesDataWithItsFlagsMoved) {
  TempDir dir;
  std::vector<PlayerRecord> players = Players(3);
  dir.Write("QZUSER.DAT", PackPlayers(players));
  FlagMove flags;
  for (int n = 1; n <= 10; ++n) flags.Record(n + 1, n);  // question 1 was deleted
  SaveJournal journal{{{JournalRename::kReplace, "Player.TMP", "QZUSER.DAT"}}, {}};
  journal.seen.players = Seen(dir, "QZUSER.DAT");
  journal.seen.flags = flags;
  std::string saved = PackPlayers(players);
  flags.ApplyToPlayers(saved);
  dir.Write("Player.TMP", saved);

  // A later tick of the file system's clock: a rewrite within the same one is not seen.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<PlayerRecord> played = players;
  played[1].playerData.fill(0xEE);
  played[1].questionFlags[0] = 9;  // the game marked question 1, numbered as before the save
  std::string rewritten = PackPlayers(played);
  // In place, as the game writes: same file, one record changed.
  {
    FILE* f = std::fopen(dir.File("QZUSER.DAT").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, long(kPlayerRecordSize), SEEK_SET);
    std::fwrite(rewritten.data() + kPlayerRecordSize, 1, kPlayerRecordSize, f);
    std::fclose(f);
  }
  ASSERT_NE(Seen(dir, "QZUSER.DAT"), *journal.seen.players);
  ASSERT_EQ(Complete(dir, journal), kOk);
  std::string expected = rewritten;
  flags.ApplyToPlayers(expected);
  EXPECT_EQ(dir.Read("QZUSER.DAT"), expected);
}

TEST(SaveJournalNotes, OnlyAPinThatAMergeNotedIsPutBack) {
  TempDir dir;
  dir.Write("UPLOAD.MRG", "sysop notes: merge on friday\n");
  bool foreign = false;
  ASSERT_EQ(PutBackMergedUploads(dir.Path(), foreign), kOk);
  EXPECT_TRUE(foreign);
  EXPECT_EQ(dir.Read("UPLOAD.MRG"), "sysop notes: merge on friday\n");
  EXPECT_FALSE(dir.Exists("UPLOAD.DAT"));

  // One that a merge noted before renaming it there is put back.
  std::string merged = PackQuestions(Named(2, "Merged"));
  dir.Write("UPLOAD.DAT", merged);
  ASSERT_EQ(NoteUploadsToPin(dir.Path(), Seen(dir, "UPLOAD.DAT")), kOk);
  ASSERT_EQ(unlink(dir.File("UPLOAD.MRG").c_str()), 0);
  ASSERT_EQ(rename(dir.File("UPLOAD.DAT").c_str(), dir.File("UPLOAD.MRG").c_str()), 0);
  ASSERT_EQ(PutBackMergedUploads(dir.Path(), foreign), kOk);
  EXPECT_FALSE(foreign);
  EXPECT_EQ(dir.Read("UPLOAD.DAT"), merged);
  EXPECT_FALSE(dir.Exists("UPLOAD.MRG"));
  EXPECT_FALSE(dir.Exists("UPLOAD.PIN"));
}

}  // namespace
}  // namespace qz::testing
