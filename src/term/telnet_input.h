// Telnet commands in a terminal's input. Some BBS programs hand a door the caller's raw
// telnet socket, so the client's option negotiation (IAC, byte 255, and what follows it)
// arrives among the keys; none of it is typing, but the window size the client reports
// (NAWS) is the caller's screen size. Pure: one byte in, whether it is data out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// The window size a telnet client reported, and how many reports there have been, so that
// a reader can tell a new one from the last it saw.
struct TelnetWindowSize {
  int cols = 0;
  int rows = 0;
  unsigned reports = 0;
};

struct TelnetFilter {
  enum class State : uint8_t {
    kData,
    kCommand,         // after IAC
    kOption,          // after IAC WILL, WONT, DO or DONT: the option byte
    kSubnegotiation,  // after IAC SB, up to IAC SE
    kSubnegotiationIac,
  };
  State state = State::kData;
  size_t subnegotiated = 0;  // bytes inside the current subnegotiation
  // The current subnegotiation's option and the first of its data bytes (IAC IAC as one).
  std::array<uint8_t, 5> subnegotiation{};
  size_t subnegotiationData = 0;
  TelnetWindowSize windowSize;
};

// Whether `byte` is data for the program. Dropped: IAC WILL/WONT/DO/DONT and the option,
// IAC SB ... IAC SE, and IAC with any other command; IAC IAC is one data byte 255. The
// state carries over between calls, so a command split across reads is dropped whole. A
// whole NAWS subnegotiation (IAC SB 31 W W H H IAC SE) with neither size 0 ("not known")
// is taken into `windowSize`.
bool TelnetData(TelnetFilter& filter, uint8_t byte);

// `bytes` as data on a telnet connection: byte 255 doubled, so that it is not taken for IAC.
std::string TelnetEscaped(std::string_view bytes);

}  // namespace qz
