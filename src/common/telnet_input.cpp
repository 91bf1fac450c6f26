#include "common/telnet_input.h"

namespace qz {

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kSubnegotiationEnd = 240;    // SE
constexpr uint8_t kSubnegotiationStart = 250;  // SB
constexpr uint8_t kWill = 251;
constexpr uint8_t kDont = 254;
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
  } else {
    f.state = State::kData;
  }
  return false;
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
      }
      return false;
    case State::kSubnegotiationIac:
      if (byte == kIac) {  // a 255 inside the subnegotiation's own data
        f.state = State::kSubnegotiation;
      } else if (byte == kSubnegotiationEnd) {
        f.state = State::kData;
      } else {
        AfterIac(f, byte);  // a command cuts the subnegotiation short
      }
      return false;
  }
  return true;
}

}  // namespace qz
