// qztool dupes --near over a full regular file of 65,535 questions and 5,000 uploads, a fifth
// of which repeat a regular question with a word changed: the search alone, and the whole
// command with the files read from disk. Two doors: a typical one, and one built to make a
// search by answer quadratic, where half the answers are TRUE or FALSE and every question is 8
// words from a vocabulary of 300, so that tens of thousands of questions share an answer and
// every word is common among them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_directory.h"
#include "tool/question_dupes.h"
#include "tool/record_text.h"
#include "tool/tool.h"

namespace {

constexpr int kRegular = 65535;
constexpr int kUploads = 5000;

struct Random {
  uint32_t seed = 2024;
  uint32_t Next(uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  }
};

enum class Door { kTypical, kAdversarial };

// Typical: questions of 5 to 12 words from a vocabulary of 4,000, where a few words ("the",
// "what", "of") are in most questions, as in real ones; answers from a pool of 9,000, with
// "TRUE", "FALSE" and small numbers shared by thousands.
class QuestionMaker {
 public:
  explicit QuestionMaker(Door door) : door_(door) {
    for (const char* w : {"what", "is", "the", "of", "which", "in", "who", "a", "was", "how"})
      common_.push_back(w);
    int vocabulary = door == Door::kTypical ? 4000 : 300;
    for (int i = 0; i < vocabulary; ++i) rare_.push_back("w" + std::to_string(i * 7919 % 100003));
  }

  qz::QuestionRecord Make() { return door_ == Door::kTypical ? Typical() : Adversarial(); }

  qz::QuestionRecord Typical() {
    std::string text;
    int words = 5 + int(random_.Next(8));
    for (int w = 0; w < words; ++w) {
      bool common = random_.Next(3) == 0;
      text += (common ? common_[random_.Next(uint32_t(common_.size()))]
                      : rare_[random_.Next(uint32_t(rare_.size()))]) +
              " ";
    }
    qz::QuestionRecord q;
    q.category = uint16_t(1 + random_.Next(16));
    q.question1.Set(text.substr(0, 76));
    uint32_t pick = random_.Next(100);
    q.answer.Set(pick < 5    ? "TRUE"
                 : pick < 9  ? "FALSE"
                 : pick < 15 ? std::to_string(random_.Next(20))
                             : "ANSWER " + std::to_string(random_.Next(9000)));
    return q;
  }

  qz::QuestionRecord Adversarial() {
    std::string text;
    for (int w = 0; w < 8; ++w) text += rare_[random_.Next(uint32_t(rare_.size()))] + " ";
    qz::QuestionRecord q;
    q.category = uint16_t(1 + random_.Next(16));
    q.question1.Set(text.substr(0, 76));
    uint32_t pick = random_.Next(4);
    q.answer.Set(pick == 0   ? "TRUE"
                 : pick == 1 ? "FALSE"
                             : "ANSWER " + std::to_string(random_.Next(9000)));
    return q;
  }

  // A regular question asked again: one word changed.
  qz::QuestionRecord Reworded(qz::QuestionRecord q) {
    std::string text(q.question1.Text());
    size_t space = text.find(' ');
    q.question1.Set(rare_[random_.Next(uint32_t(rare_.size()))] + text.substr(space));
    return q;
  }

  Random random_;

 private:
  Door door_;
  std::vector<std::string> common_, rare_;
};

std::vector<std::vector<qz::QuestionRecord>> MakeFiles(Door door) {
  QuestionMaker maker(door);
  std::vector<std::vector<qz::QuestionRecord>> files(2);
  for (int i = 0; i < kRegular; ++i) files[0].push_back(maker.Make());
  for (int i = 0; i < kUploads; ++i)
    files[1].push_back(i % 5 == 0 ? maker.Reworded(files[0][maker.random_.Next(kRegular)])
                                  : maker.Make());
  for (auto& file : files)
    for (size_t i = 0; i < file.size(); ++i) file[i].number = uint16_t(i + 1);
  return files;
}

void BM_DupesNearSearch(benchmark::State& state, Door door) {
  std::vector<std::vector<qz::QuestionRecord>> files = MakeFiles(door);
  size_t pairs = 0;
  for (auto _ : state) {
    std::vector<qz::DuplicatePair> found = qz::FindDuplicates(files, /*near=*/true);
    pairs = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["pairs"] = double(pairs);
}
BENCHMARK_CAPTURE(BM_DupesNearSearch, typical, Door::kTypical)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DupesNearSearch, adversarial, Door::kAdversarial)
    ->Unit(benchmark::kMillisecond);

void BM_DupesNearCommand(benchmark::State& state, Door shape) {
  qz::BenchDirectory door;
  std::vector<std::vector<qz::QuestionRecord>> files = MakeFiles(shape);
  door.Write("QZDATA.DAT", qz::PackQuestionFile(files[0]));
  door.Write("UPLOAD.DAT", qz::PackQuestionFile(files[1]));
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    qz::ToolRun run;
    run.dir = door.Dir();
    run.out = sink;
    int code = qz::RunTool({"dupes", "--near"}, run);
    if (code != qz::kExitFindings) state.SkipWithError("dupes found nothing");
  }
  std::fclose(sink);
}
BENCHMARK_CAPTURE(BM_DupesNearCommand, typical, Door::kTypical)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DupesNearCommand, adversarial, Door::kAdversarial)
    ->Unit(benchmark::kMillisecond);

}  // namespace
