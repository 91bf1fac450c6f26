// A failure as a value: what the storage engine returns instead of stopping the run, so that
// its words (the DOS number, the system's own error, what was being done, to which file)
// reach the program's edge whole. Only there is it turned into text and an exit code.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

struct ErrorValue {
  enum Kind {
    kNone,
    kFile,     // a file operation failed: `dos`, `system`, `operation`, `file`
    kRefused,  // the work was refused before anything was written: `file`, `reason`
    kStopped,  // a request to end (a signal) arrived during a long pass: `signal`
  } kind = kNone;
  int dos = 0;     // the DOS-style error number (dos_files.h)
  int system = 0;  // the errno behind it, taken when the call failed; 0 when none
  // What was being done, as a run-time error's "at" text: "rewriting the questions".
  std::string operation;
  std::string file;    // the file it concerns, as the operator knows it
  std::string reason;  // kRefused: why, in words
  int signal = 0;      // kStopped: the signal, 0 when not known
  // A save failed after it was decided: the next writer that opens the door completes it.
  bool completedLater = false;

  explicit operator bool() const { return kind != kNone; }
};

// The error of a file call that just failed with `dos`: the errno behind it is taken now,
// before any other call can note another.
ErrorValue FileFailure(int dos, std::string operation, std::string file = "");
// As FileFailure, for an operation on the file `name` in `dir`: the operation's text names
// the file after `where`, and says so when it is no regular file (a device or a pipe).
ErrorValue FileFailureOn(int dos, const std::string& where, const std::string& dir,
                         const std::string& name);
ErrorValue Refusal(std::string file, std::string reason);
ErrorValue StopRequested(int signal = 0);

// Long passes over a file read no key, so they look for a request to end (a signal) every
// this many records: often enough to end at once, rarely enough to cost nothing.
inline constexpr int64_t kRecordsPerStopCheck = 4096;

}  // namespace qz
