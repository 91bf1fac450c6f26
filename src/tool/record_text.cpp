/*
 * Turns key-and-value text into question, player and door configuration records, writes question
 * records back as text, and converts records to and from the bytes of the binary files. Parsing
 * runs in two stages: ParseBlocks cuts the source into blocks of unescaped fields that remember
 * their line, then a function for the kind of record matches the keys, checks ranges and lengths
 * and fills the record in. The first fault ends a parse: Fail fills the caller's TextError and the
 * false result is handed up, so output may be partly filled and counts only when the result is
 * true.
 */
#include "tool/record_text.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos_files.h"
#include "platform/number_conversion.h"

namespace qz {

std::string TextError::Describe() const {
  return line > 0 ? std::to_string(line) + ": " + message : message;
}

namespace {

struct Field {
  int line = 0;
  std::string key;
  std::string value;  // escapes already resolved
};
using Block = std::vector<Field>;

// Returns false so that a check can report and leave in one statement. A parse that succeeds never
// touches `error`, which then keeps whatever it held before.
bool Fail(TextError& error, int line, std::string message) {
  error.line = line;
  error.message = std::move(message);
  return false;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool IsComment(std::string_view line) {
  size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == '#';
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Works on a line that is already split off, so "\x0A" puts a line feed into the value without
// ending the field.
bool Unescape(std::string_view raw, int line, std::string& out, TextError& error) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    auto ch = static_cast<unsigned char>(raw[i]);
    // Tabs are caught here too: ParseField takes one space off after the colon but no tab, so a
    // tab there is an error.
    if (ch < 0x20 || ch == 0x7F)
      return Fail(error, line,
                  "control byte " + std::to_string(ch) + " in a value; write it as \\xHH");
    if (ch != '\\') {
      out += char(ch);
      continue;
    }
    if (i + 1 < raw.size() && raw[i + 1] == '\\') {
      out += '\\';
      ++i;
      continue;
    }
    // Both digits must lie inside `raw` before they are read, hence i + 3. Any failure leaves
    // `low` at -1, so one test covers a wrong letter, a bad digit and a cut-off escape. "\x41"
    // gives 4 * 16 + 1 = 65, "A"; i += 3 and the loop's own step then pass its four characters.
    int high = i + 3 < raw.size() && raw[i + 1] == 'x' ? HexDigit(raw[i + 2]) : -1;
    int low = high >= 0 ? HexDigit(raw[i + 3]) : -1;
    if (low < 0) return Fail(error, line, "a backslash must start \\\\ or \\xHH");
    out += char(high * 16 + low);
    i += 3;
  }
  return true;
}

// The first colon splits the line, so a value may hold more of them: "DropFileDir: C:\\BBS" gives
// the key DropFileDir and the value C:\BBS.
bool ParseField(std::string_view line, int lineNumber, Field& field, TextError& error) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return Fail(error, lineNumber, "expected \"Key: value\"");
  std::string_view key = line.substr(0, colon);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
  while (!key.empty() && (key.front() == ' ' || key.front() == '\t')) key.remove_prefix(1);
  if (key.empty()) return Fail(error, lineNumber, "a key is missing before the colon");
  std::string_view raw = line.substr(colon + 1);
  // Takes off just the one space that AppendField writes, so a value that itself begins with
  // spaces survives being written and read again.
  if (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
  field.line = lineNumber;
  field.key = std::string(key);
  return Unescape(raw, lineNumber, field.value, error);
}

// Splits the source into blocks of fields; lines may end with LF or CR LF.
bool ParseBlocks(std::string_view text, std::vector<Block>& blocks, TextError& error) {
  blocks.clear();
  bool inBlock = false;
  int lineNumber = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only marks the block as ended; the next field opens a new one. Runs of blank lines thus make
    // no empty blocks, and the callers' use of block.front() depends on that.
    if (IsBlank(line)) {
      inBlock = false;
      continue;
    }
    // Leaves inBlock alone, so a comment between two fields does not split their block.
    if (IsComment(line)) continue;
    Field field;
    if (!ParseField(line, lineNumber, field, error)) return false;
    if (!inBlock) blocks.emplace_back();
    inBlock = true;
    // Compares without regard to case, as the keys are matched later. The functions that fill
    // records can therefore count on meeting a key at most once per block.
    for (const Field& earlier : blocks.back())
      if (EqualsIgnoreCase(earlier.key, field.key))
        return Fail(
            error, lineNumber,
            field.key + " given twice (first on line " + std::to_string(earlier.line) + ")");
    blocks.back().push_back(std::move(field));
  }
  return true;
}

// Both limits are allowed: with 1 to 16, "16" passes and "17" fails. On failure `value` stays as
// the caller set it.
bool ParseInteger(const Field& field, int lowest, int highest, int& value, TextError& error) {
  NumberResult result = ParseNumber(field.value);
  if (result.error != 0 || result.value < lowest || result.value > highest)
    return Fail(error, field.line,
                field.key + " must be a number from " + std::to_string(lowest) + " to " +
                    std::to_string(highest) + ", not \"" + field.value + "\"");
  value = result.value;
  return true;
}

// Counts bytes after the escapes are resolved, so "\x82" takes up one character of the capacity,
// not four.
bool CheckLength(const Field& field, const char* name, size_t capacity, TextError& error) {
  if (field.value.size() <= capacity) return true;
  return Fail(error, field.line,
              std::string(name) + " is " + std::to_string(field.value.size()) +
                  " characters long; at most " + std::to_string(capacity) + " fit");
}

// N comes from the type of the field being filled, so the limit follows the record's declaration
// and is not repeated here. The check comes before Set, so a value that is too long leaves `out`
// unchanged.
template <size_t N>
bool SetText(const Field& field, const char* name, CountedString<N>& out, TextError& error) {
  if (!CheckLength(field, name, N, error)) return false;
  out.Set(field.value);
  return true;
}

bool UnknownKey(const Field& field, TextError& error) {
  return Fail(error, field.line, "unknown key \"" + field.key + "\"");
}

// `position` counts from 1 and is not moved by numbers given in other blocks: if block 2 says
// "Number: 50", block 3 without a Number is still 3. Numbers are not compared between blocks, so
// they may repeat.
bool BlockToQuestion(const Block& block, int position, QuestionRecord& record, TextError& error) {
  record = QuestionRecord{};
  record.number = uint16_t(position);
  bool haveCategory = false;
  for (const Field& f : block) {
    auto is = [&f](const char* key) { return EqualsIgnoreCase(f.key, key); };
    int value = 0;
    bool ok = true;
    if (is("Number")) {
      ok = ParseInteger(f, 1, kHighestQuestionNumber, value, error);
      record.number = uint16_t(value);
    } else if (is("Category")) {
      ok = ParseInteger(f, 1, kCategoryCount, value, error);
      record.category = uint16_t(value);
      haveCategory = true;
    } else if (is("Question1")) {
      ok = SetText(f, "Question1", record.question1, error);
    } else if (is("Question2")) {
      ok = SetText(f, "Question2", record.question2, error);
    } else if (is("Answer")) {
      ok = SetText(f, "Answer", record.answer, error);
    } else if (is("UploadedBy")) {
      ok = SetText(f, "UploadedBy", record.uploadedBy, error);
    } else if (is("RealName")) {
      ok = SetText(f, "RealName", record.realName, error);
    } else {
      ok = UnknownKey(f, error);
    }
    if (!ok) return false;
  }
  if (!haveCategory) return Fail(error, block.front().line, "the question has no Category");
  return true;
}

// The reverse of Unescape. Bytes from 0x7F up are escaped as well, though Unescape would take
// 128-255 as they are, so the output is plain ASCII. The cast to unsigned char matters: where char
// is signed, byte 0x82 would be negative and print with extra leading digits.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto ch = static_cast<unsigned char>(c);
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch < 0x20 || ch >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", ch);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// An empty value gives "Key:" with no trailing space, which ParseField reads back as empty.
void AppendField(std::string& out, const char* key, std::string_view value) {
  out += key;
  out += ':';
  if (!value.empty()) out += ' ' + Escape(value);
  out += '\n';
}

// Number n sets flag n - 1, so "1 2 17" sets indexes 0, 1 and 16. Extra spaces are skipped, an
// empty list sets nothing, and a repeated number changes nothing more.
bool ParseFlags(const Field& field, PlayerRecord& player, TextError& error) {
  std::string_view rest = field.value;
  while (!rest.empty()) {
    size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    size_t end = rest.find(' ', start);
    // Wraps the single number as a field with the same line and key, so that ParseInteger's
    // message names QuestionFlags and quotes just the faulty number.
    Field token{field.line, field.key, std::string(rest.substr(start, end - start))};
    int number = 0;
    if (!ParseInteger(token, 1, int(kQuestionFlagCount), number, error)) return false;
    player.questionFlags[size_t(number - 1)] = 1;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  return true;
}

bool BlockToPlayer(const Block& block, PlayerRecord& player, TextError& error) {
  player = PlayerRecord{};
  for (const Field& f : block) {
    bool ok = true;
    if (EqualsIgnoreCase(f.key, "PlayerData")) {
      // Must come before the copy, which has no bound of its own and would run past playerData. A
      // shorter value leaves the remaining bytes as the fresh record has them.
      ok = CheckLength(f, "PlayerData", kPlayerDataSize, error);
      if (ok) std::copy(f.value.begin(), f.value.end(), player.playerData.begin());
    } else if (EqualsIgnoreCase(f.key, "QuestionFlags")) {
      ok = ParseFlags(f, player, error);
    } else {
      ok = UnknownKey(f, error);
    }
    if (!ok) return false;
  }
  return true;
}

// `member` says which DoorConfig string the key fills, so another plain text key needs just a row
// in the table below.
struct ConfigKey {
  const char* name;
  std::string DoorConfig::*member;
  size_t capacity;
};

// The longest line the installer writes for each value; line 1 adds the backslash.
constexpr ConfigKey kConfigKeys[] = {
    {"DropFileDir", &DoorConfig::dropFileDir, 80},
    {"DropFileName", &DoorConfig::dropFileName, 12},
    {"GamesPerDay", &DoorConfig::gamesPerDay, 8},
    {"MinutesAllowed", &DoorConfig::minutesAllowed, 8},
    {"SysopName", &DoorConfig::sysopName, 72},
    {"BbsName", &DoorConfig::bbsName, 72},
    {"AnsiScoresPath", &DoorConfig::ansiScoresPath, 80},
    {"AsciiScoresPath", &DoorConfig::asciiScoresPath, 80},
};

bool SetConfigField(const Field& f, DoorConfig& config, TextError& error) {
  for (const ConfigKey& key : kConfigKeys) {
    if (!EqualsIgnoreCase(f.key, key.name)) continue;
    if (!CheckLength(f, key.name, key.capacity, error)) return false;
    config.*key.member = f.value;
    return true;
  }
  // Category n goes to index n; index 0 is not reachable from the text. The whole name is
  // compared, so "Category05" is an unknown key.
  for (int n = 1; n <= kCategoryCount; ++n) {
    std::string name = "Category" + std::to_string(n);
    if (!EqualsIgnoreCase(f.key, name)) continue;
    if (!CheckLength(f, name.c_str(), kCategoryNameCapacity, error)) return false;
    config.categories[size_t(n)] = f.value;
    return true;
  }
  return UnknownKey(f, error);
}

}  // namespace

bool ParseQuestionText(std::string_view text, std::vector<QuestionRecord>& records,
                       TextError& error) {
  records.clear();
  std::vector<Block> blocks;
  if (!ParseBlocks(text, blocks, error)) return false;
  // The index is the first block beyond the limit, so the message points at the line where the
  // excess begins. Checking here also bounds the positions that BlockToQuestion uses as default
  // numbers.
  if (blocks.size() > size_t(kHighestQuestionNumber))
    return Fail(error, blocks[kHighestQuestionNumber].front().line,
                "more than " + std::to_string(kHighestQuestionNumber) + " questions");
  records.resize(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i)
    if (!BlockToQuestion(blocks[i], int(i) + 1, records[i], error)) return false;
  return true;
}

std::string FormatQuestionText(const std::vector<QuestionRecord>& records) {
  std::string out;
  for (const QuestionRecord& r : records) {
    // The blank line is what separates records for ParseBlocks; without it the second Number would
    // be refused as given twice.
    if (!out.empty()) out += '\n';
    AppendField(out, "Number", std::to_string(r.number));
    AppendField(out, "Category", std::to_string(r.category));
    AppendField(out, "Question1", r.question1.Text());
    AppendField(out, "Question2", r.question2.Text());
    AppendField(out, "Answer", r.answer.Text());
    AppendField(out, "UploadedBy", r.uploadedBy.Text());
    AppendField(out, "RealName", r.realName.Text());
  }
  return out;
}

bool ParsePlayerText(std::string_view text, std::vector<PlayerRecord>& players, TextError& error) {
  players.clear();
  std::vector<Block> blocks;
  if (!ParseBlocks(text, blocks, error)) return false;
  players.resize(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i)
    if (!BlockToPlayer(blocks[i], players[i], error)) return false;
  return true;
}

bool ParseConfigText(std::string_view text, DoorConfig& config, TextError& error) {
  // Defaults go in before parsing, so an empty source succeeds with the default categories, and a
  // key that is present replaces its default, even with an empty value.
  config = DoorConfig{};
  config.categories = DefaultCategoryNames();
  std::vector<Block> blocks;
  if (!ParseBlocks(text, blocks, error)) return false;
  if (blocks.size() > 1) return Fail(error, blocks[1].front().line, "only one block expected");
  for (const Block& block : blocks)
    for (const Field& f : block)
      if (!SetConfigField(f, config, error)) return false;
  return true;
}

// The data depends on the order of the calls to `next`: adding, removing or moving one changes
// everything generated after it. A count of zero or less gives no records.
std::vector<QuestionRecord> GenerateQuestions(int count) {
  std::vector<QuestionRecord> records;
  records.reserve(size_t(std::max(count, 0)));
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The upper half is used
    // because the low bits of such a generator repeat after short cycles. The first step yields
    // 54236, and 54236 % 16 + 1 makes question 1 category 13.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  const std::string filler =
      "The quick brown fox jumps over the lazy dog while five boxing wizards jump quickly ";
  auto text = [&](const std::string& head, size_t capacity) {
    // The filler has 83 characters, of which 0 to 82 are taken; a result past the capacity is cut,
    // so some fields come out exactly full.
    std::string t = head + " " + filler.substr(0, next(uint32_t(filler.size())));
    return t.substr(0, capacity);
  };
  for (int i = 1; i <= count; ++i) {
    QuestionRecord r;
    std::string n = std::to_string(i);
    r.number = uint16_t(i);
    r.category = uint16_t(next(kCategoryCount) + 1);
    r.question1.Set(text("Question " + n, 76));
    r.question2.Set(text("continued", 76));
    r.answer.Set(text("ANSWER " + n, 76));
    r.uploadedBy.Set(text("Uploader", 25));
    r.realName.Set(text("Real Name", 35));
    records.push_back(r);
  }
  return records;
}

// Records lie back to back without a header, record i at i * kQuestionRecordSize. The string gets
// its full size first because PackQuestion writes straight into it.
std::string PackQuestionFile(const std::vector<QuestionRecord>& records) {
  std::string bytes(records.size() * kQuestionRecordSize, '\0');
  for (size_t i = 0; i < records.size(); ++i)
    PackQuestion(records[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * kQuestionRecordSize);
  return bytes;
}

// Whole records are unpacked even when the result is false, which means that bytes of an
// incomplete record were left over at the end. Empty input is valid and gives no records.
bool UnpackQuestionFile(std::string_view bytes, std::vector<QuestionRecord>& records) {
  records.resize(bytes.size() / kQuestionRecordSize);
  for (size_t i = 0; i < records.size(); ++i)
    UnpackQuestion(reinterpret_cast<const uint8_t*>(bytes.data()) + i * kQuestionRecordSize,
                   records[i]);
  return bytes.size() % kQuestionRecordSize == 0;
}

std::string PackPlayerFile(const std::vector<PlayerRecord>& players) {
  std::string bytes(players.size() * kPlayerRecordSize, '\0');
  for (size_t i = 0; i < players.size(); ++i)
    PackPlayer(players[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * kPlayerRecordSize);
  return bytes;
}

}  // namespace qz
