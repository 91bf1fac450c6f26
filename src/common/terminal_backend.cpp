/*
 * Draws the PC text screen through curses and turns terminal input into the program's key codes. A
 * key request draws the model and then reads in short waits; between them it checks the signal
 * that a handler noted and throws ProgramStop from ordinary code, so that cleanup can run. Open
 * sets up curses and fills the data the crash handler needs, and Restore ends both once. The
 * signal note and the crash data are global because handlers take no context.
 */
#include "common/terminal_backend.h"

#include <curses.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>

#include "common/cp437.h"

namespace qz {

namespace {

// 0 means none; a later signal overwrites an earlier one. The handler does no more than store it,
// and CheckSignals acts on it.
volatile sig_atomic_t gPendingSignal = 0;

// What the crash handler needs, prepared while it is still safe to allocate.
struct CrashRestore {
  // Set at the end of Open and cleared by Restore, so that a crash outside that span leaves the
  // terminal alone.
  bool active = false;
  int fd = -1;
  termios saved{};
  char sequence[256] = {};
  size_t length = 0;
};
CrashRestore gCrash;

void OnTerminationSignal(int sig) {
  gPendingSignal = sig;
}

// Curses must not be called from a signal handler, so this writes bytes prepared by Open and puts
// the saved modes back. With the default action restored, the raised signal ends the process as
// the original crash would have, and the parent sees the true cause.
void OnCrashSignal(int sig) {
  if (gCrash.active) {
    ssize_t ignored = ::write(gCrash.fd, gCrash.sequence, gCrash.length);
    (void)ignored;
    ::tcsetattr(gCrash.fd, TCSANOW, &gCrash.saved);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void AppendCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  // tigetstr gives null for a capability the terminal lacks and -1 for a name that is no string
  // capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  size_t n = std::strlen(value);
  // A capability that does not fit is left out whole, since half an escape sequence would garble
  // the terminal.
  if (gCrash.length + n >= sizeof gCrash.sequence) return;
  std::memcpy(gCrash.sequence + gCrash.length, value, n);
  gCrash.length += n;
}

// PC colour numbers (blue = 1, red = 4) to the terminal's (red = 1, blue = 4).
constexpr short kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

int ScanFromCursesKey(wint_t key) {
  switch (key) {
    case KEY_HOME:
      return kScanHome;
    case KEY_UP:
      return kScanUp;
    case KEY_PPAGE:
      return kScanPgUp;
    case KEY_LEFT:
      return kScanLeft;
    case KEY_RIGHT:
      return kScanRight;
    case KEY_END:
      return kScanEnd;
    case KEY_DOWN:
      return kScanDown;
    case KEY_NPAGE:
      return kScanPgDn;
    case KEY_IC:
      return kScanInsert;
    case KEY_DC:
      return kScanDelete;
    default:
      break;
  }
  // The function keys are consecutive in curses, so KEY_F(3) gives kScanF1 + 2. Keys above F10
  // fall through to -1 and are ignored.
  if (key >= KEY_F(1) && key <= KEY_F(10)) return kScanF1 + int(key - KEY_F(1));
  return -1;
}

// Input that fails this many times in a row, without waiting, means the terminal is gone.
constexpr int kMaxFailedReads = 20;
constexpr int kPollMilliseconds = 200;
// The code a shell reports for a process ended by SIGHUP: 128 + 1 = 129.
constexpr int kHangupExit = 128 + SIGHUP;

}  // namespace

struct TerminalBackend::Impl {
  SCREEN* screen = nullptr;
  FILE* in = nullptr;
  FILE* out = nullptr;
  bool restored = false;
  bool colors16 = false;
  bool colors8 = false;
  // The model drawn last, kept so that a resize during a read can redraw it.
  ScreenModel last;
  // Reads in a row that failed without waiting; a key or a read that waited its time sets it back
  // to 0.
  int failedReads = 0;

