// The files of a door directory as a night's play leaves it, for the tests that lay one down
// and then write through it. One builder, so that the doors those tests start from differ
// only where a test says so.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "door/player_file.h"
#include "support/test_support.h"

namespace qz::testing {

struct DoorLayout {
  int questions = 6;
  int players = 3;
  bool playerData = true;  // each player's own bytes set (0xA0 + its index) rather than zero
  int uploads = 0;         // UPLOAD.DAT's records; 0: no UPLOAD.DAT
  std::string uploadText = "Upload";
  bool numberUploads = true;  // the upload's first line is uploadText + " N", not uploadText
  int backupUploads = 0;      // UPLOAD.BAK's records; 0: no UPLOAD.BAK
};

// Name and bytes of each file, in the order they are laid down. Every player has the flags
// (k + p) % 3, so that a merge or a compaction has flags of each kind to move.
inline std::vector<std::pair<std::string, std::string>> DoorFiles(const DoorLayout& layout) {
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back("QZRILL.CFG", ConfigBytes());
  files.emplace_back("QZDATA.DAT", PackQuestions(NumberedQuestions(layout.questions)));
  std::vector<PlayerRecord> players(size_t(layout.players));
  for (size_t p = 0; p < players.size(); ++p) {
    if (layout.playerData) players[p].playerData.fill(uint8_t(0xA0 + p));
    for (size_t k = 0; k < kQuestionFlagCount; ++k)
      players[p].questionFlags[k] = uint8_t((k + p) % 3);
  }
  files.emplace_back("QZUSER.DAT", PackPlayers(players));
  if (layout.uploads > 0) {
    auto uploads = NumberedQuestions(layout.uploads);
    for (auto& u : uploads)
      u.question1.Set(layout.numberUploads ? layout.uploadText + " " + std::to_string(u.number)
                                           : layout.uploadText);
    files.emplace_back("UPLOAD.DAT", PackQuestions(uploads));
  }
  if (layout.backupUploads > 0)
    files.emplace_back("UPLOAD.BAK", PackQuestions(NumberedQuestions(layout.backupUploads)));
  return files;
}

}  // namespace qz::testing
