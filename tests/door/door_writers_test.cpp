// Every program that writes a door directory goes in through the same door: a save that a
// killed writer left decided is completed before anything is read, a pending recovery
// journal stops every writer but the editor (which offers it back), and a held lock stops
// them all. The editor runs in-process, qztool as a process, as a BBS event runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <regex>

#include "door/door_lock.h"
#include "door/door_writer.h"
#include "door/save_core.h"
#include "support/door_builder.h"
#include "support/editor_flow.h"
#include "support/installer_test_support.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

using Files = std::map<std::string, std::string>;

// A door as a night's play leaves it, with a CSV file of one question to import.
void LayDoor(const TempDir& door) {
  DoorLayout layout;
  layout.players = 2;
  layout.playerData = false;
  layout.uploads = 3;
  layout.uploadText = "Uploaded";
  for (const auto& [name, bytes] : DoorFiles(layout)) door.Write(name, bytes);
  door.Write("new.csv", ",3,,Imported?,,Yes,,\n");
}

// Every file of the door with its bytes.
Files Take(const TempDir& door) {
  Files files;
  for (const std::string& name : door.List()) files[name] = door.Read(name);
  return files;
}

// An import's record for undo-import names the text file by its path and the minute it was
// written, which differ between two doors; the copy it keeps is compared all the same.
Files WithoutImportRecords(Files files) {
  std::erase_if(files, [](const auto& file) { return file.first.ends_with(".IMR"); });
  return files;
}

struct WriterRun {
  int exitCode = -1;
  std::string message;  // qztool's standard error, or the editor's closing lines
};

WriterRun Editor(const TempDir& door, const std::string& keys) {
  EditorRun run;
  RunKeys(door, keys, run);
  std::string lines;
  for (const std::string& line : run.outcome.afterword) lines += line + "\n";
  return {run.outcome.exitCode, lines};
}

WriterRun Tool(const TempDir& door, const std::vector<std::string>& args) {
  ProgramRun run = Qztool(door, args);
  return {run.exitCode, run.err};
}

// The installer with the door directory and the BBS directory both at the root of a drive C:
// that is the door: its configuration file is the door's, its batch file lies beside it.
WriterRun Installer(const TempDir& door) {
  InstallerOptions options;
  options.drives = DriveMap{};
  options.drives.roots['C' - 'A'] = door.Path();
  options.drives.hostCurrentDir = door.Path();
  TypedSetup setup;
  setup.doorDir = "C:\\";
  setup.bbsDir = "C:\\";
  setup.ansi = "C:\\SCORES.ANS";
  setup.ascii = "C:\\SCORES.ASC";
  ScriptedBackend backend;
  Script(backend, RecordKeys(setup));
  Console console(backend);
  ProgramOutcome outcome = RunInstaller(console, options);
  std::string lines;
  for (const std::string& line : outcome.afterword) lines += line + "\n";
  return {outcome.exitCode, lines};
}

struct Writer {
  const char* name;
  std::vector<std::string> changes;  // the question files it writes
  std::function<WriterRun(const TempDir&)> run;
};

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"QZM S", {"QZDATA.DAT"}, [](const TempDir& d) { return Editor(d, "1d<Esc>S"); }},
      {"QZM M",
       {"QZDATA.DAT", "UPLOAD.DAT"},
       [](const TempDir& d) { return Editor(d, "1d<Esc>M"); }},
      {"QZM C",
       {"QZDATA.DAT"},
       [](const TempDir& d) { return Editor(d, "1c1<Enter>2<Enter><Esc>A"); }},
      {"QZM C on UPLOAD.DAT",
       {"UPLOAD.DAT"},
       [](const TempDir& d) { return Editor(d, "2c1<Enter>2<Enter><Esc>A"); }},
      {"qztool import",
       {"QZDATA.DAT"},
       [](const TempDir& d) {
         return Tool(d, {"import", d.File("new.csv")});
       }},
      {"qztool import --into UPLOAD.DAT",
       {"UPLOAD.DAT"},
       [](const TempDir& d) {
         return Tool(d, {"import", d.File("new.csv"), "--into", "UPLOAD.DAT"});
       }},
      {"qztool merge",
       {"QZDATA.DAT", "UPLOAD.DAT"},
       [](const TempDir& d) { return Tool(d, {"merge"}); }},
      {"qztool compact", {"QZDATA.DAT"}, [](const TempDir& d) { return Tool(d, {"compact"}); }},
      {"qztool compact UPLOAD.DAT",
       {"UPLOAD.DAT"},
       [](const TempDir& d) {
         return Tool(d, {"compact", "UPLOAD.DAT"});
       }},
      {"qztool demo",
       {"QZDATA.DAT", "UPLOAD.DAT"},
       [](const TempDir& d) {
         return Tool(d, {"demo", std::string(QZ_SOURCE_DIR) + "/demo", d.Path()});
       }},
      {"qztool questions",
       {"QZDATA.DAT"},
       [](const TempDir& d) {
         return Tool(d, {"questions", std::string(QZ_SOURCE_DIR) + "/demo/uploads.txt",
                         d.File("QZDATA.DAT")});
       }},
      {"qztool generate",
       {"QZDATA.DAT"},
       [](const TempDir& d) {
         return Tool(d, {"generate", "3", d.File("QZDATA.DAT")});
       }},
      {"install", {}, Installer},
  };
  return writers;
}

