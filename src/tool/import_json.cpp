// The JSON readers of qztool import: export --format json and the Open Trivia Database's
// answer, both read through nlohmann-json's event parser so that only the question being
// read is held in memory, whatever the size of the file.
#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/dos_files.h"
#include "tool/html_text.h"
#include "tool/import_formats.h"

namespace qz {

namespace {

// The bytes of the stream as nlohmann-json's parser takes them, one at a time. A token (or
// a gap between tokens) longer than kLongestCell ends the input, so that a file of one huge
// string is refused without being held.
struct JsonBytes {
  TextStream& stream;
  int current = kNotFetched;
  size_t sinceEvent = 0;
  bool overlong = false;
  static constexpr int kNotFetched = -2;

  int Peek() {
    if (current == kNotFetched) {
      current = stream.Get();
      if (current >= 0 && ++sinceEvent > kLongestCell) {
        overlong = true;
        current = -1;
      }
    }
    return current;
  }
  void Advance() {
    Peek();
    if (current >= 0) current = kNotFetched;
  }
};

class JsonIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  explicit JsonIterator(JsonBytes* bytes) : bytes_(bytes) {}
  char operator*() const { return char(bytes_->Peek()); }
  JsonIterator& operator++() {
    bytes_->Advance();
    return *this;
  }
  JsonIterator operator++(int) {
    JsonIterator before = *this;
    bytes_->Advance();
    return before;
  }
  bool operator==(const JsonIterator& other) const { return Done() == other.Done(); }

 private:
  bool Done() const { return bytes_ == nullptr || bytes_->Peek() < 0; }
  JsonBytes* bytes_;
};

using json = nlohmann::json;

// The choices of a multiple-choice question in alphabetical order, so that where the right
// one stands tells nothing: "(Blue, Green, Red, Yellow)".
std::string ChoiceList(const std::string& correct, std::vector<std::string> wrong) {
  wrong.push_back(correct);
  std::sort(wrong.begin(), wrong.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(uint8_t(x)) < std::tolower(uint8_t(y));
    });
  });
  std::string list = "(";
  for (size_t i = 0; i < wrong.size(); ++i) {
    const std::string& choice = wrong[i];
    size_t first = choice.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    list += (list.size() == 1 ? "" : ", ") +
            choice.substr(first, choice.find_last_not_of(' ') - first + 1);
  }
  return list + ")";
}

std::string Named(OpenTdbEncoding encoding) {
  return encoding == OpenTdbEncoding::kBase64 ? "base64" : "URL-encoded";
}

// Collects the members of each question object and hands the question on at its end.
class QuestionEvents : public nlohmann::json_sax<json> {
 public:
  QuestionEvents(JsonBytes& bytes, ImportFormat format, const FormatReading& reading)
      : bytes_(bytes), format_(format), reading_(reading) {}

  std::string error;

