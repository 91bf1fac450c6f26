/*
 * Translates between code page 437 bytes and Unicode characters, with UTF-8 as the form that text
 * takes outside. Two glyph tables, with ASCII between them, give the character of a byte, and a
 * map filled through that same function gives the way back, so the two directions agree. Showing
 * bytes cannot fail, while bringing text in is strict: each character is decoded, looked up and
 * either stored or reported by its position. The tables are constant and the map is built once, so
 * no call has to come before another.
 */
#include "platform/cp437.h"

#include <array>
#include <cstdio>
#include <unordered_map>

namespace qz {

namespace {

// Bytes 0-31 and 127-255 as the PC's character generator draws them; 32-126 are ASCII.
constexpr char32_t kLowGlyphs[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by the byte less 127: byte 128 is entry 1, and byte 255 is entry 128, the last of the
// 129.
constexpr char32_t kHighGlyphs[129] = {
    U'\u2302',  // 127
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

// The map is built on the first call and kept; C++ makes that first initialization happen once
// even when threads race for it. Bytes below 32 are not entered, so a glyph such as U+263A is not
// found here, and Utf8ToCp437Exact searches for those itself.
const std::unordered_map<char32_t, uint8_t>& ReverseTable() {
  static const auto table = [] {
    std::unordered_map<char32_t, uint8_t> map;
    // Printable bytes first so that, say, U+0020 maps to 32 and not to byte 0's blank.
    for (int b = 255; b >= 32; --b) map[Cp437ToUnicode(uint8_t(b))] = uint8_t(b);
    return map;
  }();
  return table;
}

}  // namespace

// The lead byte tells the length and the later bytes carry six bits each: U+2592 takes the
// three-byte branch and becomes E2 96 92. Surrogates and values past the Unicode range are not
// filtered here.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

char32_t Cp437ToUnicode(uint8_t ch) {
  if (ch < 32) return kLowGlyphs[ch];
  if (ch < 127) return char32_t(ch);
  return kHighGlyphs[ch - 127];
}

int UnicodeToCp437(char32_t cp) {
  // The bound leaves out 127: that byte shows as U+2302, so U+007F has no entry and gives -1.
  if (cp >= 32 && cp < 127) return int(cp);
  auto it = ReverseTable().find(cp);
  return it == ReverseTable().end() ? -1 : it->second;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) AppendUtf8(out, Cp437ToUnicode(uint8_t(ch)));
  return out;
}

namespace {

// One character starting at `i`: its code point and length, or false for a malformed,
// overlong or surrogate sequence.
bool DecodeUtf8(std::string_view utf8, size_t i, char32_t& cp, size_t& length) {
  uint8_t lead = uint8_t(utf8[i]);
  if (lead < 0x80) {
    cp = lead;
    length = 1;
    return true;
  }
  // Leads C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so both
  // end in the refusal below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    cp = lead & 0x1F;
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    cp = lead & 0x0F;
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    cp = lead & 0x07;
    length = 4;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text is malformed; this test also keeps the loop below
  // within the view.
  if (i + length > utf8.size()) return false;
  for (size_t k = 1; k < length; ++k) {
    uint8_t next = uint8_t(utf8[i + k]);
    if ((next & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (next & 0x3F);
  }
  // The smallest value that needs each length, indexed by length. E0 80 AF decodes to 0x2F, which
  // is below the 0x800 of three bytes, and is refused as overlong.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp >= kShortest[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

std::string CodePointName(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", unsigned(cp));
  return text;
}

}  // namespace

// `position` counts characters while `i` counts bytes: after a two-byte first character, a bad
// second one is at byte 2 but is reported as 2, not 3. On failure `out` keeps what was converted
// before it.
size_t Utf8ToCp437Exact(std::string_view utf8, std::string& out, std::string& problem) {
  out.clear();
  problem.clear();
  size_t position = 1;
  for (size_t i = 0; i < utf8.size(); ++position) {
    char32_t cp = 0;
    size_t length = 0;
    if (!DecodeUtf8(utf8, i, cp, length)) {
      problem = "not valid UTF-8";
      return position;
    }
    // Control characters have glyphs on the PC screen, but in a text file they are line
    // breaks, tabs and the like: never what a question means.
    int b = cp < 32 || cp == 127 ? -1 : UnicodeToCp437(cp);
    // The glyphs of bytes 1-31 come back as those bytes, so that exported text returns
    // whole (byte 0 shows as a blank and comes back as one).
    for (int low = 1; b < 0 && low < 32 && cp >= 128; ++low)
      if (Cp437ToUnicode(uint8_t(low)) == cp) b = low;
    if (b < 0) {
      // Characters 127 to 159 are controls too, so they are named by number only and not quoted in
      // the message.
      bool control = cp < 32 || (cp >= 127 && cp < 160);
      problem = (control ? "control character " : "character ") + CodePointName(cp) +
                (control ? "" : " \"" + std::string(utf8.substr(i, length)) + "\"") +
                " has no code page 437 form";
      return position;
    }
    out += char(b);
    i += length;
  }
  return 0;
}

}  // namespace qz