bool IsEditor(const Writer& w) {
  return std::string(w.name).rfind("QZM", 0) == 0;
}

// What a save decided and then killed leaves: the new question file under its temporary
// name and the journal that puts it in place.
std::string SavedQuestions() {
  auto saved = NumberedQuestions(4);
  for (auto& q : saved) q.question1.Set("Saved " + std::to_string(q.number));
  return PackQuestions(saved);
}

void LayDecidedSave(const TempDir& door, const std::string& extraLine = "") {
  door.Write("data.tmp", SavedQuestions());
  door.Write("QZSAVE.JNL",
             "QZM save journal 1\nreplace data.tmp QZDATA.DAT\n" + extraLine + "end\n");
}

// Every writer finds the save completed and writes on its result: the door ends exactly as
// where the save had been completed before the writer started.
TEST(DoorWriters, APendingSaveJournalIsCompletedFirstAndTheWriteLandsOnTheResult) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    TempDir completed;
    LayDoor(completed);
    completed.Write("QZDATA.DAT", SavedQuestions());
    const WriterRun expected = w.run(completed);
    ASSERT_EQ(expected.exitCode, 0) << expected.message;

    TempDir door;
    LayDoor(door);
    LayDecidedSave(door);
    const WriterRun run = w.run(door);
    EXPECT_EQ(run.exitCode, 0) << run.message;
    EXPECT_EQ(WithoutImportRecords(Take(door)), WithoutImportRecords(Take(completed)));
  }
}

// The case that lost a question: an import after an interrupted save, then a compact.
TEST(DoorWriters, AnImportAfterAnInterruptedSaveSurvivesTheNextCompact) {
  TempDir door;
  LayDoor(door);
  LayDecidedSave(door);
  ProgramRun import = Qztool(door, {"import", door.File("new.csv")});
  ASSERT_EQ(import.exitCode, 0) << import.err;
  EXPECT_EQ(import.out, "1 question added to QZDATA.DAT as number 5.\n");
  ProgramRun compact = Qztool(door, {"compact"});
  ASSERT_EQ(compact.exitCode, 0) << compact.err;
  auto questions = UnpackQuestions(door.Read("QZDATA.DAT"));
  ASSERT_EQ(questions.size(), 5u);
  EXPECT_EQ(questions[0].question1.Text(), "Saved 1");
  EXPECT_EQ(questions[4].question1.Text(), "Imported?");
  EXPECT_FALSE(door.Exists("QZSAVE.JNL"));
  EXPECT_FALSE(door.Exists("data.tmp"));
}

// An editor run that lost its connection leaves its changes in the recovery journal of the
// file it edited. No other writer may change that file under them: the journal's changes
// would be applied to a file they no longer match (or be lost). The other file is free.
TEST(DoorWriters, APendingRecoveryJournalStopsEveryWriterOfItsFileButTheEditor) {
  for (const char* journal : {"QZDATA.RCV", "UPLOAD.RCV"}) {
    const std::string file =
        std::string(journal).substr(0, std::string(journal).find('.')) + ".DAT";
    for (const Writer& w : Writers()) {
      SCOPED_TRACE(std::string(w.name) + ", " + journal);
      TempDir door;
      LayDoor(door);
      // Deletes the first question of the file and loses the connection.
      ASSERT_EQ(Editor(door, file == "UPLOAD.DAT" ? "2d" : "1d").exitCode, kExitScriptExhausted);
      ASSERT_TRUE(door.Exists(journal));
      const Files before = Take(door);
      const bool changesFile =
          std::find(w.changes.begin(), w.changes.end(), file) != w.changes.end();
      if (IsEditor(w)) {
        if (!changesFile) continue;  // the other file's journal: offered when that one is opened
        // The editor offers it back; Y takes the deletion into the run.
        std::string keys = (file == "UPLOAD.DAT" ? "2Y" : "1Y") + std::string("<Esc>S");
        WriterRun run = Editor(door, keys);
        EXPECT_EQ(run.exitCode, 0) << run.message;
        EXPECT_FALSE(door.Exists(journal));
        EXPECT_EQ(UnpackQuestions(door.Read(file)).size(), file == "UPLOAD.DAT" ? 2u : 5u);
        continue;
      }
      WriterRun run = w.run(door);
      if (changesFile) {
        EXPECT_EQ(run.exitCode, kExitRecoveryPending);
        EXPECT_EQ(run.message, "qztool: " + std::string(journal) +
                                   ": unsaved changes of a QZM run that did not end; open QZM here "
                                   "and answer its recovery question before changing this file\n");
        EXPECT_EQ(Take(door), before);
      } else {
        EXPECT_EQ(run.exitCode, 0) << run.message;
        EXPECT_EQ(door.Read(journal), before.at(journal));
      }
    }
  }
}

// A held lock stops every writer before it reads, writes or removes anything, a decided save
// and a leftover temporary file included: they belong to the holder.
TEST(DoorWriters, AHeldLockStopsEveryWriter) {
  TempDir door;
  LayDoor(door);
  LayDecidedSave(door);
  door.Write("Player.TMP", "a leftover");
  pid_t holder = HoldLockInChild(door);
  ASSERT_GT(holder, 0);
  const Files before = Take(door);
  const std::string holderName = "QZM, process " + std::to_string(holder);
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    WriterRun run = w.run(door);
    const bool tool = std::string(w.name).rfind("qztool", 0) == 0;
    EXPECT_EQ(run.exitCode, tool ? kExitDoorInUse : kExitLockHeld);
    const std::string said = IsEditor(w) ? "The door is in use by " + holderName
                                         : "the door directory is in use by " + holderName;
    EXPECT_NE(run.message.find(said), std::string::npos) << run.message;
    EXPECT_EQ(Take(door), before);
  }
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// A refused editor names what the holder has open: the files a writer named when it opened
// the door, the file an editor chose.
TEST(DoorWriters, ARefusedEditorNamesWhatTheHolderHasOpen) {
  TempDir door;
  LayDoor(door);
  const std::string us = std::to_string(getpid());
  {
    DoorWriter merge;
    ASSERT_EQ(merge.Open(door.Path(), {"qztool merge", {"QZDATA.DAT", "UPLOAD.DAT"}}).result,
              DoorOpening::kOpen);
    EXPECT_EQ(Editor(door, "1<Esc>A").message,
              "QZDATA.DAT and UPLOAD.DAT are being changed by qztool merge, process " + us + ".\n");
  }
  DoorWriter editor;
  ASSERT_EQ(editor.Open(door.Path(), {"QZM", {}}).result, DoorOpening::kOpen);
  EXPECT_EQ(Editor(door, "1<Esc>A").message,
            "The door is in use by QZM, process " + us + ", with no question file open yet.\n");
  editor.SayEditing("UPLOAD.DAT");
  EXPECT_EQ(Editor(door, "1<Esc>A").message,
            "UPLOAD.DAT is being edited by QZM, process " + us + ".\n");
}

// A save that was killed after its renames but before its journal went is completed at the
// next start, the removal of the recovery journal of the changes it saved included: nothing
// is offered back and nothing is kept aside.
TEST(DoorWriters, ASaveCompletedAtStartLeavesNoRecoveryJournal) {
  const struct {
    const char* name;
    std::function<WriterRun(const TempDir&)> run;
  } starts[] = {
      {"QZM", [](const TempDir& d) { return Editor(d, "1<Esc>A"); }},
      {"qztool compact", [](const TempDir& d) { return Tool(d, {"compact"}); }},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    TempDir door;
    LayDoor(door);
    ASSERT_EQ(Editor(door, "1d").exitCode, kExitScriptExhausted);
    ASSERT_TRUE(door.Exists("QZDATA.RCV"));
    LayDecidedSave(door, "forget QZDATA.RCV QZDATA.DAT\n");
    WriterRun run = start.run(door);
    EXPECT_EQ(run.exitCode, 0) << run.message;
    // Said on one line, with the time the save stopped.
    EXPECT_TRUE(std::regex_search(
        run.message, std::regex("^(qztool: )?A save that stopped on "
                                "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d was completed\\.\n$")))
        << run.message;
    EXPECT_EQ(door.Read("QZDATA.DAT"), SavedQuestions());
    for (const char* gone : {"QZDATA.RCV", "QZDATA.R01", "QZSAVE.JNL", "data.tmp"})
      EXPECT_FALSE(door.Exists(gone)) << gone;
  }
}

