// The whole save of a large regular question file with a full player file, by the editor and
// by qztool compact, next to their floor: copying the same bytes into new files and flushing
// them to disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_directory.h"
#include "door/player_file.h"
#include "door/question_file.h"
#include "editor/editor_state.h"
#include "editor/saving.h"
#include "support/scripted_console.h"
#include "tool/tool.h"

namespace {

constexpr int kQuestions = 31999;
constexpr int kPlayers = 800;

// A door directory with the two files a save rewrites, removed at the end of the run.
class BenchDoor {
 public:
  BenchDoor() {
    WriteQuestions();
    WritePlayers();
  }
  const std::string& Dir() const { return door_.Dir(); }

 private:
  void WriteQuestions() {
    std::vector<uint8_t> bytes(size_t(kQuestions) * qz::kQuestionRecordSize);
    for (int i = 0; i < kQuestions; ++i) {
      qz::QuestionRecord r;
      r.number = uint16_t(i + 1);
      r.category = uint16_t(i % 16 + 1);
      r.question1.Set("What is question number " + std::to_string(i + 1) + "?");
      r.answer.Set("ANSWER " + std::to_string(i + 1));
      qz::PackQuestion(r, bytes.data() + size_t(i) * qz::kQuestionRecordSize);
    }
    Write("QZDATA.DAT", bytes);
  }
  void WritePlayers() {
    std::vector<uint8_t> bytes(size_t(kPlayers) * qz::kPlayerRecordSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 % 3);
    Write("QZUSER.DAT", bytes);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    door_.Write(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  }

  qz::BenchDirectory door_;
};

void BM_RewriteQuestionFile(benchmark::State& state) {
  BenchDoor door;
  qz::ScriptedBackend backend;
  qz::Console console(backend);
  for (auto _ : state) {
    qz::EditorState editor(console, door.Dir());
    editor.dataFileName = qz::kRegularFile;
    qz::RewriteQuestionFile(editor, false);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t(kQuestions) * qz::kQuestionRecordSize +
                                                int64_t(kPlayers) * qz::kPlayerRecordSize));
}

// qztool compact on the same door: the same save, plus what the command line adds (the door
// lock, the look for an interrupted save, the counts printed).
void BM_QztoolCompact(benchmark::State& state) {
  BenchDoor door;
  std::FILE* devNull = std::fopen("/dev/null", "w");
  if (devNull == nullptr) std::abort();
  for (auto _ : state) {
    qz::ToolRun run;
    run.out = devNull;
    if (qz::RunTool({"-C", door.Dir(), "compact"}, run) != qz::kExitOk) std::abort();
  }
  std::fclose(devNull);
  state.SetBytesProcessed(state.iterations() * (int64_t(kQuestions) * qz::kQuestionRecordSize +
                                                int64_t(kPlayers) * qz::kPlayerRecordSize));
}

// Copies `from` to `to` in large writes and flushes the copy to disk.
void CopyWithFlush(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) std::abort();
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0) std::abort();
    if (n == 0) break;
    if (write(out, buffer.data(), size_t(n)) != n) std::abort();
  }
  if (fsync(out) != 0) std::abort();
  close(in);
  close(out);
}

void BM_CopyWithFlushFloor(benchmark::State& state) {
  BenchDoor door;
  const std::string& d = door.Dir();
  for (auto _ : state) {
    CopyWithFlush(d + "/QZDATA.DAT", d + "/copy.dat");
    CopyWithFlush(d + "/QZUSER.DAT", d + "/copy.usr");
  }
  state.SetBytesProcessed(state.iterations() * (int64_t(kQuestions) * qz::kQuestionRecordSize +
                                                int64_t(kPlayers) * qz::kPlayerRecordSize));
}

BENCHMARK(BM_RewriteQuestionFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QztoolCompact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyWithFlushFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
