// Work that cannot be saved: the editor finds out before browsing starts, and read-only
// browsing changes nothing. Permission bits bind only a user who cannot bypass them, so the
// runs that depend on them happen in a child process that, under root, drops to "nobody".
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <type_traits>

#include "editor/editor.h"
#include "support/command_fixture.h"
#include "support/editor_flow.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

const char* const kRefusal = "Browsing read-only: no question can be changed.";
constexpr int kRefusalColumn = 17;

// ---- Read-only browsing, in process --------------------------------------------------------

TEST(ReadOnlyBrowsing, CommandsThatChangeQuestionsAreRefusedAndChangeNothing) {
  // Every key that would start E, D, M or C, the scan code of Right (77, "M") included.
  for (const char* key : {"E", "e", "D", "d", "M", "<Right>", "C", "c"}) {
    SCOPED_TRACE(key);
    EditorOnFile run;
    run.OpenFile(NumberedQuestions(3));
    const std::string bytes = run.dir.Read("QZDATA.DAT");
    run.s.readOnly = true;
    run.RecordScreensAtKeys();
    run.Keys(std::string(key) + "nq");
    RunBrowsingLoop(run.s);
    ASSERT_EQ(run.screensAtKeys.size(), 3u);
    const ScreenModel& first = run.screensAtKeys[0];
    const ScreenModel& refused = run.screensAtKeys[1];
    const ScreenModel& next = run.screensAtKeys[2];

    EXPECT_EQ(refused.Text(kRefusalColumn, 18, int(std::strlen(kRefusal))), kRefusal);
    EXPECT_EQ(refused.At(kRefusalColumn, 18).attr, 52);
    for (int row = 1; row <= kScreenRows; ++row)
      if (row != 18) {
        EXPECT_EQ(refused.RowBytes(row), first.RowBytes(row)) << "row " << row;
      }
    EXPECT_EQ(refused.At(25, 4).attr, 63) << "not marked deleted";
    EXPECT_EQ(next.RowBytes(18), first.RowBytes(18)) << "the next command wipes the message";
    EXPECT_EQ(next.At(kRefusalColumn, 18).attr, 63);
    EXPECT_EQ(next.Text(57, 4, 6), "2 of 3") << "browsing goes on";
    EXPECT_TRUE(run.s.browser.Cache().Empty()) << "nothing stored";
    EXPECT_EQ(run.dir.Read("QZDATA.DAT"), bytes);
    // Beside the file only the lock the fixture took: no journal, no temporary file.
    EXPECT_EQ(run.dir.List(), (std::vector<std::string>{"QZDATA.DAT", "QZM.LCK"}));
  }
}

TEST(EmptyFile, EditReturnsAtOnceAsGotoDoes) {
  EditorFlow flow;
  flow.WriteQuestions({});
  // Were the field editor entered, "q" and "a" would be typed and the script run out.
  ProgramOutcome outcome = flow.Run("1eqa");
  EXPECT_EQ(outcome.exitCode, 0);
  ASSERT_EQ(flow.shown.size(), 2u);
  EXPECT_EQ(flow.shown[1].numberOfTotal, "0 of 0");
  EXPECT_EQ(flow.shown[1].screen.At(3, 10).attr, 63) << "no highlighted lines";
  EXPECT_EQ(TrimRight(flow.shown[1].screen.Text(3, 18, 76)), "");
  EXPECT_EQ(flow.door.Read("QZDATA.DAT"), "");
}

// ---- Runs bound by permission bits, in a child process --------------------------------------

struct ChildRun {
  int exitCode = -1;
  std::vector<std::string> afterword;
  std::vector<ScreenModel> screens;  // at every key read, then the final one
};

static_assert(std::is_trivially_copyable_v<ScreenModel>);

