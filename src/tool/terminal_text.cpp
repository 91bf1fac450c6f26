#include "tool/terminal_text.h"

#include <algorithm>

namespace qz {

size_t FindControlByte(std::string_view bytes) {
  auto found =
      std::find_if(bytes.begin(), bytes.end(), [](char c) { return IsControlByte(uint8_t(c)); });
  return found == bytes.end() ? std::string_view::npos : size_t(found - bytes.begin());
}

std::string ControlByteName(uint8_t byte) {
  static constexpr const char* kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                             "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                             "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                             "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  return byte < 32 ? kNames[byte] : "DEL";
}

}  // namespace qz
