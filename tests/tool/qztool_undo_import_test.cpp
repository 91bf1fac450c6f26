// qztool undo-import, and an import into a door that has no question file yet, run as a
// process on small door directories.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "door/recovery_journal.h"
#include "support/test_support.h"
#include "tool/import_undo.h"

namespace qz {
namespace {

using testing::MakeQuestion;
using testing::PackQuestions;
using testing::Qztool;
using testing::TempDir;
using testing::UnpackQuestions;

// Neither row gives a number or an uploader. Imported after 3 questions, the rows make 5, and the
// answers are stored in capitals, so salt is read back as SALT.
const char kPack[] =
    "Category,Question1,Answer\n"
    "3,What is H2O?,water\n"
    "3,What is NaCl?,salt\n";

// An import is kept as the file was, and undo-import puts that back once; the second undo
// finds nothing left to do.
TEST(QztoolUndoImport, PutsTheFileBackAsItWasBeforeTheImport) {
  // Each target gets a door directory of its own, so the record left by the first pass cannot make
  // the second undo ambiguous.
  for (const char* into : {"QZDATA.DAT", "UPLOAD.DAT"}) {
    TempDir door;
    const std::string old = PackQuestions(testing::NumberedQuestions(3));
    door.Write("QZDATA.DAT", old);
    door.Write("UPLOAD.DAT", old);
    door.Write("in.csv", kPack);
    testing::ProgramRun imported = Qztool(door, {"import", door.File("in.csv"), "--into", into});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // The copy takes the target's name up to the dot: QZDATA.DAT gives the stem QZDATA, and the
    // copy is QZDATA.IMP.
    const std::string stem = std::string(into).substr(0, std::string(into).find('.'));
    EXPECT_EQ(door.Read(stem + ".IMP"), old) << into;
    // 3 old questions and 2 imported ones.
    EXPECT_EQ(UnpackQuestions(door.Read(into)).size(), 5u) << into;

    // No file is named here. Only one of the two files has an import to undo, so the tool can find
    // it alone.
    testing::ProgramRun undone = Qztool(door, {"undo-import"});
    ASSERT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(door.Read(into), old) << into;
    // The text is compared only as far as " on ", because the time of the import follows and
    // differs from run to run. The count behind the time is checked separately.
    EXPECT_NE(undone.out.find(std::string(into) + " is as it was before the import of " +
                              door.File("in.csv") + " on "),
              std::string::npos)
        << undone.out;
    EXPECT_NE(undone.out.find(": 2 questions taken out.\n"), std::string::npos) << undone.out;

    // The file is named this time. Without a name the tool would look for an import not undone
    // yet, find none and give another message.
    testing::ProgramRun again = Qztool(door, {"undo-import", into});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.err.find("was undone already; nothing changed"), std::string::npos)
        << again.err;
    EXPECT_EQ(door.Read(into), old) << into;
  }
}

// Whatever changed the file after the import stays: the undo refuses and says why.
TEST(QztoolUndoImport, RefusesWhenTheFileChangedSinceTheImport) {
  // One way for the file to differ from what the import left. The change runs after the import and
  // before the undo; in the message, IN and WHEN stand for the pack's path and the import time,
  // which are known only at run time.
  struct Case {
    // The name also steers the loop: a case with "merge" in its name gets a qztool merge before
    // its change is called.
    const char* name;
    const char* into;
    std::function<void(const TempDir&)> change;
    std::string message;
  };
  // UPLOAD.DAT holds 1 question, the import makes it 3, and this one makes it 4, which the message
  // reports as 1 more.
  const QuestionRecord upload = MakeQuestion(6, 2, "Who wrote Hamlet?", "", "SHAKESPEARE");
  const Case cases[] = {
      {"the game appended an upload", "UPLOAD.DAT",
       [&](const TempDir& door) { door.Append("UPLOAD.DAT", PackQuestions({upload})); },
       "has 1 more question since the import of IN on WHEN (uploads the game added, or another "
       "import); undoing would lose them; nothing changed"},
      {"an editor save rewrote it", "QZDATA.DAT",
       [&](const TempDir& door) {
         // The same number of records is written back, so the file keeps its size and only its
         // content shows the change.
         std::vector<QuestionRecord> records = UnpackQuestions(door.Read("QZDATA.DAT"));
         records[0].answer.Set("CHANGED");
         door.Write("QZDATA.DAT", PackQuestions(records));
       },
       "has changed since the import of IN on WHEN (a merge, compact or editor save); undoing "
       "would lose that change; nothing changed"},
      {"a merge filed the uploads away", "UPLOAD.DAT",
       [&](const TempDir&) {},  // the merge is run below
       "is gone since the import of IN on WHEN (a merge files the uploads away); nothing "
       "changed"},
  };
  for (const Case& c : cases) {
    TempDir door;
    door.Write("QZDATA.DAT", PackQuestions(testing::NumberedQuestions(2)));
    door.Write("UPLOAD.DAT", PackQuestions(testing::NumberedQuestions(1)));
    door.Write("in.csv", kPack);
    ASSERT_EQ(Qztool(door, {"import", door.File("in.csv"), "--into", c.into}).exitCode, 0);
    // The name is searched here, not the message; the editor case mentions a merge in its message
    // and must not run one.
    if (std::string(c.name).find("merge") != std::string::npos) {
      ASSERT_EQ(Qztool(door, {"merge"}).exitCode, 0);
    }
    c.change(door);
    // After the merge UPLOAD.DAT is gone, so it counts as an empty string here and in the
    // comparison that ends the loop.
    const std::string before = door.Exists(c.into) ? door.Read(c.into) : "";
    testing::ProgramRun undone = Qztool(door, {"undo-import", c.into});
    EXPECT_EQ(undone.exitCode, 2) << c.name;
    // The time in the message comes from the import record, so the record must still be readable
    // after a refused undo.
    ImportRecord record;
    ASSERT_TRUE(ParseImportRecord(door.Read(ImportRecordName(c.into)), record)) << c.name;
    std::string message = c.message;
    // The search is case sensitive, so the "in" of "since" is passed over and the first hit is the
    // placeholder. The 2 and the 4 are the lengths of IN and WHEN.
    message.replace(message.find("IN"), 2, door.File("in.csv"));
    message.replace(message.find("WHEN"), 4, record.when);
    EXPECT_EQ(undone.err, "qztool: " + std::string(c.into) + ": " + message + "\n") << c.name;
    EXPECT_EQ(door.Exists(c.into) ? door.Read(c.into) : "", before) << c.name;
  }
}

// A door without "QZDATA.DAT" is filled by import, which makes the file; undoing that
// import leaves it empty, as it was in effect.
TEST(QztoolUndoImport, AnImportMakesAMissingQuestionFileAndItsUndoEmptiesIt) {
  TempDir door;
  door.Write("in.csv", kPack);
  testing::ProgramRun dry = Qztool(door, {"import", door.File("in.csv"), "--dry-run"});
  EXPECT_EQ(dry.out,
            "QZDATA.DAT is not there; the import would make it.\n"
            "2 questions would be added to QZDATA.DAT as numbers 1 to 2; nothing written (dry "
            "run).\n");
  // The dry run must not create the file, or the real import below would no longer be the one that
  // makes it.
  EXPECT_FALSE(door.Exists("QZDATA.DAT"));
  testing::ProgramRun imported = Qztool(door, {"import", door.File("in.csv")});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "QZDATA.DAT was not there; the import made it.\n"
            "2 questions added to QZDATA.DAT as numbers 1 to 2.\n");
  std::vector<QuestionRecord> got = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(got.size(), 2u);
  // The pack names no uploader, so the import fills in Sysop for both the uploader and the real
  // name. As second row in an empty file, the question gets number 2.
  EXPECT_EQ(got[1], MakeQuestion(2, 3, "What is NaCl?", "", "SALT", "Sysop", "Sysop"));
  ASSERT_EQ(Qztool(door, {"undo-import"}).exitCode, 0);
  EXPECT_EQ(door.Read("QZDATA.DAT"), "");
}

