// One pass of the text search over a full-size question file that holds no hit, next to a
// plain read of the same file: the search should cost little more than the reading.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench_directory.h"
#include "door/question_file.h"
#include "editor/editor_state.h"
#include "editor/search.h"
#include "support/scripted_console.h"
#include "term/console.h"

namespace {

constexpr int kRecords = 31999;  // the most a question file can number

// A door directory with a question file of kRecords questions of typical length.
class SearchFixture {
 public:
  SearchFixture() {
    std::string bytes(size_t(kRecords) * qz::kQuestionRecordSize, '\0');
    for (int i = 0; i < kRecords; ++i) {
      qz::QuestionRecord r;
      r.number = uint16_t(i + 1);
      r.category = uint16_t(i % 16 + 1);
      r.question1.Set("Which famous explorer reached the southern tip of the continent " +
                      std::to_string(i));
      r.question2.Set("in the year of the great storm, and what was the ship called?");
      r.answer.Set("The Endurance, sailing under a captain from the north");
      r.uploadedBy.Set("Somebody");
      r.realName.Set("Some Body");
      qz::PackQuestion(r, reinterpret_cast<uint8_t*>(bytes.data()) + i * qz::kQuestionRecordSize);
    }
    door_.Write("QZDATA.DAT", bytes);
  }
  const std::string& Dir() const { return door_.Dir(); }

 private:
  qz::BenchDirectory door_;
};

const SearchFixture& Fixture() {
  static SearchFixture fixture;
  return fixture;
}

void BM_PlainRead(benchmark::State& state) {
  qz::QuestionFile file;
  if (file.Open(Fixture().Dir(), "QZDATA.DAT") != 0) std::abort();
  qz::QuestionRecord record;
  for (auto _ : state) {
    file.Seek(0);
    int64_t read = 0;
    for (bool atEnd = false; file.AtEnd(atEnd) == 0 && !atEnd; ++read) file.Read(record);
    benchmark::DoNotOptimize(record);
    if (read != kRecords) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

// `text` occurs in no question. Typed as the operator would, then B to start at the
// beginning, then a key for "Text Not Found".
void BM_SearchPassWithoutHit(benchmark::State& state, const char* text) {
  qz::ScriptedBackend keys;
  qz::Console console(keys);
  qz::EditorState s(console, Fixture().Dir());
  s.dataFileName = "QZDATA.DAT";
  if (s.browser.File().Open(s.dir, s.dataFileName) != 0) std::abort();
  s.questionTotal = kRecords;
  s.browser.Show(0);
  for (auto _ : state) {
    keys.Type(std::string(text) + "\rB ");
    qz::SearchQuestions(s);
    if (s.browser.Position() != 0 || keys.Pending() != 0) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
// A text unlike the questions'.
BENCHMARK_CAPTURE(BM_SearchPassWithoutHit, unusual_text, "nowhere to be seen")
    ->Unit(benchmark::kMillisecond);
// A near miss in every record: all but the last word stands in each answer, so every record
// is compared in full somewhere.
BENCHMARK_CAPTURE(BM_SearchPassWithoutHit, near_miss_in_every_record, "captain from the south")
    ->Unit(benchmark::kMillisecond);

}  // namespace
