// Numbers in the door's files are little-endian whatever the host is: read and written here,
// never by casting a record to a struct.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace qz {

inline uint16_t GetLittle16(const uint8_t* bytes) {
  return uint16_t(bytes[0] | (bytes[1] << 8));
}

inline void PutLittle16(uint8_t* bytes, uint16_t value) {
  bytes[0] = uint8_t(value & 0xFF);
  bytes[1] = uint8_t(value >> 8);
}

// One load on a little-endian host: checksums read whole files eight bytes at a time.
inline uint64_t GetLittle64(const uint8_t* bytes) {
  uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

inline void PutLittle64(uint8_t* bytes, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t((value >> (8 * i)) & 0xFF);
}

}  // namespace qz
