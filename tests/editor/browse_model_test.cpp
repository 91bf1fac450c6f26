// The browsing core on its own, and random walks of N, B, G, D and E over a generated file,
// checked step by step against a small model of what the browsing loop must show and what
// the edit cache must hold.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "editor/browser.h"
#include "editor/browsing_loop.h"
#include "editor/editor.h"
#include "platform/little_endian.h"
#include "support/editor_flow.h"
#include "support/test_support.h"

namespace qz {
namespace {

using testing::NumberedQuestions;
using testing::TrimRight;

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
        if (position_ > 0) Show(position_ - 1);
        return "b";
      case 'G': {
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
    if (!pending_.count(position_)) order_.push_back(position_);
    pending_[position_] = current_;
  }

  std::vector<QuestionRecord> file_;
  std::map<int64_t, QuestionRecord> pending_;
  std::vector<int64_t> order_;
  int64_t position_ = -1;
  QuestionRecord current_;
};

// A browser on a file of `records` in a temporary door directory, standing before record 0.
struct BrowserOnFile {
  explicit BrowserOnFile(const std::vector<QuestionRecord>& records) {
    door.Write("QZDATA.DAT", testing::PackQuestions(records));
    EXPECT_EQ(browser.File().Open(door.Path(), "QZDATA.DAT"), 0);
    browser.Start();
  }

  // The rule every operation keeps: the file stands just after the current record, and the
  // current record is the file's with its pending version laid over it.
  void ExpectRuleHolds(const std::vector<QuestionRecord>& file) const {
    const int64_t at = browser.Position();
    EXPECT_EQ(browser.File().Position(), at + 1);
    if (at < 0) return;
    const QuestionRecord* pending = browser.Cache().Find(at);
    EXPECT_EQ(browser.Current(), pending ? *pending : file[size_t(at)]) << "at " << at;
  }

  testing::TempDir door;
  // Never opened: the model test looks at browsing, and the session writes no journal then.
  DoorWriter writer;
  EditSession session{writer};
  Browser browser{session};
};

QuestionRecord Changed(QuestionRecord r, const std::string& answer) {
  r.answer.Set(answer);
  return r;
}

TEST(Browser, RandomOperationsKeepTheRule) {
  const std::vector<QuestionRecord> records = NumberedQuestions(40);
  std::mt19937 rng(7);
  BrowserOnFile b(records);
  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    switch (rng() % 6) {
      case 0:
      case 1:
        b.browser.Next();
        break;
      case 2:
        b.browser.Show(int64_t(rng() % records.size()));
        break;
      case 3:
        if (b.browser.Position() >= 0) {
          b.browser.Current() = Changed(b.browser.Current(), "CHANGED " + std::to_string(step));
          b.browser.Store();
        }
        break;
      case 4: {
        const ShownRecord shown = b.browser.Shown();
        b.browser.Rewind();
        while (b.browser.Next()) {
        }
        b.browser.ReturnTo(shown);
        EXPECT_EQ(b.browser.Position(), shown.position);
        EXPECT_EQ(b.browser.Current(), shown.record);
        break;
      }
      default:
        b.browser.Rewind();
        EXPECT_EQ(b.browser.Position(), -1);
        break;
    }
    b.ExpectRuleHolds(records);
  }
}

TEST(Browser, NextStopsAtTheLastRecordWithNothingChanged) {
  const std::vector<QuestionRecord> records = NumberedQuestions(3);
  BrowserOnFile b(records);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(b.browser.Next());
  EXPECT_FALSE(b.browser.Next());
  EXPECT_EQ(b.browser.Position(), 2);
  EXPECT_EQ(b.browser.Current(), records[2]);
  b.ExpectRuleHolds(records);
}

// A pending version is what Next, Show and ReturnTo bring, never the file's record.
TEST(Browser, EveryWayToARecordLaysItsPendingVersionOverIt) {
  const std::vector<QuestionRecord> records = NumberedQuestions(4);
  BrowserOnFile b(records);
  b.browser.Show(1);
  b.browser.Current() = Changed(records[1], "PENDING");
  b.browser.Store();
  b.browser.Show(3);
  const ShownRecord onThree = b.browser.Shown();

  b.browser.Rewind();
  ASSERT_TRUE(b.browser.Next());
  ASSERT_TRUE(b.browser.Next());
  EXPECT_EQ(b.browser.Current().answer.Text(), "PENDING") << "Next";
  b.browser.Show(0);
  b.browser.Show(1);
  EXPECT_EQ(b.browser.Current().answer.Text(), "PENDING") << "Show";
  b.browser.ReturnTo(onThree);
  EXPECT_EQ(b.browser.Current(), records[3]);
  b.browser.ReturnTo({1, records[1]});
  EXPECT_EQ(b.browser.Current().answer.Text(), "PENDING") << "ReturnTo reads the record again";
  b.ExpectRuleHolds(records);
}

