// The player file "QZUSER.DAT": a headerless sequence of 634-byte records.
//
//   offset size field          meaning
//        0  134 playerData     the game's own data, passed through unchanged
//      134  500 questionFlags  byte k-1 is the flag for question number k (1 = set)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qz {

constexpr size_t kPlayerRecordSize = 634;
constexpr size_t kPlayerDataSize = 134;
constexpr size_t kQuestionFlagCount = 500;
// The most players the game keeps; the editor streams the file and never refuses a larger
// one, but a check of the door directory warns about it.
constexpr int kMaxPlayers = 800;

struct PlayerRecord {
  std::array<uint8_t, kPlayerDataSize> playerData{};
  std::array<uint8_t, kQuestionFlagCount> questionFlags{};
  bool operator==(const PlayerRecord&) const = default;
};

static_assert(kPlayerDataSize + kQuestionFlagCount == kPlayerRecordSize);

void UnpackPlayer(const uint8_t* bytes, PlayerRecord& record);
void PackPlayer(const PlayerRecord& record, uint8_t* bytes);

}  // namespace qz