  void SetupColors() {
    if (!has_colors() || start_color() == ERR) return;
    // Pair 0 is the terminal's default, so numbering starts at 1. Sixteen foregrounds on eight
    // backgrounds end at pair 1 + 15 + 112 = 128, hence more than 128 pairs are needed; eight
    // foregrounds end at 64.
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
      colors16 = true;
      // Bright colours are the terminal's 8 to 15: PC colour 12 becomes kPcToAnsi[4] + 8 = 9, and
      // on background 1 it is pair 1 + 12 + 16 = 29.
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          init_pair(short(1 + fg + 16 * bg), short(kPcToAnsi[fg & 7] + ((fg & 8) ? 8 : 0)),
                    kPcToAnsi[bg]);
    } else if (COLOR_PAIRS > 64) {
      colors8 = true;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg)
          init_pair(short(1 + fg + 8 * bg), kPcToAnsi[fg], kPcToAnsi[bg]);
    }
  }

  // Bits 0-3 are the foreground, 4-6 the background and 7 blinking. Attribute 0x1F is pair 1 + 15
  // + 16 = 32 with 16 colours, or pair 1 + 7 + 8 = 16 in bold with 8. Without colours, a
  // background other than black shows as reverse video. The pair formulas must match SetupColors.
  void CellStyle(uint8_t attr, attr_t& attrs, short& pair) const {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
    pair = 0;
    if (colors16) {
      pair = short(1 + fg + 16 * bg);
    } else if (colors8) {
      pair = short(1 + (fg & 7) + 8 * bg);
      if (fg & 8) attrs |= A_BOLD;
    } else {
      if (fg & 8) attrs |= A_BOLD;
      if (bg != 0) attrs |= A_REVERSE;
    }
  }

  bool TooSmall() const { return LINES < kScreenRows || COLS < kScreenCols; }

  void Draw(const ScreenModel& model) {
    // Kept even when the terminal is too small, so that enlarging it brings back the current
    // screen.
    last = model;
    if (TooSmall()) {
      erase();
      attrset(A_NORMAL);
      mvaddstr(0, 0, "The terminal is too small: QZM needs 80 columns and 25 rows.");
      mvaddstr(1, 0, "Please enlarge the window; the screen comes back at once.");
      refresh();
      return;
    }
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) {
        const Cell& cell = model.At(col, row);
        wchar_t glyph[2] = {wchar_t(Cp437ToUnicode(cell.ch)), 0};
        attr_t attrs = A_NORMAL;
        short pair = 0;
        CellStyle(cell.attr, attrs, pair);
        cchar_t cc;
        setcchar(&cc, glyph, attrs, pair, nullptr);
        // The bottom-right cell reports an error because the cursor cannot move past it,
        // but the cell is drawn.
        mvadd_wch(row - 1, col - 1, &cc);
      }
    }
    // Comes after the cells because writing each one moves the cursor. The model counts from 1,
    // curses from 0.
    move(model.row - 1, model.col - 1);
    refresh();
  }

  void CheckSignals() {
    if (gPendingSignal != 0) throw ProgramStop{128 + int(gPendingSignal), ""};
  }

  bool InputHungUp() {
    pollfd pfd{fileno(in), POLLIN, 0};
    // Asks without waiting. A poll that a signal interrupted is no hang-up.
    if (::poll(&pfd, 1, 0) < 0) return errno != EINTR;
    return (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  // One key from the terminal, or -1 when nothing usable arrived.
  int ReadOne() {
    wint_t ch = 0;
    auto started = std::chrono::steady_clock::now();
    int rc = wget_wch(stdscr, &ch);
    if (rc == ERR) {
      // Looked at first, so that a read broken off by a signal ends the run with that signal's
      // code and not as a hang-up.
      CheckSignals();
      auto waited = std::chrono::steady_clock::now() - started;
      // A read that merely timed out took about 200 ms; one that failed in under 100 ms did not
      // wait for input at all. The 21st such failure in a row ends the run, so a vanished terminal
      // cannot keep the loop spinning.
      bool immediate = waited < std::chrono::milliseconds(kPollMilliseconds / 2);
      failedReads = immediate ? failedReads + 1 : 0;
      if (InputHungUp() || failedReads > kMaxFailedReads) throw ProgramStop{kHangupExit, ""};
      return -1;
    }
    failedReads = 0;
    if (rc == KEY_CODE_YES) {
      // Curses reports a new window size as a key; the screen is redrawn and the caller sees no
      // key.
      if (ch == KEY_RESIZE) {
        Draw(last);
        return -1;
      }
      if (ch == KEY_BACKSPACE) return kKeyBackspace;
      if (ch == KEY_ENTER) return kKeyEnter;
      int scan = ScanFromCursesKey(ch);
      return scan < 0 ? -1 : ExtendedKey(uint8_t(scan));
    }
    if (ch == '\r' || ch == '\n') return kKeyEnter;
    // Terminals differ in which of these two codes the backspace key sends.
    if (ch == 127 || ch == 8) return kKeyBackspace;
    if (ch < 128) return int(ch);
    // A character without a CP437 byte gives -1 and is dropped like any unusable key.
    return UnicodeToCp437(char32_t(ch));
  }
};

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string& error, FILE* in, FILE* out) {
  if (!isatty(fileno(in))) {
    error = "standard input is not a terminal; run this program in a terminal window";
    return nullptr;
  }
  // Must come before newterm, because curses takes the character encoding from the locale.
  std::setlocale(LC_ALL, "");
  auto backend = std::unique_ptr<TerminalBackend>(new TerminalBackend());
  backend->impl_ = std::make_unique<Impl>();
  Impl& impl = *backend->impl_;
  impl.in = in;
  impl.out = out;
  gCrash.fd = fileno(out);
  // Read before newterm, which changes the terminal modes; these are the modes a crash puts back.
  tcgetattr(fileno(in), &gCrash.saved);
  impl.screen = newterm(nullptr, out, in);
  if (impl.screen == nullptr) {
    error = "cannot use this terminal (check the TERM setting)";
    return nullptr;
  }
  set_term(impl.screen);
  // Milliseconds to wait after an ESC byte for the rest of a key sequence; a longer wait would
  // delay the Escape key itself.
  set_escdelay(50);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // Makes a read return without a key after this time, so that NextKey regularly checks for
  // signals and a hang-up.
  wtimeout(stdscr, kPollMilliseconds);
  impl.SetupColors();
  gCrash.length = 0;
  // Attributes off, cursor visible, alternate screen left. The lookups need the terminal
  // description that newterm loaded.
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmcup");
  // Set last, when all that the crash handler reads is in place.
  gCrash.active = true;
  return backend;
}

