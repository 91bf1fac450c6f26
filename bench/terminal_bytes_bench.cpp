// How many bytes the terminal backend sends for one N keystroke: record A's editor screen
// is on the terminal, record B's is rendered. Both renderers (ncurses in UTF-8, and code page
// 437 with ANSI sequences) send only the cells that differ, so this is what a slow remote
// connection pays per keystroke; the first full screen is counted beside it. The door's
// socket (QZM --door with DOOR32.SYS, or --stdio) is measured beside --cp437 at a terminal:
// the same renderer, so no more bytes.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "editor/editor_state.h"
#include "editor/screens.h"
#include "support/scripted_console.h"
#include "term/terminal_backend.h"

namespace {

// A byte that UTF-8 text and terminal sequences never contain, and that the editor's
// screens do not use in code page 437 either (where it is a blank): written to the pty after a
// render, it tells the reader where the render's output ends.
constexpr char kEndMark = char(0xFF);

// Counts what the program side of a pseudo-terminal, or of a socket pair as a BBS passes a
// caller's connection, writes, render by render.
class PtyCounter {
 public:
  explicit PtyCounter(qz::TerminalConnection connection) {
    winsize size{qz::kScreenRows, qz::kScreenCols, 0, 0};
    int ends[2];
    if (connection == qz::TerminalConnection::kStream) {
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        throw std::runtime_error("socketpair failed");
      master_ = ends[0];
      slave_ = ends[1];
    } else if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    reader_ = std::thread([this] { ReadAll(); });
  }
  ~PtyCounter() {
    ::close(slave_);
    reader_.join();
    ::close(master_);
  }
  int SlaveFd() const { return slave_; }

  // Bytes written since the last call, once all of them have reached the other side.
  long TakeCount() {
    if (::write(slave_, &kEndMark, 1) != 1) throw std::runtime_error("write failed");
    std::unique_lock lock(mutex_);
    long mark = ++marksSent_;
    arrived_.wait(lock, [&] { return marksSeen_ >= mark; });
    long count = bytes_;
    bytes_ = 0;
    return count;
  }

 private:
  void ReadAll() {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      std::lock_guard lock(mutex_);
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == kEndMark) {
          ++marksSeen_;
        } else {
          ++bytes_;
        }
      }
      arrived_.notify_all();
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  long bytes_ = 0;
  long marksSent_ = 0;
  long marksSeen_ = 0;
};

qz::QuestionRecord TypicalQuestion(uint16_t number, uint16_t category, const char* q1,
                                   const char* q2, const char* answer, const char* uploader,
                                   const char* name) {
  qz::QuestionRecord r;
  r.number = number;
  r.category = category;
  r.question1.Set(q1);
  r.question2.Set(q2);
  r.answer.Set(answer);
  r.uploadedBy.Set(uploader);
  r.realName.Set(name);
  return r;
}

// The editor screens of two neighbouring records, as the browsing loop leaves them.
void EditorScreens(qz::ScreenModel& first, qz::ScreenModel& second) {
  qz::ScriptedBackend keys;
  qz::Console console(keys);
  qz::EditorState s(console);
  s.categoryNames = qz::DefaultCategoryNames();
  s.questionTotal = 1200;
  qz::DrawEditorScreen(s);
  s.browser.Current() = TypicalQuestion(41, 3, "Which planet in our solar system has the most",
                                        "confirmed moons?", "SATURN", "Moonwatcher", "Ann Example");
  qz::DrawRecord(s);
  qz::DrawCommandBar(s);
  first = console.Screen();
  s.browser.Current() = TypicalQuestion(42, 5, "In what year did the first person walk on",
                                        "the Moon?", "1969", "Starfarer", "Bob Sample");
  qz::DrawRecord(s);
  qz::DrawCommandBar(s);
  second = console.Screen();
}

void TerminalBytesPerRecordStep(
    benchmark::State& state, qz::TerminalCharset charset,
    qz::TerminalConnection connection = qz::TerminalConnection::kTerminal) {
  ::setenv("TERM", "xterm-256color", 1);
  PtyCounter pty(connection);
  FILE* in = ::fdopen(::dup(pty.SlaveFd()), "r");
  FILE* out = ::fdopen(::dup(pty.SlaveFd()), "w");
  std::string error;
  auto terminal =
      qz::TerminalBackend::Open(error, in, out, qz::TerminalOptions{charset, connection});
  if (!terminal) {
    state.SkipWithError(error.c_str());
    return;
  }
  qz::ScreenModel recordA;
  qz::ScreenModel recordB;
  EditorScreens(recordA, recordB);
  pty.TakeCount();  // start-up sequences
  terminal->Render(recordA);
  long fullScreen = pty.TakeCount();
  long stepBytes = 0;
  long steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    terminal->Render(recordA);
    pty.TakeCount();
    state.ResumeTiming();
    terminal->Render(recordB);
    state.PauseTiming();
    stepBytes += pty.TakeCount();
    ++steps;
    state.ResumeTiming();
  }
  terminal->Restore();
  std::fclose(in);
  std::fclose(out);
  state.counters["bytes_per_N"] = double(stepBytes) / double(steps);
  state.counters["bytes_full_screen"] = double(fullScreen);
}
void BM_TerminalBytesPerRecordStep(benchmark::State& state) {
  TerminalBytesPerRecordStep(state, qz::TerminalCharset::kUtf8);
}
BENCHMARK(BM_TerminalBytesPerRecordStep)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_Cp437TerminalBytesPerRecordStep(benchmark::State& state) {
  TerminalBytesPerRecordStep(state, qz::TerminalCharset::kCp437);
}
BENCHMARK(BM_Cp437TerminalBytesPerRecordStep)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_DoorSocketBytesPerRecordStep(benchmark::State& state) {
  TerminalBytesPerRecordStep(state, qz::TerminalCharset::kCp437, qz::TerminalConnection::kStream);
}
BENCHMARK(BM_DoorSocketBytesPerRecordStep)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
