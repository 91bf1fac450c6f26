#include "tool/text_stream.h"

#include <cstdint>
#include <cstring>

namespace qz {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

TextStream::TextStream(std::FILE* file) : file_(file), buffer_(kBufferSize) {}

bool TextStream::Fill() {
  if (pos_ < length_) return true;
  if (failed_) return false;
  pos_ = 0;
  if (table_) return FillDecoded();
  length_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (length_ < buffer_.size() && std::ferror(file_)) failed_ = true;
  if (!started_) {
    started_ = true;
    if (length_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  }
  return pos_ < length_;
}

// A byte becomes at most 3 of UTF-8, so a third of the buffer is read at a time.
bool TextStream::FillDecoded() {
  raw_.resize(buffer_.size() / 3);
  size_t read = std::fread(raw_.data(), 1, raw_.size(), file_);
  if (read < raw_.size() && std::ferror(file_)) failed_ = true;
  length_ = 0;
  for (size_t i = 0; i < read; ++i) {
    const auto byte = uint8_t(raw_[i]);
    if (byte < 0x80) {
      buffer_[length_++] = char(byte);
      continue;
    }
    const std::string& utf8 = (*table_)[byte - 0x80];
    std::memcpy(buffer_.data() + length_, utf8.data(), utf8.size());
    length_ += utf8.size();
  }
  return pos_ < length_;
}

// Keeps the line numbers: CR, LF and CR LF each end one line.
void TextStream::Count(char c) {
  line_ = nextLine_;
  if (c == '\n' && afterCr_) line_ = nextLine_ - 1;  // the LF of a CR LF
  if (c == '\r' || (c == '\n' && !afterCr_)) ++nextLine_;
  afterCr_ = c == '\r';
}

bool TextStream::Next(std::string_view& piece) {
  if (!Fill()) return false;
  const char* start = buffer_.data() + pos_;
  size_t most = std::min(kPieceSize, length_ - pos_);
  size_t size = 0;
  while (size < most && !IsLineEnd(start[size])) ++size;
  if (size > 0) afterCr_ = false;  // text between a CR and an LF makes them two line ends
  int line = afterCr_ && start[0] == '\n' ? nextLine_ - 1 : nextLine_;
  if (size < most) {
    bool cr = start[size] == '\r';
    Count(start[size]);
    ++size;
    // The LF of a CR LF that lies in this buffer goes with it; one across the buffer's end
    // comes as a piece of its own, on the same line.
    if (cr && size < length_ - pos_ && start[size] == '\n') {
      Count('\n');
      ++size;
    }
  }
  line_ = line;
  pos_ += size;
  piece = std::string_view(start, size);
  return true;
}

int TextStream::Get() {
  if (!Fill()) return -1;
  char c = buffer_[pos_++];
  Count(c);
  return static_cast<unsigned char>(c);
}

int TextStream::PeekSignificant() {
  if (!Fill()) return -1;
  for (size_t i = pos_; i < length_; ++i)
    if (!std::strchr(" \t\r\n", buffer_[i])) return static_cast<unsigned char>(buffer_[i]);
  return -1;
}

}  // namespace qz
