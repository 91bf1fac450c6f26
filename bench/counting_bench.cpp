// The editor's counting pass over a full question file, next to a plain read of the same
// file: the pass should cost about what reading the bytes does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_directory.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "platform/dos_files.h"
#include "support/scripted_console.h"
#include "tool/record_text.h"

namespace qz {
namespace {

// The most questions that made-up data numbers (question_file.h).
constexpr int kRecords = kHighestQuestionNumber;

// A door directory holding a full "QZDATA.DAT", made once and removed at exit.
class FullQuestionFile {
 public:
  FullQuestionFile() {
    std::string bytes = PackQuestionFile(GenerateQuestions(kRecords));
    bytes_ = bytes.size();
    door_.Write(kRegularFile, bytes);
  }
  const std::string& Dir() const { return door_.Dir(); }
  int64_t Bytes() const { return int64_t(bytes_); }
  std::string Path() const { return door_.Path(kRegularFile); }

 private:
  BenchDirectory door_;
  size_t bytes_ = 0;
};

const FullQuestionFile& TheFile() {
  static FullQuestionFile file;
  return file;
}

void BM_CountingPass(benchmark::State& state) {
  const FullQuestionFile& file = TheFile();
  ScriptedBackend backend;
  Console console(backend);
  EditorState editor(console, file.Dir());
  for (auto _ : state) {
    int openError = editor.browser.File().Open(file.Dir(), kRegularFile);
    CountQuestions(editor, openError);
    editor.browser.File().Close();
  }
  if (editor.questionTotal != kRecords) state.SkipWithError("wrong record count");
  state.SetBytesProcessed(state.iterations() * file.Bytes());
}
BENCHMARK(BM_CountingPass)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  const FullQuestionFile& file = TheFile();
  std::vector<char> buffer(size_t(state.range(0)));
  int64_t total = 0;
  for (auto _ : state) {
    int fd = ::open(file.Path().c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += n;
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
  }
  if (total != state.iterations() * file.Bytes()) state.SkipWithError("short read");
  state.SetBytesProcessed(state.iterations() * file.Bytes());
}
BENCHMARK(BM_PlainRead)->Arg(64 * 1024)->Arg(256 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz
