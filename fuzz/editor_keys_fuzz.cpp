// Random key streams through whole editor runs on a small door directory: no crash, no
// hang, no read outside a field, whatever the operator types.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/door_config.h"
#include "door/question_file.h"
#include "editor/editor.h"
#include "support/scripted_console.h"

namespace {

std::string Questions(bool duplicates) {
  std::string bytes;
  for (int i = 0; i < 12; ++i) {
    qz::QuestionRecord r;
    r.number = uint16_t(duplicates ? 1 + i / 2 : i + 1);
    r.category = uint16_t(i == 3 ? 0 : i == 4 ? 17 : i % 16 + 1);
    r.question1.Set("Question line one " + std::to_string(i));
    r.question2.Set("second line");
    r.answer.Set("ANSWER");
    r.realName.Set("Real Name");
    r.uploadedBy.Set("Uploader");
    uint8_t packed[qz::kQuestionRecordSize];
    qz::PackQuestion(r, packed);
    if (i == 5) packed[66] = 250;  // a length byte beyond the field's capacity
    bytes.append(reinterpret_cast<char*>(packed), sizeof packed);
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

const std::string& DoorDirectory() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qzfuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    return pattern;
  }();
  return dir;
}

void ResetDoor(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    std::filesystem::remove_all(entry.path());
  qz::DoorConfig config;
  config.categories = qz::DefaultCategoryNames();
  config.categories[9] = std::string(76, 'L');
  WriteFile(dir + "/QZRILL.CFG", qz::FormatDoorConfig(config));
  WriteFile(dir + "/QZDATA.DAT", Questions(false));
  WriteFile(dir + "/UPLOAD.DAT", Questions(true));
  std::string players(3 * 634, '\0');
  for (size_t i = 134; i < players.size(); i += 7) players[i] = 1;
  WriteFile(dir + "/QZUSER.DAT", players);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = DoorDirectory();
  ResetDoor(dir);
  qz::ScriptedBackend keys;
  // 0xE0 introduces an extended key, as PC keyboards report them; anything else is a byte.
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xE0 && i + 1 < size) {
      keys.Extended(data[++i]);
    } else {
      keys.Key(data[i]);
    }
  }
  qz::Console console(keys);
  qz::RunEditor(console, dir, {});
  return 0;
}
