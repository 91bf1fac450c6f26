/*
 * Supplies the fixtures that tests share: temporary directories, access checks made as another
 * user, packed question, player and configuration files, key scripts and child processes. A
 * TempDir owns its directory and removes it with everything inside when it is destroyed. The
 * functions that start a child also wait for its end, except HoldLockInChild, whose child stays
 * alive until the caller kills and reaps it.
 */
#include "support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/door_config.h"
#include "door/door_lock.h"
#include "platform/cp437.h"

namespace qz::testing {

TempDir::TempDir() {
  // A DOS 8.3 name, so that installer answers may name the directory by its host path.
  std::string pattern = (std::filesystem::temp_directory_path() / "qzXXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  // The overload with an error code does not report failures by throwing, and an exception leaving
  // a destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

void TempDir::Append(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::app);
  out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  // A file that cannot be opened reads as an empty string; Exists tells a missing file from an
  // empty one.
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool TempDir::Exists(const std::string& name) const {
  struct stat st {};
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return lstat(File(name).c_str(), &st) == 0;
}

std::vector<std::string> TempDir::List() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

SharedDir::SharedDir() {
  // mkdtemp creates the directory for its owner alone; other users need the read and search bits
  // to reach the files inside.
  if (chmod(dir_.Path().c_str(), 0755) != 0) throw std::runtime_error("chmod failed");
}

std::string SharedDir::Copy(const std::string& file) {
  namespace fs = std::filesystem;
  fs::path copy = fs::path(Path()) / fs::path(file).filename();
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  // The owner's execute bit in the source decides both the mode of the copy and the access that
  // WhyUnusableBy later asks for.
  const bool runnable = (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
  if (chmod(copy.c_str(), runnable ? 0755 : 0644) != 0) throw std::runtime_error("chmod failed");
  files_.push_back({copy.string(), runnable ? R_OK | X_OK : R_OK});
  return copy.string();
}

std::string SharedDir::AddProgram(const std::string& file) {
  const std::string copy = Copy(file);
  const std::string emulator = QZ_EMULATOR;  // its words quoted for the shell, or empty
  if (emulator.empty()) return copy;
  // As the build's own start scripts do, under the program's name.
  const std::string script =
      Path() + "/emulated/" + std::filesystem::path(file).filename().string();
  // The script has the same file name as the copy, so it needs a directory of its own. The result
  // is not checked because an earlier AddProgram may already have made the directory.
  mkdir((Path() + "/emulated").c_str(), 0755);
  // The temporary stream is closed at the end of this statement, so the script is complete before
  // anything can run it.
  std::ofstream(script) << "#!/bin/sh\nexec " << emulator << "'" << copy << "' \"$@\"\n";
  if (chmod(script.c_str(), 0755) != 0) throw std::runtime_error("chmod failed");
  files_.push_back({script, R_OK | X_OK});
  return script;
}

std::string SharedDir::WhyUnusableBy(uid_t uid, gid_t gid) const {
  // Stops at the first file the user cannot use; an empty result means that each recorded file
  // passed.
  for (const auto& [file, mode] : files_) {
    std::string why = WhyInaccessibleTo(uid, gid, file, mode);
    if (!why.empty()) return why;
  }
  return "";
}

std::string WhyInaccessibleTo(uid_t uid, gid_t gid, const std::string& path, int mode) {
  // The child reports the errno of a failed access call as its exit status, so this value has to
  // differ from the errno values.
  constexpr int kCannotBecome = 255;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return "no process to ask in";
  if (pid == 0) {
    // The order matters: once the user ID is given up, the process may no longer change its
    // groups. The real IDs are changed too, since access checks those rather than the effective
    // ones. Without root the switch is skipped and the question is asked as the current user.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                           setresuid(uid, uid, uid) != 0))
      _exit(kCannotBecome);
    _exit(access(path.c_str(), mode) == 0 ? 0 : errno);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string user = "user " + std::to_string(uid) + " of group " + std::to_string(gid);
  if (!WIFEXITED(status)) return "the process asking as " + user + " was killed";
  if (WEXITSTATUS(status) == kCannotBecome) return "cannot become " + user;
  if (WEXITSTATUS(status) != 0)
    return user + " cannot use " + path + ": " + std::strerror(WEXITSTATUS(status));
  return "";
}

QuestionRecord MakeQuestion(uint16_t number, uint16_t category, const std::string& q1,
                            const std::string& q2, const std::string& answer,
                            const std::string& uploadedBy, const std::string& realName) {
  QuestionRecord r;
  r.number = number;
  r.category = category;
  r.question1.Set(q1);
  r.question2.Set(q2);
  r.answer.Set(answer);
  r.uploadedBy.Set(uploadedBy);
  r.realName.Set(realName);
  return r;
}

std::string PackQuestions(const std::vector<QuestionRecord>& records) {
  // The buffer gets its full size first, so record i is packed in place at i *
  // kQuestionRecordSize.
  std::string bytes(records.size() * kQuestionRecordSize, '\0');
  for (size_t i = 0; i < records.size(); ++i)
    PackQuestion(records[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * kQuestionRecordSize);
  return bytes;
}

void ExpectOnlyFirstAnswerChanged(const std::string& before, const std::string& after,
                                  const std::string& answer) {
  // The answer field is one length byte followed by kQuestionTextCapacity bytes of text. For a
  // five-letter answer the length byte must be 5 and the next five bytes the text; the rest of the
  // field is not compared. Everything before and after the field, later records included, must be
  // unchanged.
  constexpr size_t kAnswerEnd = kOffsetAnswer + 1 + kQuestionTextCapacity;
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[kOffsetAnswer], char(answer.size()));
  EXPECT_EQ(after.substr(kOffsetAnswer + 1, answer.size()), answer);
  EXPECT_EQ(after.substr(0, kOffsetAnswer), before.substr(0, kOffsetAnswer));
  EXPECT_EQ(after.substr(kAnswerEnd), before.substr(kAnswerEnd));
}

std::vector<QuestionRecord> UnpackQuestions(const std::string& bytes) {
  // The division rounds down, so an incomplete record at the end is ignored.
  std::vector<QuestionRecord> records(bytes.size() / kQuestionRecordSize);
  for (size_t i = 0; i < records.size(); ++i)
    UnpackQuestion(reinterpret_cast<const uint8_t*>(bytes.data()) + i * kQuestionRecordSize,
                   records[i]);
  return records;
}

std::vector<QuestionRecord> NumberedQuestions(int count) {
  std::vector<QuestionRecord> records;
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    // Categories run from 1 to 8 and start over: question 8 is in category 8 and question 9 in
    // category 1.
    records.push_back(MakeQuestion(uint16_t(i), uint16_t((i - 1) % 8 + 1), "Question " + n,
                                   "Second line " + n, "ANSWER " + n, "Uploader " + n,
                                   "Real Name " + n));
  }
  return records;
}

std::string PackPlayers(const std::vector<PlayerRecord>& players) {
  std::string bytes(players.size() * kPlayerRecordSize, '\0');
  for (size_t i = 0; i < players.size(); ++i)
    PackPlayer(players[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * kPlayerRecordSize);
  return bytes;
}

std::string ConfigBytes(const std::vector<std::string>& names) {
  DoorConfig config;
  config.dropFileDir = "C:\\BBS";
  config.dropFileName = "DORINFO1.DEF";
  config.gamesPerDay = "3";
  config.minutesAllowed = "10";
  config.sysopName = "Test Sysop";
  config.bbsName = "Test BBS";
  config.ansiScoresPath = "C:\\BBS\\TOP.ANS";
  config.asciiScoresPath = "C:\\BBS\\TOP.ASC";
  config.categories = DefaultCategoryNames();
  // An empty list keeps the default names. Otherwise all of 1 to 16 are replaced: two names fill
  // categories 1 and 2 and blank 3 to 16, and names past the sixteenth are ignored.
  if (!names.empty()) {
    for (int n = 1; n <= 16; ++n)
      config.categories[n] = n <= int(names.size()) ? names[n - 1] : std::string();
  }
  return FormatDoorConfig(config);
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> SplitCrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  // Only text ended by CR LF counts as a line, so "A\r\nB" gives just "A".
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  return lines;
}

void Script(ScriptedBackend& backend, const std::string& keys) {
  std::vector<int> parsed;
  // The failure does not stop the function: keys parsed before the bad spot are still queued.
  if (!ParseKeyScript(keys, parsed)) ADD_FAILURE() << "bad key script: " << keys;
  for (int key : parsed) backend.Key(key);
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args) {
  // Output goes to files rather than pipes, so a program that writes a lot cannot block on a full
  // pipe while this function waits for it to end.
  TempDir outputs;
  std::vector<std::string> argStrings{path};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argStrings, which must not change from here until the program is
  // started.
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string outPath = outputs.File("out"), errPath = outputs.File("err");
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = -1;
  ProgramRun run;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error instead of setting errno. The run then carries a message in err,
  // and its exitCode keeps its initial value.
  if (rc != 0) {
    run.err = "cannot start " + path;
    return run;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is reported the way shells do: SIGKILL, number 9, gives 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = outputs.Read("out");
  run.err = outputs.Read("err");
  return run;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t lead = uint8_t(utf8[i]);
    char32_t cp = 0;
    size_t extra = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      extra = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      extra = 3;
    } else {
      // A stray continuation byte or an invalid lead byte costs one '?' and decoding resumes at
      // the next byte.
      out += '?';
      ++i;
      continue;
    }
    // For a single byte the limit is one higher, so the test cannot fire. For longer sequences it
    // fires when the last byte would lie past the end, and the cut-off sequence becomes one '?'.
    if (i + extra >= utf8.size() + (extra ? 0 : 1)) {
      out += '?';
      break;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 = 233, which
    // is U+00E9.
    for (size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (uint8_t(utf8[i + k]) & 0x3F);
    i += extra + 1;
    // Control characters pass through unchanged, so line ends survive; a character without a code
    // page 437 equivalent becomes '?'.
    int b = cp < 32 ? int(cp) : UnicodeToCp437(cp);
    out += b < 0 ? '?' : char(b);
  }
  return out;
}

ProgramRun Qztool(const TempDir& door, std::vector<std::string> args) {
  args.insert(args.begin(), {"-C", door.Path()});
  return RunProgram(QZ_QZTOOL_PATH, args);
}

pid_t HoldLockInChild(const TempDir& door) {
  // The pipe makes the parent wait until the child has tried to take the lock, so a returned
  // process ID means that the lock is already held.
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    DoorLock lock;
    LockHolder holder;
    int error = 0;
    char verdict = lock.TryTake(door.Path(), "QZM", holder, error) == LockResult::kTaken;
    if (write(ready[1], &verdict, 1) != 1) _exit(1);
    // The child never leaves this block, which keeps the lock object alive and the child out of
    // the test code that follows.
    for (;;) pause();
  }
  // With the parent's write end closed, a child that dies early makes the read return 0 instead of
  // blocking. A failed fork ends the same way, with -1.
  close(ready[1]);
  char verdict = 0;
  bool taken = read(ready[0], &verdict, 1) == 1 && verdict == 1;
  close(ready[0]);
  return taken ? pid : -1;
}

}  // namespace qz::testing