// With imports into both files, the file must be named; a copy that is not what the record
// says is never put back.
TEST(QztoolUndoImport, AsksForTheFileAndChecksTheCopy) {
  TempDir door;
  const std::string old = PackQuestions(testing::NumberedQuestions(2));
  door.Write("QZDATA.DAT", old);
  door.Write("in.csv", kPack);
  ASSERT_EQ(Qztool(door, {"import", door.File("in.csv")}).exitCode, 0);
  // With this second import both files have one that is not undone, which is what makes the
  // unnamed undo below ambiguous.
  ASSERT_EQ(Qztool(door, {"import", door.File("in.csv"), "--into", "UPLOAD.DAT"}).exitCode, 0);
  testing::ProgramRun which = Qztool(door, {"undo-import"});
  EXPECT_EQ(which.exitCode, 2);
  EXPECT_EQ(which.err,
            "qztool: QZDATA.DAT: both QZDATA.DAT and UPLOAD.DAT have an import to undo; name "
            "the file: qztool undo-import QZDATA.DAT\n");

  const std::string imported = door.Read("QZDATA.DAT");
  std::string changed = old;
  // Flipping one bit keeps the length, so this copy can be told from the right one by its checksum
  // alone.
  changed[100] ^= 1;
  // One copy is a byte too long and the other has the right length but a wrong byte, so both
  // halves of the recorded identity are tried.
  for (const std::string& copy : {old + "x", changed}) {
    door.Write("QZDATA.IMP", copy);
    // The file name is accepted in lower case, while the message gives the copy's name in
    // capitals.
    testing::ProgramRun bad = Qztool(door, {"undo-import", "qzdata.dat"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("qztool: QZDATA.IMP: is not the file as it was before the import of"),
              std::string::npos)
        << bad.err;
    EXPECT_EQ(door.Read("QZDATA.DAT"), imported);
  }
  door.Write("QZDATA.IMP", old.substr(0, 10));
  EXPECT_NE(Qztool(door, {"undo-import", "QZDATA.DAT"}).err.find("QZDATA.IMP: is not the file"),
            std::string::npos);
  // With the right copy in place the undo goes through, which shows that the refusals above did
  // not mark the import as undone.
  door.Write("QZDATA.IMP", old);
  EXPECT_EQ(Qztool(door, {"undo-import", "QZDATA.DAT"}).exitCode, 0);
  EXPECT_EQ(door.Read("QZDATA.DAT"), old);

  TempDir empty;
  testing::ProgramRun none = Qztool(empty, {"undo-import"});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.err,
            "qztool: QZDATA.DAT: no import to undo (neither QZDATA.IMR nor UPLOAD.IMR names "
            "one not undone already)\n");
}

