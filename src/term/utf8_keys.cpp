#include "term/utf8_keys.h"

#include "platform/cp437.h"
#include "term/console.h"

namespace qz {

namespace {

constexpr int kNoKey = -1;

int PcKeyFromCharacter(char32_t ch) {
  if (ch == '\r' || ch == '\n') return kKeyEnter;
  if (ch == 127 || ch == 8) return kKeyBackspace;
  if (ch < 128) return int(ch);
  // kNoKey when code page 437 has none; ⌂ is byte 127, which would be typed as Rubout and
  // would be a control code in a text: no key either.
  int byte = UnicodeToCp437(ch);
  return byte == 127 ? kNoKey : byte;
}

// Starts a character at `byte`; a byte that starts none is dropped.
void Start(Utf8KeyDecoder& d, uint8_t byte) {
  d.low = 0x80;
  d.high = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    d.missing = 1;
    d.partial = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    d.missing = 2;
    d.partial = byte & 0x0F;
    if (byte == 0xE0) d.low = 0xA0;   // shorter forms exist
    if (byte == 0xED) d.high = 0x9F;  // surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    d.missing = 3;
    d.partial = byte & 0x07;
    if (byte == 0xF0) d.low = 0x90;   // shorter forms exist
    if (byte == 0xF4) d.high = 0x8F;  // past U+10FFFF
  } else {
    d.missing = 0;
  }
}

void Emit(char32_t ch, std::vector<int>& keys) {
  int key = PcKeyFromCharacter(ch);
  if (key != kNoKey) keys.push_back(key);
}

}  // namespace

void DecodeUtf8Keys(Utf8KeyDecoder& decoder, std::string_view bytes, std::vector<int>& keys) {
  for (char c : bytes) {
    const uint8_t byte = uint8_t(c);
    if (decoder.missing > 0) {
      if (byte >= decoder.low && byte <= decoder.high) {
        decoder.partial = (decoder.partial << 6) | (byte & 0x3F);
        decoder.low = 0x80;
        decoder.high = 0xBF;
        if (--decoder.missing == 0) Emit(decoder.partial, keys);
        continue;
      }
      decoder.missing = 0;  // broken off: the byte that broke it starts afresh
    }
    if (byte < 0x80) {
      Emit(byte, keys);
    } else {
      Start(decoder, byte);
    }
  }
}

}  // namespace qz