// The search's pass: each record is handed over in the version shown, also where a record
// is cut by the end of the read-ahead, and the pass stops on the first one accepted, which
// becomes current as Show would make it; past the last one nothing changes.
TEST(Browser, NextMatchingSeesShownVersionsAcrossReadAheadsAndStopsOnAHit) {
  const std::vector<QuestionRecord> records = NumberedQuestions(2000);  // three read-aheads
  BrowserOnFile b(records);
  b.browser.Show(882);  // bytes 261954 to 262251: across the first read-ahead's end
  b.browser.Current() = Changed(records[882], "PENDING");
  b.browser.Store();
  std::vector<QuestionRecord> expected = records;
  expected[882] = b.browser.Current();

  b.browser.Rewind();
  std::vector<QuestionRecord> seen;
  EXPECT_FALSE(b.browser.NextMatching(
      [&seen](const uint8_t* bytes) {
        UnpackQuestion(bytes, seen.emplace_back());
        return false;
      },
      "searching"));
  EXPECT_TRUE(seen == expected);
  EXPECT_EQ(b.browser.Position(), -1);
  b.ExpectRuleHolds(records);

  for (uint16_t number : {1, 882, 883, 884, 1766, 2000}) {
    auto numbered = [number](const uint8_t* bytes) { return GetLittle16(bytes) == number; };
    ASSERT_TRUE(b.browser.NextMatching(numbered, "searching")) << number;
    EXPECT_EQ(b.browser.Position(), number - 1);
    b.ExpectRuleHolds(records);
  }
  EXPECT_FALSE(b.browser.NextMatching([](const uint8_t*) { return true; }, "searching"));
  EXPECT_EQ(b.browser.Position(), 1999);
  b.ExpectRuleHolds(records);
}

// An empty file has no record to read back: the record on screen stays, with whatever was
// stored for it since (a category move changes the stored version too).
TEST(Browser, ReturnOnAnEmptyFileKeepsTheShownRecordWithItsStoredChange) {
  BrowserOnFile b({});
  EXPECT_FALSE(b.browser.Next());
  b.browser.Current().category = 2;
  const ShownRecord shown = b.browser.Shown();
  b.browser.Store();
  QuestionRecord moved = b.browser.Current();
  moved.category = 6;
  b.browser.Cache().Store(-1, moved);

  b.browser.Rewind();
  EXPECT_FALSE(b.browser.Next());
  b.browser.ReturnTo(shown);
  EXPECT_EQ(b.browser.Position(), -1);
  EXPECT_EQ(b.browser.Current().category, 6);
  EXPECT_EQ(b.browser.File().Position(), 0);
}

// After the file was replaced on disk, the record shown comes from the new file, with its
// pending version laid over it, and the file stands just after it.
TEST(Browser, ReopenReturnsToTheShownRecordInTheNewFile) {
  std::vector<QuestionRecord> records = NumberedQuestions(5);
  BrowserOnFile b(records);
  b.browser.Show(2);
  b.browser.Current() = Changed(records[2], "KEPT");
  b.browser.Store();
  const ShownRecord shown = b.browser.Shown();

  ASSERT_EQ(b.browser.File().Close(), 0);
  for (QuestionRecord& r : records) r.category = 9;
  b.door.Write("QZDATA.DAT", testing::PackQuestions(records));
  // As a category move does: the session opens the new file, the browser returns.
  ASSERT_EQ(b.session.Open(b.door.Path(), "QZDATA.DAT"), 0);
  b.browser.ReturnTo(shown);

  EXPECT_EQ(b.browser.Position(), 2);
  EXPECT_EQ(b.browser.Current().answer.Text(), "KEPT");
  ASSERT_TRUE(b.browser.Next());
  EXPECT_EQ(b.browser.Current(), records[3]) << "the new file's record after it";
}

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
    ASSERT_EQ(s.browser.File().Open(door.Path(), "QZDATA.DAT"), 0);
    CountQuestions(s);

    BrowsingModel model(records);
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
      if (!testing::AtCommandPrompt(screen)) return;
      ASSERT_LT(prompt, expected.size());
      ExpectShows(screen, expected[prompt], records.size());
      ++prompt;
    };
    RunBrowsingLoop(s);
    EXPECT_EQ(prompt, expected.size());
    EXPECT_EQ(s.browser.Position(), model.Position());

    const auto& slots = s.browser.Cache().Slots();
    ASSERT_EQ(slots.size(), model.StoreOrder().size());
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(slots[i].position, model.StoreOrder()[i]) << "slot order is first-change order";
      EXPECT_EQ(slots[i].record, model.Pending().at(slots[i].position));
    }
  }
}

}  // namespace
}  // namespace qz