TerminalBackend::~TerminalBackend() {
  Restore();
}

// May be called more than once: the destructor calls it too, and `restored` makes later calls do
// nothing.
void TerminalBackend::Restore() {
  if (!impl_ || impl_->restored) return;
  impl_->restored = true;
  gCrash.active = false;
  endwin();
  delscreen(impl_->screen);
  fflush(impl_->out);
}

void TerminalBackend::Render(const ScreenModel& screen) {
  impl_->Draw(screen);
}

int TerminalBackend::NextKey(const ScreenModel& screen) {
  impl_->Draw(screen);
  for (;;) {
    impl_->CheckSignals();
    int key = impl_->ReadOne();
    if (key < 0) continue;
    // Keys typed while the notice is showing are thrown away.
    if (impl_->TooSmall()) continue;  // nothing is visible to act on
    return key;
  }
}

void TerminalBackend::Delay(const ScreenModel& screen, int milliseconds) {
  impl_->Draw(screen);
  constexpr int kSlice = 50;
  // Slept in slices so that a stop signal is acted on soon: 120 ms is slept as 50, 50 and 20.
  for (int waited = 0; waited < milliseconds; waited += kSlice) {
    impl_->CheckSignals();
    napms(std::min(kSlice, milliseconds - waited));
  }
}

int TerminalBackend::PendingSignal() {
  return gPendingSignal;
}

void InstallTerminalSignalHandlers() {
  struct sigaction quit {};
  quit.sa_handler = OnTerminationSignal;
  sigemptyset(&quit.sa_mask);
  quit.sa_flags = 0;  // no SA_RESTART: a blocking read returns so the flag is seen
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &quit, nullptr);
  struct sigaction crash {};
  crash.sa_handler = OnCrashSignal;
  sigemptyset(&crash.sa_mask);
  // The default action is back as soon as the handler starts, so a repeated crash inside it cannot
  // call it again.
  crash.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &crash, nullptr);
}

// Call this after Restore: the default action ends the process without running destructors. It
// returns when no signal was noted.
void ReraisePendingSignal() {
  int sig = gPendingSignal;
  if (sig == 0) return;
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace qz
