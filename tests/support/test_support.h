// Shared helpers for tests: temporary door directories, record builders, scripted runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/player_file.h"
#include "door/question_file.h"
#include "support/scripted_console.h"
#include "term/console.h"

namespace qz::testing {

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  // Adds `bytes` at the end of the file, as another program writing to it would.
  void Append(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  std::vector<std::string> List() const;

 private:
  std::string path_;
};

// A fresh directory that every user can enter and read (mode 0755, under the system's
// temporary directory), removed with its contents. A test that runs a program as another user
// starts a copy from here: the checkout and its build may lie under a directory that only its
// owner can enter, as a home directory is.
class SharedDir {
 public:
  SharedDir();
  const std::string& Path() const { return dir_.Path(); }
  // Copies `file` in, readable (and, where `file` is, runnable) by all; returns the copy.
  std::string Copy(const std::string& file);
  // Copies the built program `file` in; returns what starts the copy: the copy itself, or in
  // an emulated build a script here that starts it under the emulator.
  std::string AddProgram(const std::string& file);
  // Why user `uid`, in group `gid` only, cannot read and run everything copied in, or "" when
  // it can. The system's temporary directory may itself be closed to other users.
  std::string WhyUnusableBy(uid_t uid, gid_t gid) const;

 private:
  TempDir dir_;
  std::vector<std::pair<std::string, int>> files_;  // and the access(2) mode each needs
};

// Why user `uid`, in group `gid` only, cannot access(2) `path` for `mode`, or "" when it can.
// Asked in a child process that becomes that user, so that every directory above counts.
std::string WhyInaccessibleTo(uid_t uid, gid_t gid, const std::string& path, int mode);

QuestionRecord MakeQuestion(uint16_t number, uint16_t category, const std::string& q1,
                            const std::string& q2 = "", const std::string& answer = "",
                            const std::string& uploadedBy = "", const std::string& realName = "");
std::string PackQuestions(const std::vector<QuestionRecord>& records);
// Expects the question file bytes `after` to be `before` with only the first record's Answer
// changed to `answer`: its length and its letters. The bytes past the length are no part of
// the text and are not looked at.
void ExpectOnlyFirstAnswerChanged(const std::string& before, const std::string& after,
                                  const std::string& answer);
std::vector<QuestionRecord> UnpackQuestions(const std::string& bytes);
// `count` questions numbered 1.., categories cycling 1..8, texts naming the number.
std::vector<QuestionRecord> NumberedQuestions(int count);
std::string PackPlayers(const std::vector<PlayerRecord>& players);

// A door configuration file whose 16 category lines are `names` (default names if empty).
std::string ConfigBytes(const std::vector<std::string>& names = {});

// Text lines each ended by CR LF, and back. Splitting drops anything after the last line end.
std::string CrLfLines(const std::vector<std::string>& lines);
std::vector<std::string> SplitCrLfLines(const std::string& bytes);

// Keys in the notation of ParseKeyScript.
void Script(ScriptedBackend& backend, const std::string& keys);

// A program run to its end with standard input empty, its output gathered.
struct ProgramRun {
  int exitCode = -1;  // 128 + the signal when it was killed
  std::string out;
  std::string err;
};
ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args);
// qztool with `args`, in the door directory `door` (-C).
ProgramRun Qztool(const TempDir& door, std::vector<std::string> args);
// A child that holds the door's lock under the editor's name until it is killed; -1 when it
// could not take it.
pid_t HoldLockInChild(const TempDir& door);
// UTF-8 text (for example a test's own texts) to CP437; characters without a byte become '?'.
std::string Utf8ToCp437(std::string_view utf8);

// Trailing blanks removed, for comparing screen rows.
std::string TrimRight(std::string text);

}  // namespace qz::testing
