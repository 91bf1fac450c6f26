// What a program asks of its own process beyond its files: threads that leave every signal
// to the thread that handles them, and the size of the terminal it writes to.
#pragma once

#include <cstdio>
#include <functional>
#include <thread>

namespace qz {

// Starts `body` on a new thread that takes no signals, so that they reach the thread that
// started it (the key loop, whose blocking read a signal must interrupt). The caller's own
// signal mask is as it was when this returns.
std::thread StartThreadWithoutSignals(std::function<void()> body);

// True when `stream` writes to a terminal.
bool IsTerminal(std::FILE* stream);
// The columns of the terminal that `stream` writes to; 0 when it is none or does not say.
int TerminalColumns(std::FILE* stream);

}  // namespace qz
