// What the recovery journal costs the browsing loop: bytes written per stored change, and the
// time of one browsing pass that stores a change, with the journal and without it (a
// directory in the journal's place makes the editor give the journal up at once).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>

#include "bench_directory.h"
#include "door/question_file.h"
#include "door/recovery_journal.h"
#include "editor/editor.h"
#include "support/scripted_console.h"

namespace qz {
namespace {

constexpr int kPasses = 2000;

std::string SmallQuestionFile() {
  std::string bytes(10 * kQuestionRecordSize, '\0');
  for (int i = 0; i < 10; ++i) {
    QuestionRecord r;
    r.number = uint16_t(i + 1);
    r.category = 1;
    r.question1.Set("Question " + std::to_string(i + 1));
    PackQuestion(r, reinterpret_cast<uint8_t*>(bytes.data()) + i * kQuestionRecordSize);
  }
  return bytes;
}

std::string ConfigBytes() {
  std::string config;
  for (int line = 0; line < 24; ++line) config += "Line " + std::to_string(line) + "\r\n";
  return config;
}

// Runs the editor on a fresh door: the file is chosen and every pass deletes the question on
// screen, which stores a change. The keys then run out, as a dropped connection ends a run,
// so the journal stays to be measured.
void BM_StoringPass(benchmark::State& state) {
  const bool withJournal = state.range(0) != 0;
  int64_t journalBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    BenchDirectory door;
    door.Write("QZRILL.CFG", ConfigBytes());
    door.Write("QZDATA.DAT", SmallQuestionFile());
    if (!withJournal) ::mkdir(door.Path("QZDATA.RCV").c_str(), 0700);
    ScriptedBackend backend;
    backend.Key('1');
    for (int i = 0; i < kPasses; ++i) backend.Key('D');
    Console console(backend);
    state.ResumeTiming();
    ProgramOutcome outcome = RunEditor(console, door.Dir(), {});
    state.PauseTiming();
    if (outcome.exitCode != kExitScriptExhausted)
      state.SkipWithError("the run did not go as planned");
    struct stat st {};
    if (withJournal && ::stat(door.Path("QZDATA.RCV").c_str(), &st) == 0) journalBytes = st.st_size;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPasses);
  state.counters["time_per_pass"] = benchmark::Counter(
      double(state.iterations() * kPasses),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
  if (withJournal)
    state.counters["journal_bytes_per_change"] =
        double(journalBytes - int64_t(kRecoveryHeaderSize)) / kPasses;
}
BENCHMARK(BM_StoringPass)->Arg(1)->Arg(0)->ArgName("journal")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz
