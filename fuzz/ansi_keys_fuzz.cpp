// Random terminal input through the key decoder, cut into reads and pauses at random: no
// crash, no key outside the PC's codes, and nothing held back after a pause.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "term/ansi_keys.h"
#include "term/console.h"

namespace {

bool IsPcKey(int key) {
  if (key >= 1 && key <= 255) return true;
  return key >= qz::kExtendedBase + qz::kScanF1 && key <= qz::kExtendedBase + qz::kScanDelete;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qz::AnsiKeyDecoder decoder;
  std::vector<int> keys;
  // 0xFE ends a read and 0xFD is a pause in the input; the bytes between are one read.
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0xFE && data[i] != 0xFD) continue;
    std::string_view read(reinterpret_cast<const char*>(data + start), i - start);
    qz::DecodeAnsiKeys(decoder, read, keys);
    if (i < size && data[i] == 0xFD) {
      qz::FlushAnsiKeys(decoder, keys);
      if (qz::AnsiKeysPending(decoder)) abort();
    }
    start = i + 1;
  }
  for (int key : keys)
    if (!IsPcKey(key)) abort();
  return 0;
}
