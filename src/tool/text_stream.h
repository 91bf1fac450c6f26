// A file read as a stream of pieces with line numbers, for imports: memory stays bounded by
// the buffer whatever the file holds, and a line ends at CR, LF or CR LF alike, so that a
// file written on any system gets the same line numbers in messages.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

class TextStream {
 public:
  // The longest piece that Next gives: a line longer than this comes in several pieces.
  static constexpr size_t kPieceSize = 4096;

  // Reads `file` (not owned) from its current position; a UTF-8 byte order mark at the
  // start is skipped, as spreadsheets like to add one.
  explicit TextStream(std::FILE* file);
  // Reads the file as a single-byte encoding: each byte 0x80-0xFF given as `table`'s UTF-8
  // (not owned), so that the readers see UTF-8 whatever the file is.
  void Decode(const std::array<std::string, 128>* table) { table_ = table; }

  // The next piece: the bytes up to and including the next line end (CR LF whole), or at
  // most kPieceSize bytes. False at the end of the file or after a read error.
  bool Next(std::string_view& piece);
  // The next byte, or -1 at the end of the file or after a read error.
  int Get();
  // The first byte that is not white space, without taking it; -1 when there is none in the
  // first buffer.
  int PeekSignificant();

  // The line of the piece or byte last taken (from 1).
  int Line() const { return line_; }
  // The line of the next byte.
  int NextLine() const { return nextLine_; }
  bool Failed() const { return failed_; }

 private:
  bool Fill();
  bool FillDecoded();
  void Count(char c);

  std::FILE* file_;
  std::vector<char> buffer_;
  const std::array<std::string, 128>* table_ = nullptr;
  std::vector<char> raw_;  // the file's bytes before they are decoded
  size_t pos_ = 0;
  size_t length_ = 0;
  int line_ = 1;
  int nextLine_ = 1;
  bool afterCr_ = false;  // the last byte taken was a CR: an LF next belongs to its line end
  bool started_ = false;
  bool failed_ = false;
};

}  // namespace qz
