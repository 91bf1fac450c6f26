#include "term/telnet_input.h"

namespace qz {

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kSubnegotiationEnd = 240;    // SE
constexpr uint8_t kSubnegotiationStart = 250;  // SB
constexpr uint8_t kWill = 251;
constexpr uint8_t kDont = 254;
constexpr uint8_t kOptionWindowSize = 31;  // NAWS
// Longer than any subnegotiation a client sends a door (window size, terminal type,
// environment): an IAC SB whose IAC SE never comes must not swallow the keys for good.
constexpr size_t kMostSubnegotiated = 1024;

using State = TelnetFilter::State;

// The byte after an IAC, outside a subnegotiation or where one is broken off by a command.
bool AfterIac(TelnetFilter& f, uint8_t byte) {
  if (byte == kIac) {
    f.state = State::kData;
    return true;
  }
  if (byte >= kWill && byte <= kDont) {
    f.state = State::kOption;
  } else if (byte == kSubnegotiationStart) {
    f.state = State::kSubnegotiation;
    f.subnegotiated = 0;
    f.subnegotiationData = 0;
  } else {
    f.state = State::kData;
  }
  return false;
}

void KeepSubnegotiationByte(TelnetFilter& f, uint8_t byte) {
  if (f.subnegotiationData < f.subnegotiation.size()) f.subnegotiation[f.subnegotiationData] = byte;
  ++f.subnegotiationData;
}

// IAC SE: a window size with both dimensions known is the caller's screen.
void EndSubnegotiation(TelnetFilter& f) {
  f.state = State::kData;
  const auto& s = f.subnegotiation;
  if (f.subnegotiationData != s.size() || s[0] != kOptionWindowSize) return;
  const int cols = s[1] << 8 | s[2];
  const int rows = s[3] << 8 | s[4];
  if (cols == 0 || rows == 0) return;
  f.windowSize.cols = cols;
  f.windowSize.rows = rows;
  ++f.windowSize.reports;
}

}  // namespace

bool TelnetData(TelnetFilter& f, uint8_t byte) {
  switch (f.state) {
    case State::kData:
      if (byte != kIac) return true;
      f.state = State::kCommand;
      return false;
    case State::kCommand:
      return AfterIac(f, byte);
    case State::kOption:
      f.state = State::kData;
      return false;
    case State::kSubnegotiation:
      if (++f.subnegotiated > kMostSubnegotiated) {
        f.state = State::kData;
      } else if (byte == kIac) {
        f.state = State::kSubnegotiationIac;
      } else {
        KeepSubnegotiationByte(f, byte);
      }
      return false;
    case State::kSubnegotiationIac:
      if (byte == kIac) {  // a 255 inside the subnegotiation's own data
        f.state = State::kSubnegotiation;
        KeepSubnegotiationByte(f, byte);
      } else if (byte == kSubnegotiationEnd) {
        EndSubnegotiation(f);
      } else {
        AfterIac(f, byte);  // a command cuts the subnegotiation short
      }
      return false;
  }
  return true;
}

std::string TelnetEscaped(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    out += byte;
    if (uint8_t(byte) == kIac) out += byte;
  }
  return out;
}

}  // namespace qz