// A dry run keeps nothing, and a refused import leaves the last import's undo as it was.
TEST(QztoolUndoImport, OnlyAWrittenImportReplacesTheUndo) {
  TempDir door;
  const std::string old = PackQuestions(testing::NumberedQuestions(1));
  door.Write("QZDATA.DAT", old);
  door.Write("in.csv", kPack);
  // The row has an empty answer, for which the import is refused with exit code 2.
  door.Write("bad.csv", "Category,Question1,Answer\n3,Q?,\n");
  ASSERT_EQ(Qztool(door, {"import", door.File("in.csv")}).exitCode, 0);
  // The record is compared byte for byte after the refused import and the dry run, so even a
  // rewrite with a new time would show.
  const std::string record = door.Read("QZDATA.IMR");
  EXPECT_EQ(Qztool(door, {"import", door.File("bad.csv")}).exitCode, 2);
  EXPECT_EQ(Qztool(door, {"import", door.File("in.csv"), "--dry-run"}).exitCode, 0);
  EXPECT_EQ(door.Read("QZDATA.IMR"), record);
  ASSERT_EQ(Qztool(door, {"undo-import"}).exitCode, 0);
  EXPECT_EQ(door.Read("QZDATA.DAT"), old);
}

// The game appended an upload while the import was saved: the file is more than the old one
// and the import's questions, and a copy of the old one would lose that upload when put back.
TEST(QztoolUndoImport, AnImportTheGameAddedToMeanwhileKeepsNoCopy) {
  // KeepImportForUndo is called directly, on a file laid out as it would be after the game had
  // appended during the import. A run of the whole tool could not time that append reliably.
  TempDir door;
  const std::string old = PackQuestions(testing::NumberedQuestions(2));
  const std::string upload = PackQuestions({MakeQuestion(3, 2, "Who wrote Hamlet?", "", "X")});
  const std::string added = PackQuestions({MakeQuestion(4, 3, "What is H2O?", "", "WATER")});
  ImportRecord record;
  record.file = "UPLOAD.DAT";
  record.from = "in.csv";
  record.added = 1;
  // The identity of the file before the import is its size and checksum. Together with the added
  // count it tells how long the file should be now.
  record.before = {int64_t(old.size()), Checksum64(old.data(), old.size())};
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  ToolRun run;
  run.dir = door.Path();
  run.err = err;
  DoorWriter writer;
  ASSERT_EQ(writer.Open(door.Path(), {"test", {}}).result, DoorOpening::kOpen);

  // The file holds 2 + 1 + 1 = 4 questions, but the record accounts for only 2 + 1 = 3.
  door.Write("UPLOAD.DAT", old + upload + added);
  // The result is still kExitOk: the import itself stands, and only the chance to undo it is lost.
  EXPECT_EQ(KeepImportForUndo(run, writer, record), kExitOk);
  // The stream was last written to, and C requires a repositioning such as this before it is read.
  std::rewind(err);
  char said[200] = {};
  EXPECT_NE(std::fgets(said, sizeof said, err), nullptr);
  EXPECT_STREQ(said,
               "qztool: UPLOAD.DAT: the game changed it during the import; this import cannot "
               "be undone\n");
  EXPECT_FALSE(door.Exists("UPLOAD.IMP"));
  EXPECT_FALSE(door.Exists("UPLOAD.IMR"));

  // Now the file is exactly the old questions and the added one. The old bytes are not passed to
  // the call, so the copy has to come from the front of UPLOAD.DAT.
  door.Write("UPLOAD.DAT", old + added);
  EXPECT_EQ(KeepImportForUndo(run, writer, record), kExitOk);
  EXPECT_EQ(door.Read("UPLOAD.IMP"), old);
  ImportRecord kept;
  ASSERT_TRUE(ParseImportRecord(door.Read("UPLOAD.IMR"), kept));
  // The after identity was not set above; the call fills it in from the whole file of 3 questions.
  // A later undo needs it to notice changes.
  EXPECT_EQ(kept.after,
            (FileIdentity{int64_t(old.size() + added.size()),
                          Checksum64((old + added).data(), old.size() + added.size())}));
  std::fclose(err);
}