void PutInt(std::string& out, uint32_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

uint32_t TakeInt(const std::string& in, size_t& at) {
  uint32_t value = 0;
  if (at + sizeof value > in.size()) throw std::runtime_error("child output cut short");
  std::memcpy(&value, in.data() + at, sizeof value);
  at += sizeof value;
  return value;
}

// The user whose permissions the child runs with, or nullopt when root cannot leave its
// privileges (no "nobody" on this system).
struct Unprivileged {
  uid_t uid;
  gid_t gid;
};
std::optional<Unprivileged> UnprivilegedUser() {
  if (geteuid() != 0) return Unprivileged{geteuid(), getegid()};
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  const group* nogroup = getgrnam("nogroup");
  return Unprivileged{nobody->pw_uid, nogroup ? nogroup->gr_gid : nobody->pw_gid};
}

[[noreturn]] void RunChild(int out, const Unprivileged& user, const std::string& dir,
                           const std::string& keys) {
  if (geteuid() == 0 &&
      (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
       setresuid(user.uid, user.uid, user.uid) != 0))
    _exit(120);
  ScriptedBackend backend;
  std::vector<ScreenModel> screens;
  backend.onKeyRead = [&](const ScreenModel& screen) { screens.push_back(screen); };
  std::vector<int> parsed;
  if (!ParseKeyScript(keys, parsed)) _exit(121);
  for (int key : parsed) backend.Key(key);
  Console con(backend);
  ProgramOutcome outcome = RunEditor(con, dir, {});
  screens.push_back(con.Screen());
  std::string bytes;
  PutInt(bytes, uint32_t(outcome.exitCode));
  PutInt(bytes, uint32_t(outcome.afterword.size()));
  for (const std::string& line : outcome.afterword) {
    PutInt(bytes, uint32_t(line.size()));
    bytes += line;
  }
  PutInt(bytes, uint32_t(screens.size()));
  for (const ScreenModel& screen : screens)
    bytes.append(reinterpret_cast<const char*>(&screen), sizeof screen);
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = write(out, bytes.data() + at, bytes.size() - at);
    if (n <= 0) _exit(122);
    at += size_t(n);
  }
  _exit(0);
}

ChildRun RunAs(const Unprivileged& user, const std::string& dir, const std::string& keys) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    RunChild(fds[1], user, dir, keys);
  }
  close(fds[1]);
  std::string bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(buffer, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("child failed with status " + std::to_string(status));
  ChildRun run;
  size_t at = 0;
  run.exitCode = int(TakeInt(bytes, at));
  for (uint32_t n = TakeInt(bytes, at); n > 0; --n) {
    uint32_t size = TakeInt(bytes, at);
    run.afterword.push_back(bytes.substr(at, size));
    at += size;
  }
  for (uint32_t n = TakeInt(bytes, at); n > 0; --n) {
    ScreenModel screen;
    if (at + sizeof screen > bytes.size()) throw std::runtime_error("child output cut short");
    std::memcpy(&screen, bytes.data() + at, sizeof screen);
    at += sizeof screen;
    run.screens.push_back(screen);
  }
  return run;
}

enum class Players { kMissing, kWritable, kReadOnly };

struct DoorCase {
  const char* name;
  bool dirWritable;
  bool questionsWritable;  // the file chosen by the first key
  Players players;
  const char* keys;
  const char* prompt;  // row 18 at the question, or nullptr when none may be asked
  int exitCode;
  const char* afterword;  // nullptr for none
  bool savePrompt;        // the run reached the save prompt
  int recordsAfter;       // records of the chosen file afterwards; -1: its bytes unchanged
};

void PrintTo(const DoorCase& c, std::ostream* out) {
  *out << c.name;
}

class UnsavableWork : public ::testing::TestWithParam<DoorCase> {
 protected:
  void SetUp() override {
    std::optional<Unprivileged> found = UnprivilegedUser();
    if (!found) GTEST_SKIP() << "running as root without a user \"nobody\" to drop to";
    user_ = *found;
    // The door is opened to the user in each case; the directories above must be too.
    const std::string above = std::filesystem::path(door_.Path()).parent_path().string();
    const std::string why = WhyInaccessibleTo(user_.uid, user_.gid, above, X_OK);
    if (!why.empty()) GTEST_SKIP() << "the temporary directory is closed to the user: " << why;
  }
  void TearDown() override { chmod(door_.Path().c_str(), 0700); }

  // World bits, so that the same modes bind the owner as well as "nobody".
  void SetWritable(const std::string& path, bool writable, bool directory) {
    mode_t mode = directory ? (writable ? 0777 : 0555) : (writable ? 0666 : 0444);
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }

  TempDir door_;
  Unprivileged user_{};
};

