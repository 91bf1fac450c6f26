// Random walks of N, B, G, D and E over a generated file, checked step by step against a
// small model of what the browsing loop must show and what the edit cache must hold.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "editor/commands.h"
#include "editor/startup.h"
#include "editor_flow.h"
#include "test_support.h"

namespace qz {
namespace {

using testing::NumberedQuestions;
using testing::TrimRight;

// Predicts what the loop shows and stores. pending_ holds the newest stored version for a
// position, order_ the positions in order of their first store, and current_ the version on
// screen. Positions count from 0. The file must hold at least one record, since G draws from 1 to
// its size.
class BrowsingModel {
 public:
  explicit BrowsingModel(std::vector<QuestionRecord> file) : file_(std::move(file)) { Next(); }

  // Applies one command and returns the keys that perform it.
  std::string Apply(char command, std::mt19937& rng) {
    switch (command) {
      case 'N':
        Next();
        return "n";
      case 'B':
        // At the first record B stays put, but its key is still returned, so the loop is expected
        // to show the same record again.
        if (position_ > 0) Show(position_ - 1);
        return "b";
      case 'G': {
        // G takes a question number counted from 1, so target 180 shows position 179.
        int target = std::uniform_int_distribution<int>(1, int(file_.size()))(rng);
        Show(target - 1);
        return "g" + std::to_string(target) + "<Enter>";
      }
      case 'D':
        current_.category = kDeletedMark;
        Store();
        return "d";
      case 'E':
        if (rng() % 2) {
          // The typed x goes in front of the old text, and the cut at 76 drops the last character
          // of a text that was already full.
          std::string q1 = "x" + std::string(current_.question1.Text());
          current_.question1.Set(q1.substr(0, 76));
          Store();
          return "ex<Enter>";
        }
        // A change abandoned with ESC stores the version that was shown.
        Store();
        return "ey<Esc>";
      default:
        return "";
    }
  }

  const QuestionRecord& Current() const { return current_; }
  int64_t Position() const { return position_; }
  const std::vector<int64_t>& StoreOrder() const { return order_; }
  const std::map<int64_t, QuestionRecord>& Pending() const { return pending_; }

 private:
  void Next() {
    if (position_ + 1 < int64_t(file_.size())) Show(position_ + 1);
  }
  void Show(int64_t position) {
    position_ = position;
    auto it = pending_.find(position);
    current_ = it == pending_.end() ? file_[size_t(position)] : it->second;
  }
  void Store() {
    // Must come before the assignment: operator[] inserts the key, after which count() would be 1
    // and the position would be missing from order_.
    if (!pending_.count(position_)) order_.push_back(position_);
    pending_[position_] = current_;
  }

  std::vector<QuestionRecord> file_;
  std::map<int64_t, QuestionRecord> pending_;
  std::vector<int64_t> order_;
  // Before the first record, so that the constructor's Next() lands on position 0.
  int64_t position_ = -1;
  QuestionRecord current_;
};

// A failed ASSERT returns from this helper alone, so the walk goes on to the next prompt.
void ExpectShows(const ScreenModel& screen, const QuestionRecord& r, size_t total) {
  std::string category = IsDeleted(r) ? "[DELETED]" : std::to_string(r.category);
  ASSERT_EQ(TrimRight(screen.Text(25, 4, 9)), category);
  ASSERT_EQ(TrimRight(screen.Text(57, 4, 22)),
            std::to_string(r.number) + " of " + std::to_string(total));
  ASSERT_EQ(TrimRight(screen.Text(3, 10, 76)), r.question1.Text());
}

TEST(BrowsingModel, RandomWalksMatchTheModel) {
  constexpr int kRecords = 180;
  constexpr int kSteps = 3000;
  const std::vector<QuestionRecord> records = NumberedQuestions(kRecords);
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    testing::TempDir door;
    door.Write("QZDATA.DAT", testing::PackQuestions(records));
    ScriptedBackend keys;
    Console con(keys);
    EditorState s(con, door.Path());
    ASSERT_EQ(s.file.Open(door.Path(), "QZDATA.DAT"), 0);
    CountQuestions(s);

    BrowsingModel model(records);
    // Starts with the record shown before any command, so 3000 steps give 3001 entries; the last
    // is checked at the prompt that reads q.
    std::vector<QuestionRecord> expected{model.Current()};
    const char commands[] = {'N', 'N', 'B', 'G', 'D', 'E'};
    std::string script;
    for (int i = 0; i < kSteps; ++i) {
      script += model.Apply(commands[rng() % sizeof commands], rng);
      expected.push_back(model.Current());
    }
    testing::Script(keys, script + "q");

    size_t prompt = 0;
    keys.onKeyRead = [&](const ScreenModel& screen) {
      // Keys are also read inside a command, such as the digits after g; those screens are passed
      // over so that prompt advances once per command.
      if (!testing::AtCommandPrompt(screen)) return;
      ASSERT_LT(prompt, expected.size());
      ExpectShows(screen, expected[prompt], records.size());
      ++prompt;
    };
    RunBrowsingLoop(s);
    // Catches a loop that stopped early, which the checks inside the callback cannot notice.
    EXPECT_EQ(prompt, expected.size());
    EXPECT_EQ(s.currentPosition, model.Position());

    const auto& slots = s.cache.Slots();
    ASSERT_EQ(slots.size(), model.StoreOrder().size());
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(slots[i].position, model.StoreOrder()[i]) << "slot order is first-change order";
      EXPECT_EQ(slots[i].record, model.Pending().at(slots[i].position));
    }
  }
}

}  // namespace
}  // namespace qz
