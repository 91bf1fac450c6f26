// Nothing the game writes is lost, shown on the real programs: every writer is killed at each
// of its file calls and the game then appends an upload and rewrites a player's record before
// the next writer completes what was left; and every writer is held at each of its renames
// while the game does the same. The upload is afterwards in exactly one question file, and
// the player's record is the game's. Needs strace; skipped without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "door/player_file.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kGameUpload[] = "Typed in by a caller";
constexpr uint8_t kGamePlayerByte = 0xEE;

struct Writer {
  const char* name;
  bool editor;       // QZM with these keys, or qztool with these arguments
  const char* keys;  // QZM's keys, or qztool's arguments separated by spaces
  bool uploads;
  bool backup;  // an earlier merge's "UPLOAD.BAK"
};

std::string Quote(const fs::path& path) {
  return "'" + path.string() + "'";
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int Exit(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// The game, as it writes while the door's writers run: an upload appended by name, and the
// first player's record rewritten in place (its flags as the game read them).
void GameAppendsAnUpload(const fs::path& door) {
  QuestionRecord upload = MakeQuestion(1, 2, kGameUpload, "", "ANSWER", "CALLER");
  std::string bytes = PackQuestions({upload});
  int fd = ::open((door / "UPLOAD.DAT").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
}

void GameRewritesPlayerOne(const fs::path& door) {
  int fd = ::open((door / "QZUSER.DAT").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  std::string record(kPlayerRecordSize, '\0');
  ASSERT_EQ(::pread(fd, record.data(), record.size(), 0), ssize_t(record.size()));
  std::fill(record.begin(), record.begin() + kPlayerDataSize, char(kGamePlayerByte));
  ASSERT_EQ(::pwrite(fd, record.data(), record.size(), 0), ssize_t(record.size()));
  ::close(fd);
}

size_t Occurrences(const std::string& bytes, const std::string& text) {
  size_t count = 0;
  for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
    ++count;
  return count;
}

// Where the file system makes no hard links (FAT), link(2) fails with EPERM: strace makes it
// fail so for the writers and for the next one alike.
struct Where {
  Writer writer;
  bool noHardLinks;
};

void PrintTo(const Where& where, std::ostream* out) {
  *out << where.writer.name << (where.noHardLinks ? " without hard links" : "");
}

class GameWrites : public ::testing::TestWithParam<Where> {
 protected:
  void SetUp() override {
#ifdef QZ_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime makes file calls of its own";
#endif
#ifdef QZ_EMULATED
    GTEST_SKIP() << "the trace counts the emulator's own file calls";
#endif
    if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "strace is not available";
    std::string pattern = (Base() / "qzgame.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    door_ = root_ / "door";
    WriteAll(root_ / "keys", GetParam().writer.keys);
    WriteAll(root_ / "restart", "1N<Esc>A");
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // A memory file system where there is one: hundreds of runs flush hundreds of times.
  static fs::path Base() {
    return access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
  }

  void LayDoor() {
    std::error_code ignored;
    fs::remove_all(door_, ignored);
    fs::create_directory(door_);
    WriteAll(door_ / "QZRILL.CFG", ConfigBytes());
    WriteAll(door_ / "QZDATA.DAT", PackQuestions(NumberedQuestions(6)));
    std::vector<PlayerRecord> players(3);
    for (size_t p = 0; p < players.size(); ++p) {
      players[p].playerData.fill(uint8_t(0xA0 + p));
      for (size_t k = 0; k < kQuestionFlagCount; ++k)
        players[p].questionFlags[k] = uint8_t(1 + (k + p) % 3);
    }
    WriteAll(door_ / "QZUSER.DAT", PackPlayers(players));
    if (GetParam().writer.uploads) {
      auto uploads = NumberedQuestions(3);
      for (auto& u : uploads) u.question1.Set("Upload " + std::to_string(u.number));
      WriteAll(door_ / "UPLOAD.DAT", PackQuestions(uploads));
    }
    if (GetParam().writer.backup)
      WriteAll(door_ / "UPLOAD.BAK", PackQuestions(NumberedQuestions(2)));
    WriteAll(root_ / "new.csv", "Category,Question1,Answer\n4,Imported?,YES\n");
  }

  // The writer's command line, run in the door directory.
  std::string Command(const std::string& straceOptions, bool restart = false) const {
    const Writer& w = GetParam().writer;
    std::string program;
    if (w.editor) {
      program = Quote(QZM_SCRIPT) + " " + Quote(root_ / (restart ? "restart" : "keys"));
    } else if (restart) {
      program = Quote(QZ_QZTOOL_PATH) + " import /dev/null --format star --category 1";
    } else {
      std::string args = std::regex_replace(w.keys, std::regex("NEW"), Quote(root_ / "new.csv"));
      program = Quote(QZ_QZTOOL_PATH) + " " + args;
    }
    std::string command = "cd " + Quote(door_) + " && ";
    std::string options = straceOptions;
    if (GetParam().noHardLinks) options += " -e inject=link,linkat:error=EPERM";
    if (!options.empty()) {
      // The output option comes first: a later -o would be taken for the program's.
      if (options.find("-o ") != 0) options = "-o /dev/null " + options;
      command += "strace -f -qq " + options + " ";
    }
    return command + program + " >" + Quote(root_ / "out") + " 2>&1";
  }
  int Run(const std::string& straceOptions, bool restart = false) const {
    return std::system(Command(straceOptions, restart).c_str());
  }
  std::string Output() const {
    return ReadAll(root_ / "out");
  }

  std::map<std::string, int> CountCalls(const std::string& syscalls) {
    LayDoor();
    fs::path log = root_ / "trace.log";
    EXPECT_EQ(Exit(Run("-o " + Quote(log) + " -e trace=" + syscalls)), 0) << Output();
    std::map<std::string, int> counts;
    std::ifstream in(log);
    std::string line;
    std::regex call(R"(^(?:\d+\s+)?(\w+)\()");
    std::smatch match;
    while (std::getline(in, line))
      if (std::regex_search(line, match, call)) ++counts[match[1]];
    return counts;
  }

  // The game's upload is in exactly one of the question files, once; the first player's
  // record is the game's; and no journal is left.
  void ExpectNothingOfTheGameLost(const std::string& where) {
    size_t uploads = Occurrences(ReadAll(door_ / "UPLOAD.DAT"), kGameUpload) +
                     Occurrences(ReadAll(door_ / "QZDATA.DAT"), kGameUpload);
    EXPECT_EQ(uploads, 1u) << where << ": the game's upload";
    std::string players = ReadAll(door_ / "QZUSER.DAT");
    ASSERT_GE(players.size(), kPlayerRecordSize) << where;
    EXPECT_EQ(players.substr(0, kPlayerDataSize),
              std::string(kPlayerDataSize, char(kGamePlayerByte)))
        << where << ": the game's player record";
    EXPECT_FALSE(fs::exists(door_ / "QZSAVE.JNL")) << where;
  }

  fs::path root_;
  fs::path door_;
};

const char kKillCalls[] =
    "rename,renameat,renameat2,unlink,unlinkat,link,linkat,fsync,fdatasync,ftruncate,pwrite64";

TEST_P(GameWrites, KilledAnywhereThenTheGameWritesThenTheNextWriterLosesNothing) {
  auto counts = CountCalls(kKillCalls);
  if (GetParam().noHardLinks) counts.erase("link"), counts.erase("linkat");
  ASSERT_GT(counts["fsync"], 0);
  int decided = 0;
  for (const auto& [syscall, count] : counts) {
    for (int n = 1; n <= count; ++n) {
      std::string where = syscall + " #" + std::to_string(n);
      LayDoor();
      int status = Run("-e trace=" + syscall + " -e inject=" + syscall +
                       ":signal=SIGKILL:when=" + std::to_string(n));
      // The editor's background flush of its recovery journal comes when the clock says,
      // and a save looks again when a file's times moved, so a run may make fewer calls than
      // the one counted: it then ends whole, and the game's writes must survive that too.
      ASSERT_TRUE(Exit(status) == 128 + SIGKILL || Exit(status) == 0) << where << ": " << Output();
      if (fs::exists(door_ / "QZSAVE.JNL")) ++decided;
      GameAppendsAnUpload(door_);
      GameRewritesPlayerOne(door_);
      ASSERT_EQ(Exit(Run("", /*restart=*/true)), 0) << where << ": " << Output();
      ExpectNothingOfTheGameLost(where);
    }
  }
  EXPECT_GT(decided, 0) << "no kill fell between the journal and its removal";
  int points = 0;
  for (const auto& entry : counts) points += entry.second;
  std::printf("%s: %d kill points, %d after the save was decided\n",
              ::testing::UnitTest::GetInstance()->current_test_info()->name(), points, decided);
}

// The window from the last look to the renames, stretched: the game writes while each rename
// in turn is held.
TEST_P(GameWrites, TheGameWritingWhileARenameIsHeldLosesNothing) {
  auto counts = CountCalls("rename");
  ASSERT_GT(counts["rename"], 0);
  for (int n = 1; n <= counts["rename"]; ++n) {
    std::string where = "rename #" + std::to_string(n) + " held";
    LayDoor();
    std::string command =
        Command("-e trace=rename -e inject=rename:delay_enter=600000:when=" + std::to_string(n));
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) _exit(Exit(std::system(command.c_str())));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    GameAppendsAnUpload(door_);
    GameRewritesPlayerOne(door_);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_EQ(Exit(status), 0) << where << ": " << Output();
    ExpectNothingOfTheGameLost(where);
  }
  std::printf("%s: %d renames held\n",
              ::testing::UnitTest::GetInstance()->current_test_info()->name(), counts["rename"]);
}

const Writer kWriters[] = {
    Writer{"QzmSave", true, "1DND<Esc>S", false, false},
    Writer{"QzmMerge", true, "1DND<Esc>M", true, false},
    Writer{"QzmSecondMerge", true, "1DND<Esc>M", true, true},
    Writer{"QzmCategoryMove", true, "1c1<Enter>2<Enter><Esc>A", true, false},
    Writer{"QzmSaveAfterMove", true, "1c1<Enter>2<Enter><Esc>S", true, false},
    Writer{"ImportIntoQuestions", false, "import NEW", true, false},
    Writer{"ImportIntoUploads", false, "import NEW --into UPLOAD.DAT", true, false},
    Writer{"Merge", false, "merge", true, false},
    Writer{"SecondMerge", false, "merge", true, true},
    Writer{"Compact", false, "compact", true, false}};

std::vector<Where> Everywhere() {
  std::vector<Where> all;
  for (bool noHardLinks : {false, true})
    for (const Writer& w : kWriters) all.push_back({w, noHardLinks});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Writers, GameWrites, ::testing::ValuesIn(Everywhere()),
                         [](const auto& info) {
                           return std::string(info.param.writer.name) +
                                  (info.param.noHardLinks ? "WithoutHardLinks" : "");
                         });

}  // namespace
}  // namespace qz::testing