TEST_P(UnsavableWork, IsNamedBeforeBrowsingAndNothingChanges) {
  const DoorCase& c = GetParam();
  const bool uploads = c.keys[0] == '2';
  const std::string chosen = uploads ? "UPLOAD.DAT" : "QZDATA.DAT";
  door_.Write("QZRILL.CFG", ConfigBytes());
  door_.Write("QZDATA.DAT", PackQuestions(NumberedQuestions(3)));
  door_.Write("UPLOAD.DAT", PackQuestions(NumberedQuestions(2)));
  if (c.players != Players::kMissing) door_.Write("QZUSER.DAT", PackPlayers({PlayerRecord{}}));
  for (const char* name : {"QZRILL.CFG", "QZDATA.DAT", "UPLOAD.DAT"})
    SetWritable(door_.File(name), name != chosen || c.questionsWritable, false);
  if (c.players != Players::kMissing)
    SetWritable(door_.File("QZUSER.DAT"), c.players == Players::kWritable, false);
  SetWritable(door_.Path(), c.dirWritable, true);
  const std::vector<std::string> namesBefore = door_.List();
  const std::string chosenBefore = door_.Read(chosen);

  ChildRun run = RunAs(user_, door_.Path(), c.keys);

  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.afterword,
            c.afterword ? std::vector<std::string>{c.afterword} : std::vector<std::string>{});
  const ScreenModel* asked = nullptr;
  for (const ScreenModel& screen : run.screens)
    if (!asked && screen.RowBytes(18).find("Cannot save: ") != std::string::npos) asked = &screen;
  if (c.prompt == nullptr) {
    EXPECT_EQ(asked, nullptr) << TrimRight(asked->RowBytes(18));
  } else {
    ASSERT_NE(asked, nullptr);
    // One line inside the frame, blank around it.
    const std::string inside = TrimRight(asked->Text(3, 18, 76));
    const size_t column = inside.find_first_not_of(' ');
    ASSERT_NE(column, std::string::npos);
    EXPECT_EQ(inside.substr(column), c.prompt);
    EXPECT_EQ(asked->At(3 + int(column), 18).attr, 52);
    EXPECT_EQ(asked->At(79, 18).ch, 186) << "inside the frame";
    EXPECT_EQ(TrimRight(asked->Text(57, 4, 22)), "") << "asked before any record is shown";
  }
  bool savePrompt = false;
  for (const ScreenModel& screen : run.screens)
    savePrompt |= screen.Text(28, 8, 24) == "About to Save Changes to";
  EXPECT_EQ(savePrompt, c.savePrompt) << "read-only browsing ends without the save prompt";
  if (c.recordsAfter < 0) {
    EXPECT_EQ(door_.Read(chosen), chosenBefore);
  } else {
    EXPECT_EQ(UnpackQuestions(door_.Read(chosen)).size(), size_t(c.recordsAfter));
  }
  EXPECT_EQ(door_.List(), namesBefore) << "no temporary file is left";
  const ScreenModel& last = run.screens.back();
  EXPECT_EQ(TrimRight(last.RowBytes(1)), "") << "the run ends on a cleared screen";
  EXPECT_EQ(last.attr, 7);
}

std::vector<DoorCase> DoorCases() {
  return {
      {"directory_not_writable_quit", false, true, Players::kWritable, "1n",
       "Cannot save: no write permission in this directory. Browse read-only? (Y/N)",
       kExitReadOnlyDeclined,
       "Cannot save: no write permission in this directory. Nothing was changed.", false, -1},
      // Other keys, an extended one included, do not answer the question.
      {"question_file_read_only_browsed", true, false, Players::kWritable, "1<Right>x3yndbq",
       "Cannot save: no write permission for QZDATA.DAT. Browse read-only? (Y/N)", 0, nullptr,
       false, -1},
      {"player_file_read_only_esc_ends", true, true, Players::kReadOnly, "1<Esc>y<Esc>",
       "Cannot save: no write permission for QZUSER.DAT. Browse read-only? (Y/N)", 0, nullptr,
       false, -1},
      {"read_only_uploads_quit", true, false, Players::kWritable, "2N",
       "Cannot save: no write permission for UPLOAD.DAT. Browse read-only? (Y/N)",
       kExitReadOnlyDeclined,
       "Cannot save: no write permission for UPLOAD.DAT. Nothing was changed.", false, -1},
      // Saving the uploads touches no player file, so its permissions do not matter.
      {"uploads_saved_whatever_the_player_file", true, true, Players::kReadOnly, "2dqs", nullptr, 0,
       nullptr, true, 1},
      {"missing_player_file_is_no_obstacle", true, true, Players::kMissing, "1dqa", nullptr, 0,
       nullptr, true, -1},
  };
}

INSTANTIATE_TEST_SUITE_P(Doors, UnsavableWork, ::testing::ValuesIn(DoorCases()),
                         [](const ::testing::TestParamInfo<DoorCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qz::testing