// The game appends to "UPLOAD.DAT" while a category move or an import rewrites it: the
// rewrite looks again before its commit and is made again with the new upload in it.
TEST(DoorWriters, AnUploadAppendedDuringARewriteOfTheUploadsIsKept) {
  auto uploads = NumberedQuestions(3);
  const std::vector<QuestionRecord> imported = {MakeQuestion(0, 5, "Imported?", "", "YES")};
  const QuestionRecord late = MakeQuestion(4, 1, "Typed in meanwhile");
  for (auto rewrite : {SaveRequest::kMoveCategory, SaveRequest::kAppend}) {
    SCOPED_TRACE(rewrite == SaveRequest::kAppend ? "import" : "category move");
    TempDir door;
    door.Write("UPLOAD.DAT", PackQuestions(uploads));
    SaveRequest request;
    request.dir = door.Path();
    request.target = kUploadFile;
    request.rewrite = rewrite;
    request.moveFrom = 1;
    request.moveTo = 9;
    if (rewrite == SaveRequest::kAppend) request.appended = &imported;
    SaveSteps steps;
    int calls = 0;
    steps.beforeCommit = [&] {
      if (calls++ == 0) door.Append("UPLOAD.DAT", PackQuestions({late}));
    };
    DoorWriter writer;
    ASSERT_EQ(writer.Open(request.dir, {"test", {}}).result, DoorOpening::kOpen);
    SaveResult result;
    ASSERT_FALSE(writer.Save(request, steps, result));
    EXPECT_EQ(result.attempts, 2);

    auto expected = uploads;
    expected.push_back(late);
    if (rewrite == SaveRequest::kMoveCategory) {
      for (auto& q : expected)
        if (q.category == 1) q.category = 9;
    } else {
      expected.push_back(imported[0]);
      expected.back().number = 5;
    }
    EXPECT_EQ(door.Read("UPLOAD.DAT"), PackQuestions(expected));
    EXPECT_EQ(door.List(), (std::vector<std::string>{"QZM.LCK", "UPLOAD.DAT"}));
  }
}

// Only an opened door writes, and only its own directory: a writer not opened, opened on
// another directory, or refused for a pending recovery journal (whose lock it keeps until
// it is given up) changes nothing.
TEST(DoorWriters, OnlyAnOpenedDoorWritesAndOnlyItsOwnDirectory) {
  TempDir door, other;
  LayDoor(door);
  LayDoor(other);
  const Files before = Take(door), otherBefore = Take(other);
  SaveRequest request;
  request.dir = door.Path();
  request.target = kRegularFile;
  SaveResult result;
  auto refusedSave = [&](DoorWriter& writer) {
    return writer.Save(request, {}, result).kind == ErrorValue::kRefused;
  };
  auto refused = [&](DoorWriter& writer, const std::string& why) {
    SCOPED_TRACE(why);
    EXPECT_TRUE(refusedSave(writer));
    EXPECT_EQ(writer.ReplaceFile("QZDATA.DAT", "x"), kAccessDenied);
    EXPECT_EQ(Take(door), before);
  };
  DoorWriter closed;
  refused(closed, "never opened");

  DoorWriter elsewhere;
  ASSERT_EQ(elsewhere.Open(other.Path(), {"test", {}}).result, DoorOpening::kOpen);
  EXPECT_TRUE(refusedSave(elsewhere));
  EXPECT_EQ(Take(door), before);
  EXPECT_EQ(other.Read("QZDATA.DAT"), otherBefore.at("QZDATA.DAT"));

  door.Write("QZDATA.RCV", "unsaved changes");
  DoorWriter pending;
  ASSERT_EQ(pending.Open(door.Path(), {"test", {"QZDATA.DAT"}}).result,
            DoorOpening::kRecoveryPending);
  EXPECT_TRUE(pending.Locked());
  DoorWriter second;
  EXPECT_EQ(second.Open(door.Path(), {"test", {}}).result, DoorOpening::kHeld);
  const Files withJournal = Take(door);
  EXPECT_TRUE(refusedSave(pending));
  EXPECT_EQ(pending.ReplaceFile("QZDATA.DAT", "x"), kAccessDenied);
  EXPECT_EQ(Take(door), withJournal);
}

}  // namespace
}  // namespace qz::testing