  bool null() override { return Scalar(""); }
  bool boolean(bool value) override { return Scalar(value ? "true" : "false", false); }
  bool number_integer(number_integer_t value) override { return Scalar(std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Scalar(std::to_string(value)); }
  bool number_float(number_float_t, const string_t& text) override { return Scalar(text); }
  bool string(string_t& value) override { return Scalar(value); }
  bool binary(binary_t&) override { return Scalar("", false); }

  bool start_object(std::size_t) override { return Open('o'); }
  bool start_array(std::size_t) override { return Open('a'); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& name) override {
    bytes_.sinceEvent = 0;
    key_ = name;
    if (stack_.size() == 1) rootKey_ = name;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    if (error.empty()) error = "line " + std::to_string(bytes_.stream.Line()) + ": " + Reason(e);
    return false;
  }

  bool resultsSeen = false;
  std::string responseCode;

 private:
  // The depth at which question objects stand: in the top array, or in "results".
  size_t QuestionDepth() const { return format_ == ImportFormat::kJson ? 1 : 2; }
  bool AtQuestions() const {
    if (stack_.size() != QuestionDepth() || stack_.back() != 'a') return false;
    return format_ == ImportFormat::kJson || rootKey_ == "results";
  }

  std::string Reason(const nlohmann::detail::exception& e) const {
    if (bytes_.overlong)
      return "a text or gap longer than " + std::to_string(kLongestCell) + " bytes";
    std::string what = e.what();
    size_t colon = what.rfind(": ");
    return "not JSON (" + (colon == std::string::npos ? what : what.substr(colon + 2)) + ")";
  }

  bool Fail(const std::string& what) {
    std::string where = "line " + std::to_string(bytes_.stream.Line());
    if (InQuestion()) where += ", " + question_.element;
    if (error.empty()) error = where + ": " + what;
    return false;
  }

  bool Open(char kind) {
    bytes_.sinceEvent = 0;
    if (stack_.empty()) {
      char wanted = format_ == ImportFormat::kJson ? 'a' : 'o';
      if (kind != wanted)
        return Fail(format_ == ImportFormat::kJson
                        ? "not an array of questions as export --format json writes"
                        : "not an object with \"results\" as the Open Trivia Database sends");
    } else if (AtQuestions()) {
      if (kind != 'o') return Fail("a question that is not an object");
      question_ = RawQuestion{};
      question_.line = bytes_.stream.Line();
      question_.element = std::string(format_ == ImportFormat::kOpenTdb ? "results" : "") + "[" +
                          std::to_string(index_++) + "]";
      members_.clear();
      wrongAnswers_.clear();
      if (format_ == ImportFormat::kOpenTdb) resultsSeen = true;
    } else if (InQuestion()) {
      // The wrong answers of a multiple-choice question; nothing else nests.
      if (format_ == ImportFormat::kJson || key_ != "incorrect_answers" || kind != 'a' ||
          stack_.size() != QuestionDepth() + 1)
        return Fail("\"" + key_ + "\" is not a text");
    }
    if (stack_.size() > QuestionDepth() + 2) return Fail("nested too deep");
    stack_.push_back(kind);
    return true;
  }

  bool InQuestion() const { return stack_.size() > QuestionDepth(); }

  bool Close() {
    bytes_.sinceEvent = 0;
    stack_.pop_back();
    if (stack_.size() == QuestionDepth() && AtQuestions()) return EndQuestion();
    return true;
  }

  bool Scalar(const std::string& value, bool text = true) {
    bytes_.sinceEvent = 0;
    if (stack_.empty()) return Fail("not a list of questions");
    if (stack_.size() == 1 && format_ == ImportFormat::kOpenTdb) {
      if (rootKey_ == "response_code") responseCode = value;
      return true;
    }
    if (AtQuestions()) return Fail("a question that is not an object");
    if (stack_.size() != QuestionDepth() + 1) {
      if (text) wrongAnswers_.push_back(value);  // the choices of a multiple-choice question
      return true;
    }
    if (!text) return Fail("\"" + key_ + "\" is not a text");
    if (members_.size() >= 16) return Fail("more members than a question has");
    members_[key_] = value;
    return true;
  }

  bool EndQuestion() {
    std::string problem = format_ == ImportFormat::kJson ? FromExport() : FromOpenTdb();
    if (!problem.empty()) {
      if (!reading_.rowError(Place(question_) + ": " + problem)) return Stop();
      return true;
    }
    if (!reading_.take(question_)) return Stop();
    return true;
  }

  bool Stop() {
    stopped_ = true;
    return false;
  }

  // Members named as the CSV columns are; Question1, Answer and a category are needed.
  std::string FromExport() {
    for (auto& [name, value] : members_) {
      auto known = std::find_if(kColumnNames.begin(), kColumnNames.end(),
                                [&](const char* column) { return EqualsIgnoreCase(name, column); });
      if (known == kColumnNames.end()) return "unknown member \"" + name + "\"";
      question_.cells[size_t(known - kColumnNames.begin())] = value;
      question_.members[size_t(known - kColumnNames.begin())] = name;
    }
    question_.fromExport =
        members_.size() == kColumnNames.size() &&
        std::all_of(kColumnNames.begin(), kColumnNames.end(),
                    [this](const char* column) { return members_.count(column) != 0; });
    for (int need : {kColQuestion1, kColAnswer})
      if (!question_.cells[size_t(need)]) return std::string("no ") + kColumnNames[size_t(need)];
    if (!question_.cells[kColCategory] && !question_.cells[kColCategoryName])
      return "no Category or CategoryName";
    return "";
  }

  // Every text of the question decoded as the request's encode= parameter made it: "base64"
  // and "url3986" encode each text whole, the default only the HTML specials in it.
  std::string DecodeTexts() {
    std::vector<std::string> texts = wrongAnswers_;
    for (const char* name : {"question", "category", "correct_answer"})
      texts.push_back(members_[name]);
    OpenTdbEncoding encoding = EncodingOf(members_["type"], texts);
    for (auto& [name, value] : members_)
      if (!DecodeOpenTdbText(encoding, value)) return "\"" + name + "\" is not " + Named(encoding);
    for (std::string& value : wrongAnswers_)
      if (!DecodeOpenTdbText(encoding, value))
        return "\"incorrect_answers\" is not " + Named(encoding);
    return "";
  }

  // The category by name; a boolean question is said to be one, and a multiple-choice one
  // is followed by its choices, since a caller cannot guess them.
  std::string FromOpenTdb() {
    for (const char* need : {"type", "category", "question", "correct_answer"})
      if (!members_.count(need)) return std::string("no \"") + need + "\"";
    if (std::string problem = DecodeTexts(); !problem.empty()) return problem;
    const std::string& type = members_["type"];
    if (type != "multiple" && type != "boolean")
      return "type \"" + type + "\" is neither \"multiple\" nor \"boolean\"";
    question_.members[kColCategoryName] = "category";
    question_.members[kColQuestion1] = "question";
    question_.members[kColAnswer] = "correct_answer";
    question_.cells[kColCategoryName] = members_["category"];
    question_.cells[kColAnswer] = members_["correct_answer"];
    question_.cells[kColQuestion1] = members_["question"];
    if (type == "boolean")
      question_.questionPrefix = "True or false: ";
    else
      question_.choices = ChoiceList(members_["correct_answer"], wrongAnswers_);
    return "";
  }

 public:
  bool stopped_ = false;

 private:
  JsonBytes& bytes_;
  ImportFormat format_;
  const FormatReading& reading_;
  std::vector<char> stack_;
  std::string key_, rootKey_;
  RawQuestion question_;
  std::map<std::string, std::string> members_;
  std::vector<std::string> wrongAnswers_;
  size_t index_ = 0;  // of the next question in its array
};

}  // namespace

bool ReadJsonQuestions(TextStream& stream, ImportFormat format, const FormatReading& reading,
                       std::string& error) {
  JsonBytes bytes{stream};
  QuestionEvents events(bytes, format, reading);
  bool ok = json::sax_parse(JsonIterator(&bytes), JsonIterator(nullptr), &events);
  if (events.stopped_) return false;
  if (!ok) {
    error = events.error.empty() ? "not JSON" : events.error;
    return false;
  }
  if (format == ImportFormat::kOpenTdb && !events.responseCode.empty() &&
      events.responseCode != "0") {
    error = "response_code " + events.responseCode + ": the database sent no questions";
    return false;
  }
  return true;
}

}  // namespace qz
