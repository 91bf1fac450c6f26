#include "term/ansi_keys.h"

#include "term/console.h"

namespace qz {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';
constexpr char kDel = '\x7f';
// Longer than any key's sequence: whatever grows past this is not a key.
constexpr size_t kMaxSequence = 16;
constexpr int kNoKey = -1;

int Extended(ScanCode scan) {
  return ExtendedKey(scan);
}

int FunctionKey(int n) {
  return ExtendedKey(uint8_t(kScanF1 + n - 1));
}

// The letter that ends ESC [ ... or ESC O ...: cursor keys, and the ANSI-BBS and xterm
// forms of the others (xterm adds modifiers as parameters, which change nothing here).
int KeyFromFinal(char final) {
  switch (final) {
    case 'A':
      return Extended(kScanUp);
    case 'B':
      return Extended(kScanDown);
    case 'C':
      return Extended(kScanRight);
    case 'D':
      return Extended(kScanLeft);
    case 'H':
      return Extended(kScanHome);
    case 'F':
    case 'K':  // ANSI-BBS End
      return Extended(kScanEnd);
    case '@':  // ANSI-BBS Insert
    case 'L':  // SCO-style Insert
      return Extended(kScanInsert);
    case 'V':
      return Extended(kScanPgUp);
    case 'U':
      return Extended(kScanPgDn);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P' + 1);
    default:
      return kNoKey;
  }
}

// ESC [ n ~, the VT220 editing keypad and function keys.
int KeyFromTilde(int n) {
  switch (n) {
    case 1:
    case 7:
      return Extended(kScanHome);
    case 2:
      return Extended(kScanInsert);
    case 3:
      return Extended(kScanDelete);
    case 4:
    case 8:
      return Extended(kScanEnd);
    case 5:
      return Extended(kScanPgUp);
    case 6:
      return Extended(kScanPgDn);
    default:
      break;
  }
  if (n >= 11 && n <= 15) return FunctionKey(n - 10);
  if (n >= 17 && n <= 21) return FunctionKey(n - 11);
  return kNoKey;
}

// The first number of a parameter string such as "15" or "1;5", or -1.
int FirstParameter(std::string_view params) {
  int n = -1;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = (n < 0 ? 0 : n) * 10 + (c - '0');
    if (n > 999) return -1;
  }
  return n;
}

enum class Sequence { kIncomplete, kDone, kBroken };

// Looks at the pending sequence (ESC already there) and says whether it is a whole key yet.
Sequence ParseSequence(const std::string& seq, int& key) {
  key = kNoKey;
  if (seq.size() < 2) return Sequence::kIncomplete;
  char intro = seq[1];
  if (intro == 'O') {  // SS3: one letter follows
    if (seq.size() < 3) return Sequence::kIncomplete;
    key = KeyFromFinal(seq[2]);
    return Sequence::kDone;
  }
  if (intro != '[') return Sequence::kBroken;
  if (seq.size() < 3) return Sequence::kIncomplete;
  if (seq[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (seq.size() < 4) return Sequence::kIncomplete;
    if (seq[3] >= 'A' && seq[3] <= 'E') key = FunctionKey(seq[3] - 'A' + 1);
    return Sequence::kDone;
  }
  char last = seq.back();
  if (last >= 0x20 && last <= 0x3F) return Sequence::kIncomplete;  // parameters, intermediates
  if (last < 0x40 || last > 0x7E) return Sequence::kBroken;
  std::string_view params(seq.data() + 2, seq.size() - 3);
  key = last == '~' ? KeyFromTilde(FirstParameter(params)) : KeyFromFinal(last);
  return Sequence::kDone;
}

void PlainByte(AnsiKeyDecoder& decoder, char byte, std::vector<int>& keys) {
  bool afterCr = decoder.afterCr;
  decoder.afterCr = byte == kCr;
  switch (byte) {
    case kCr:
      keys.push_back(kKeyEnter);
      return;
    case kLf:
      if (!afterCr) keys.push_back(kKeyEnter);
      return;
    case kNul:  // telnet's CR NUL, or Ctrl-@, which PC programs never see as a byte
      return;
    case kDel:
    case char(kKeyBackspace):
      keys.push_back(kKeyBackspace);
      return;
    default:
      keys.push_back(int(uint8_t(byte)));
  }
}

// One byte of the terminal's data (telnet commands already taken out).
void DataByte(AnsiKeyDecoder& decoder, char byte, std::vector<int>& keys) {
  if (decoder.skipping) {
    if (byte >= 0x20 && byte <= 0x3F) return;
    decoder.skipping = false;
    if (byte >= 0x40 && byte <= 0x7E) return;
  }
  if (decoder.pending.empty()) {
    if (byte == kEsc) {
      decoder.pending = byte;
      decoder.afterCr = false;
    } else {
      PlainByte(decoder, byte, keys);
    }
    return;
  }
  decoder.pending += byte;
  int key = kNoKey;
  switch (ParseSequence(decoder.pending, key)) {
    case Sequence::kIncomplete:
      if (decoder.pending.size() > kMaxSequence) {
        decoder.pending.clear();
        decoder.skipping = true;
      }
      break;
    case Sequence::kDone:
      if (key != kNoKey) keys.push_back(key);
      decoder.pending.clear();
      break;
    case Sequence::kBroken:
      // ESC followed by an ordinary key (Alt held, or ESC typed fast before it): both
      // count. A sequence broken off later is dropped, and the byte that broke it counts.
      if (decoder.pending.size() == 2) keys.push_back(kKeyEsc);
      decoder.pending.clear();
      DataByte(decoder, byte, keys);
      break;
  }
}

}  // namespace

void DecodeAnsiKeys(AnsiKeyDecoder& decoder, std::string_view bytes, std::vector<int>& keys) {
  for (char byte : bytes)
    if (TelnetData(decoder.telnet, uint8_t(byte))) DataByte(decoder, byte, keys);
}

void FlushAnsiKeys(AnsiKeyDecoder& decoder, std::vector<int>& keys) {
  if (decoder.pending.size() == 1) keys.push_back(kKeyEsc);
  decoder.pending.clear();
  decoder.skipping = false;
}

}  // namespace qz
