// File errors as one currency: each errno reads as the DOS number of its kind, and the
// system's own words reach the message. Faults are injected through the file layer's seam.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/door_writer.h"
#include "platform/dos_files.h"
#include "platform/program_end.h"
#include "support/editor_flow.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Fails every `call` on a path ending in `name` with `err`.
ScopedFileFault FailOn(std::string call, std::string name, int err) {
  return ScopedFileFault([=](std::string_view c, const std::string& path) {
    return c == call && EndsWith(path, name) ? err : 0;
  });
}

void LayDoor(const TempDir& door) {
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(4)));
  door.Write("QZUSER.DAT", PackPlayers(std::vector<PlayerRecord>(2)));
}

struct ErrnoCase {
  const char* name;
  int err;
  FileAccess access;
  int dos;
};

void PrintTo(const ErrnoCase& c, std::ostream* out) {
  *out << c.name;
}

class ErrnoMapping : public ::testing::TestWithParam<ErrnoCase> {};

// No errno passes through as a number of another kind (EIO is 5, "access denied" in DOS),
// and the errno stays beside the number for the message.
TEST_P(ErrnoMapping, GivesTheNumberOfItsKindAndKeepsTheErrno) {
  const ErrnoCase& c = GetParam();
  EXPECT_EQ(DosErrorFromErrno(c.err, c.access), c.dos);
  EXPECT_EQ(SystemErrorBehind(c.dos), c.err);
  EXPECT_EQ(SystemErrorBehind(c.dos == kGeneralFailure ? kReadFault : kGeneralFailure), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrnoMapping,
    ::testing::Values(ErrnoCase{"EioReading", EIO, FileAccess::kReading, kReadFault},
                      ErrnoCase{"EioWriting", EIO, FileAccess::kWriting, kWriteFault},
                      ErrnoCase{"Enosys", ENOSYS, FileAccess::kWriting, kInvalidFunction},
                      ErrnoCase{"Eopnotsupp", EOPNOTSUPP, FileAccess::kWriting, kInvalidFunction},
                      ErrnoCase{"Eexist", EEXIST, FileAccess::kWriting, kFileExists},
                      ErrnoCase{"Exdev", EXDEV, FileAccess::kWriting, kNotSameDevice},
                      ErrnoCase{"Enospc", ENOSPC, FileAccess::kWriting, kShortWrite},
                      ErrnoCase{"Erofs", EROFS, FileAccess::kWriting, kAccessDenied},
                      ErrnoCase{"Eacces", EACCES, FileAccess::kReading, kAccessDenied},
                      ErrnoCase{"Enoent", ENOENT, FileAccess::kReading, kFileNotFound},
                      ErrnoCase{"Eproto", EPROTO, FileAccess::kReading, kGeneralFailure},
                      ErrnoCase{"Enolck", ENOLCK, FileAccess::kWriting, kGeneralFailure}),
    [](const auto& info) { return std::string(info.param.name); });

// An error with no errno behind it never borrows the words of an earlier one.
TEST(SystemErrorBehind, NotTakenFromAnEarlierFailure) {
  TempDir dir;
  FileSeen seen;
  ASSERT_EQ(LookAtFile(dir.File("missing"), seen), kFileNotFound);
  ASSERT_EQ(SystemErrorBehind(kFileNotFound), ENOENT);
  dir.Write("CUT.DAT", std::string(kQuestionRecordSize + 5, 'x'));
  RecordFile file(kQuestionRecordSize);
  ASSERT_EQ(file.Open(dir.Path(), "CUT.DAT", true), kOk);
  uint8_t record[kQuestionRecordSize];
  ASSERT_EQ(file.Read(record), kOk);
  ASSERT_EQ(file.Read(record), kShortRead);
  EXPECT_EQ(SystemErrorBehind(kShortRead), 0);
  EXPECT_EQ(SystemErrorBehind(kFileNotFound), 0);
}

// An I/O error opening the question file is a read fault that stops the run with the
// system's words; only a file that may not be written is browsed read-only.
TEST(InjectedErrors, AnIoErrorOnTheQuestionFileStopsInsteadOfBrowsingReadOnly) {
  TempDir door;
  LayDoor(door);
  const std::string before = door.Read("QZDATA.DAT");
  {
    auto fault = FailOn("open", "/QZDATA.DAT", EIO);
    EditorRun run;
    RunKeys(door, "1", run);
    EXPECT_EQ(run.outcome.exitCode, kReadFault);
    ASSERT_EQ(run.outcome.afterword.size(), 1u);
    EXPECT_EQ(run.outcome.afterword[0],
              "Runtime error 30 at counting the questions of QZDATA.DAT (" +
                  std::string(std::strerror(EIO)) + ")");
  }
  EXPECT_EQ(door.Read("QZDATA.DAT"), before);
  EXPECT_FALSE(door.Exists("QZM.LCK"));

  // The contrast: a refused open for writing is the read-only path, which the open for
  // reading then takes (the fault hits only the first open).
  int opens = 0;
  ScopedFileFault refuseWriting([&opens](std::string_view call, const std::string& path) {
    return call == "open" && EndsWith(path, "/QZDATA.DAT") && opens++ == 0 ? EACCES : 0;
  });
  EditorRun run;
  RunKeys(door, "1", run);
  EXPECT_EQ(run.outcome.exitCode, kExitScriptExhausted);
}

// An I/O error while taking the lock is no unwritable directory: no writer goes on without
// the lock, and the message says what the system said.
TEST(InjectedErrors, AnIoErrorOnTheLockStopsEveryWriter) {
  TempDir door;
  LayDoor(door);
  // The lock is taken on the door directory itself.
  auto fault = FailOn("open", door.Path(), EIO);

  DoorWriter writer;
  DoorOpening opening = writer.Open(door.Path(), {"qztool", {"QZDATA.DAT"}});
  EXPECT_EQ(opening.result, DoorOpening::kFailed);
  EXPECT_EQ(opening.error.dos, kReadFault);
  EXPECT_EQ(opening.error.system, EIO);
  EXPECT_FALSE(writer.Locked());

  EditorRun run;
  RunKeys(door, "1D<Esc>S", run);
  EXPECT_EQ(run.outcome.exitCode, kReadFault);
  ASSERT_EQ(run.outcome.afterword.size(), 1u);
  EXPECT_EQ(run.outcome.afterword[0],
            "Runtime error 30 at locking the door directory with QZM.LCK (" +
                std::string(std::strerror(EIO)) + ")");
  EXPECT_EQ(door.Read("QZDATA.DAT"), PackQuestions(NumberedQuestions(4)));
}

// A disk that fills up at the commit's rename, after the save was decided: the error that
// comes back keeps the system's words, whatever the clean-up looked at after the failure,
// and says that the next opening completes the save. So does the editor's message, and the
// next writer does complete it.
TEST(InjectedErrors, NoSpaceAtTheCommitKeepsTheSystemsWords) {
  const std::string noSpace = std::strerror(ENOSPC);
  TempDir door;
  LayDoor(door);
  {
    auto fault = FailOn("rename", "data.tmp", ENOSPC);
    DoorWriter writer;
    ASSERT_EQ(writer.Open(door.Path(), {"qztool compact", {"QZDATA.DAT"}}).result,
              DoorOpening::kOpen);
    SaveRequest request;
    request.dir = door.Path();
    request.target = kRegularFile;
    SaveResult result;
    const ErrorValue error = writer.Save(request, {}, result);
    EXPECT_EQ(error.kind, ErrorValue::kFile);
    EXPECT_EQ(error.dos, kShortWrite);
    EXPECT_EQ(error.system, ENOSPC);
    EXPECT_EQ(error.operation, "putting the new files in place");
    EXPECT_EQ(error.file, "QZDATA.DAT");
    EXPECT_TRUE(error.completedLater);
    EXPECT_TRUE(writer.IsOpen()) << "a failed save leaves the door open";
  }
  EXPECT_TRUE(door.Exists("QZSAVE.JNL"));

  TempDir edited;
  LayDoor(edited);
  {
    auto fault = FailOn("rename", "data.tmp", ENOSPC);
    EditorRun run;
    RunKeys(edited, "1D<Esc>S", run);
    EXPECT_EQ(run.outcome.exitCode, kShortWrite);
    ASSERT_EQ(run.outcome.afterword.size(), 2u);
    EXPECT_EQ(run.outcome.afterword[0],
              "Runtime error 101 at putting the new files in place (" + noSpace + ")");
    EXPECT_EQ(run.outcome.afterword[1],
              "The save will be completed when QZM or a writing qztool command next opens the "
              "door.");
  }
  // Once there is room again, the next writer completes the decided save: one question less.
  DoorWriter next;
  ASSERT_EQ(next.Open(edited.Path(), {"qztool compact", {"QZDATA.DAT"}}).result,
            DoorOpening::kOpen);
  EXPECT_EQ(UnpackQuestions(edited.Read("QZDATA.DAT")).size(), 3u);
  EXPECT_FALSE(edited.Exists("QZSAVE.JNL"));
}

struct AttributeCase {
  const char* name;
  const char* call;
  int err;
  int dos;  // what the replacement returns
};

void PrintTo(const AttributeCase& c, std::ostream* out) {
  *out << c.name;
}

class CopiedAttributes : public ::testing::TestWithParam<AttributeCase> {};

// A file system that lacks the call or keeps no such attribute lets the replacement go on
// without it; any other failure, and a refused owner where owners differ, stops it.
TEST_P(CopiedAttributes, SkippedOnlyWhereTheFileSystemKeepsNone) {
  const AttributeCase& c = GetParam();
  const bool owner = std::string(c.call) == "fchown";
  if (owner && geteuid() != 0) GTEST_SKIP() << "only root gives a file another owner";
  TempDir dir;
  dir.Write("QZRILL.CFG", "old");
  // Other bits and (as root) another owner than a new file gets, so that both are copied.
  ASSERT_EQ(chmod(dir.File("QZRILL.CFG").c_str(), 0604), 0);
  if (owner) {
    ASSERT_EQ(chown(dir.File("QZRILL.CFG").c_str(), 4321, 4321), 0);
  }
  auto fault = FailOn(c.call, ".$$$", c.err);
  int rc = ReplaceFileBytes(dir.Path(), "QZRILL.CFG", "new");
  EXPECT_EQ(rc, c.dos);
  EXPECT_EQ(dir.Read("QZRILL.CFG"), c.dos == kOk ? "new" : "old");
  if (c.dos != kOk) {
    EXPECT_EQ(SystemErrorBehind(rc), c.err);
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"QZRILL.CFG"});
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CopiedAttributes,
    ::testing::Values(AttributeCase{"ModeLacked", "fchmod", ENOSYS, kOk},
                      AttributeCase{"ModeNotSupported", "fchmod", EOPNOTSUPP, kOk},
                      AttributeCase{"ModeNotStored", "fchmod", EPERM, kOk},
                      AttributeCase{"ModeIoError", "fchmod", EIO, kWriteFault},
                      AttributeCase{"OwnerLacked", "fchown", ENOSYS, kOk},
                      AttributeCase{"OwnerNotSupported", "fchown", EOPNOTSUPP, kOk},
                      AttributeCase{"OwnerRefused", "fchown", EPERM, kAccessDenied},
                      AttributeCase{"OwnerIoError", "fchown", EIO, kWriteFault}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz::testing
