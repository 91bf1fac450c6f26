// CountedString: one length byte followed by a fixed number of character bytes, as every
// text field of the shared record formats is stored.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qz {

template <size_t Capacity>
struct CountedString {
  static constexpr size_t kCapacity = Capacity;
  static constexpr size_t kSize = Capacity + 1;

  // Kept exactly as read, so that a record nobody edits is written back byte for byte. A
  // length byte beyond the capacity is bad input and reads as the capacity.
  uint8_t length = 0;
  std::array<uint8_t, Capacity> chars{};

  size_t Length() const { return std::min<size_t>(length, Capacity); }
  std::string_view Text() const {
    return std::string_view(reinterpret_cast<const char*>(chars.data()), Length());
  }
  // Stores `text`, cut to the capacity. The unused bytes after it are cleared, so that
  // nothing deleted from a line lingers in the file.
  void Set(std::string_view text) {
    size_t n = std::min(text.size(), Capacity);
    auto rest = std::copy_n(text.begin(), n, chars.begin());
    std::fill(rest, chars.end(), uint8_t(0));
    length = uint8_t(n);
  }

  void Unpack(const uint8_t* bytes) {
    length = bytes[0];
    std::memcpy(chars.data(), bytes + 1, Capacity);
  }
  void Pack(uint8_t* bytes) const {
    bytes[0] = length;
    std::memcpy(bytes + 1, chars.data(), Capacity);
  }
  bool operator==(const CountedString&) const = default;
};

}  // namespace qz
