// Helpers for installer tests: a temporary drive C:, a scripted run of the whole installer,
// and the keys that answer the questionnaire.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "support/scripted_console.h"
#include "support/test_support.h"

namespace qz::testing {

// The operator's answers, as typed.
struct TypedSetup {
  std::string games = "10";
  std::string minutes = "30";
  std::string nodes = "1";
  std::vector<std::string> nodePaths;  // only asked with more than one node
  std::string drop = "1";
  std::string doorDir = "C:\\BBS\\TRIVIA";
  std::string bbsDir = "C:\\BBS";
  std::string batch = "TRIVIA";
  std::string bbsName = "Tallowby BBS";
  std::string sysop = "Ann Operator";
  std::string ansi = "C:\\BBS\\BULLET\\SCORES.ANS";
  std::string ascii = "C:\\BBS\\BULLET\\SCORES.ASC";
};

// Keys from the first question to the last answer (the closing key not included).
inline std::string AnswerKeys(const TypedSetup& t) {
  std::string keys = t.games + "<Enter>" + t.minutes + "<Enter>" + t.nodes + "<Enter>";
  for (const std::string& path : t.nodePaths) keys += path + "<Enter>";
  keys += t.drop;
  for (const std::string* text :
       {&t.doorDir, &t.bbsDir, &t.batch, &t.bbsName, &t.sysop, &t.ansi, &t.ascii})
    keys += *text + "<Enter>";
  return keys;
}

// ENTER at the welcome screen, the answers, R, and the key that ends the run.
inline std::string RecordKeys(const TypedSetup& t) {
  return "<Enter>" + AnswerKeys(t) + "Rx";
}

inline size_t KeyCount(const std::string& script) {
  std::vector<int> keys;
  EXPECT_TRUE(ParseKeyScript(script, keys)) << script;
  return keys.size();
}

struct InstallerRun {
  ProgramOutcome outcome;
  std::vector<ScreenModel> screensAtKey;  // the screen before each key was taken
  std::vector<int> delays;
  std::vector<ScreenModel> screensAtDelay;
  ScreenModel finalScreen;
  size_t keysLeft = 0;

  // The screen when the key after `prefix` was about to be read.
  const ScreenModel& After(const std::string& prefix) const {
    return screensAtKey.at(KeyCount(prefix));
  }
};

// A door installation on a temporary drive C: holding BBS\TRIVIA and BBS\NODE1 to NODE4.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir :
         {"BBS", "BBS/TRIVIA", "BBS/NODE1", "BBS/NODE2", "BBS/NODE3", "BBS/NODE4", "BBS/BULLET"})
      MakeDir(dir);
    options.drives = DriveMap{};
    options.drives.roots['C' - 'A'] = drive.Path();
    options.drives.hostCurrentDir = drive.Path();
  }

  void MakeDir(const std::string& relative) const {
    ASSERT_EQ(::mkdir(drive.File(relative).c_str(), 0755), 0) << relative;
  }

  InstallerRun Run(const std::string& script) {
    ScriptedBackend backend;
    Script(backend, script);
    InstallerRun run;
    backend.onKeyRead = [&run](const ScreenModel& screen) { run.screensAtKey.push_back(screen); };
    Console console(backend);
    run.outcome = RunInstaller(console, options);
    run.finalScreen = console.Screen();
    run.delays = backend.Delays();
    run.screensAtDelay = backend.ScreensAtDelay();
    run.keysLeft = backend.Pending();
    return run;
  }

  // Bytes of a file below the drive's directory.
  std::string Read(const std::string& relative) const { return drive.Read(relative); }
  bool Exists(const std::string& relative) const { return drive.Exists(relative); }

  TempDir drive;
  InstallerOptions options;
};

// Text lines, each followed by CR LF.
// Names in a host directory, sorted.
inline std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// `count` spaces and `text`.
inline std::string Indented(int count, const std::string& text) {
  return std::string(count, ' ') + text;
}

}  // namespace qz::testing