// Formats a record, parses it and formats it again; equal texts mean that no written field was
// lost. Then the text is cut short at each line.
TEST(ImportRecordText, ReadsBackWhatItWritesAndRefusesAnythingElse) {
  ImportRecord r;
  r.file = "UPLOAD.DAT";
  // The space checks that a path is read as a whole and not up to the first blank.
  r.from = "packs/my pack.csv";
  r.when = "2026-12-18 01:02";
  r.added = 12;
  r.created = true;
  // This is the identity of an empty file: size 0 and the checksum of no bytes.
  r.before = {0, Checksum64(nullptr, 0)};
  // The top bit of this checksum is set, so it would not fit a signed 64-bit number.
  r.after = {3564, 0xfedcba9876543210ULL};
  ImportRecord back;
  ASSERT_TRUE(ParseImportRecord(FormatImportRecord(r), back));
  EXPECT_EQ(FormatImportRecord(back), FormatImportRecord(r));
  EXPECT_EQ(back.after, r.after);
  const std::string text = FormatImportRecord(r);
  // The first cut leaves nothing, and the later ones end just before a line feed. The loop counts
  // on the text ending with a line feed: the last one found is at size - 1, which ends the loop.
  for (size_t cut = 0; cut + 1 < text.size(); cut = text.find('\n', cut + 1))
    EXPECT_FALSE(ParseImportRecord(text.substr(0, cut), back)) << cut;
  EXPECT_FALSE(ParseImportRecord("", back));
}

}  // namespace
}  // namespace qz
