// Telnet commands in a terminal's input. Some BBS programs hand a door the caller's raw
// telnet socket, so the client's option negotiation (IAC, byte 255, and what follows it)
// arrives among the keys; none of it is typing. Pure: one byte in, whether it is data out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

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
};

// Whether `byte` is data for the program. Dropped: IAC WILL/WONT/DO/DONT and the option,
// IAC SB ... IAC SE, and IAC with any other command; IAC IAC is one data byte 255. The
// state carries over between calls, so a command split across reads is dropped whole.
bool TelnetData(TelnetFilter& filter, uint8_t byte);

}  // namespace qz
