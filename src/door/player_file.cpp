/*
 * Copies player records between raw file bytes and PlayerRecord, field after field in both
 * directions; the caller's buffer must hold at least kPlayerRecordSize bytes.
 */
#include "door/player_file.h"

#include <cstring>

namespace qz {

void UnpackPlayer(const uint8_t* bytes, PlayerRecord& record) {
  std::memcpy(record.playerData.data(), bytes, kPlayerDataSize);
  std::memcpy(record.questionFlags.data(), bytes + kPlayerDataSize, kQuestionFlagCount);
}

void PackPlayer(const PlayerRecord& record, uint8_t* bytes) {
  std::memcpy(bytes, record.playerData.data(), kPlayerDataSize);
  std::memcpy(bytes + kPlayerDataSize, record.questionFlags.data(), kQuestionFlagCount);
}

}  // namespace qz
