#include "term/terminal_backend.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/exit_codes.h"
#include "platform/process.h"
#include "term/ansi_keys.h"
#include "term/ansi_renderer.h"
#include "term/screen_view.h"
#include "term/telnet_input.h"
#include "term/utf8_keys.h"

namespace qz {

namespace {

// A crash handler can reach nothing but globals: what it needs to give the terminal back is
// kept here, prepared while it is still safe to allocate. (Stop signals are noted by
// process.h.)
struct CrashRestore {
  volatile sig_atomic_t active = 0;
  int inFd = -1;
  int outFd = -1;
  termios saved{};
  // Whether `saved` is to be set again: not on a connection that is no terminal.
  volatile sig_atomic_t restoreModes = 0;
  char sequence[512] = {};
  size_t length = 0;
};
CrashRestore gCrash;

// Only async-signal-safe calls: the heap, stdio and curses may be what just broke.
void OnCrashSignal(int sig) {
  if (gCrash.active) {
    gCrash.active = 0;
    ssize_t ignored = ::write(gCrash.outFd, gCrash.sequence, gCrash.length);
    (void)ignored;
    if (gCrash.restoreModes) ::tcsetattr(gCrash.inFd, TCSANOW, &gCrash.saved);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // blocked until the handler returns, then the default action runs
}

void AppendToCrashSequence(const char* bytes) {
  size_t n = std::strlen(bytes);
  if (gCrash.length + n >= sizeof gCrash.sequence) return;
  std::memcpy(gCrash.sequence + gCrash.length, bytes, n);
  gCrash.length += n;
}

void AppendCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  AppendToCrashSequence(value);
}

// The same steps as endwin, in the terminal's own words: attributes off, keypad mode off,
// cursor visible, main screen back, and a fresh line for the shell's prompt.
void PrepareCursesCrashRestore() {
  for (const char* name : {"sgr0", "rmkx", "cnorm", "rmcup"}) AppendCapability(name);
  AppendToCrashSequence("\r\n");
}

// PC colour numbers (blue = 1, red = 4) to the terminal's (red = 1, blue = 4).
constexpr short kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

int ScanFromCursesKey(wint_t key) {
  switch (key) {
    case KEY_HOME:
    case KEY_FIND:  // what some terminals call the key above Delete
    case KEY_A1:
      return kScanHome;
    case KEY_UP:
      return kScanUp;
    case KEY_PPAGE:
    case KEY_A3:
      return kScanPgUp;
    case KEY_LEFT:
      return kScanLeft;
    case KEY_RIGHT:
      return kScanRight;
    case KEY_END:
    case KEY_SELECT:
    case KEY_C1:
      return kScanEnd;
    case KEY_DOWN:
      return kScanDown;
    case KEY_NPAGE:
    case KEY_C3:
      return kScanPgDn;
    case KEY_IC:
      return kScanInsert;
    case KEY_DC:
      return kScanDelete;
    default:
      break;
  }
  if (key >= KEY_F(1) && key <= KEY_F(10)) return kScanF1 + int(key - KEY_F(1));
  return -1;
}

// Sequences that terminal emulators send whatever their terminfo entry says (VT220 and
// xterm styles, cursor keys in both modes). Bound only where the entry left them free.
struct ExtraKey {
  const char* sequence;
  int key;
};
constexpr ExtraKey kExtraKeys[] = {
    {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},    {"\033[C", KEY_RIGHT},  {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},    {"\033OC", KEY_RIGHT},  {"\033OD", KEY_LEFT},
    {"\033[H", KEY_HOME},   {"\033[F", KEY_END},     {"\033OH", KEY_HOME},   {"\033OF", KEY_END},
    {"\033[1~", KEY_HOME},  {"\033[4~", KEY_END},    {"\033[7~", KEY_HOME},  {"\033[8~", KEY_END},
    {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},     {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
    {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},   {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
    {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},  {"\033[18~", KEY_F(7)}, {"\033[19~", KEY_F(8)},
    {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)},
};

void DefineExtraKeys() {
  for (const ExtraKey& extra : kExtraKeys)
    if (key_defined(extra.sequence) == 0) define_key(extra.sequence, extra.key);
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0);
}

// Input that fails this many times in a row, without waiting, means the terminal is gone.
constexpr int kMaxFailedReads = 20;
constexpr int kPollMilliseconds = 200;
constexpr int kEscDelayMilliseconds = 50;
constexpr int kHangupExit = kExitBySignal + SIGHUP;
constexpr int kNoKey = -1;
// A read that ended without input: a timeout, or a failure the caller tells apart by time.
constexpr int kReadEnded = -2;
// The end of the input of a connection that is no terminal: the caller has gone.
constexpr int kInputEnded = -3;
// Keys typed while the terminal is too small wait for it to fit, up to this many.
constexpr size_t kMostHeldKeys = 256;

// How long the writes that give the terminal back after a stop signal may wait for a terminal
// that takes no output; XOFF no longer holds them up by then (ReleaseTerminalOnStop).
constexpr std::chrono::milliseconds kGiveBackLimit{2000};

// What differs between the two ways of driving a terminal: how the screen model is drawn,
// how keys are read, and how the terminal is given back. Signals, hang-ups and the key
// loop are shared.
class Driver {
 public:
  virtual ~Driver() = default;
  // Shows `model`, or the too-small notice instead.
  virtual void Draw(const ScreenModel& model) = 0;
  virtual bool TooSmall() const = 0;
  // Waits at most the poll interval for input: a key, kNoKey, or kReadEnded. `last` is
  // drawn again after a resize.
  virtual int ReadOne(const ScreenModel& last) = 0;
  // Keys are not read during a pause, so a resize is noticed here instead.
  virtual void FollowResize(const ScreenModel& last) = 0;
  virtual void Restore() = 0;
  // After a stop signal: lets go of the terminal without writing to it; the caller then
  // writes the restoring sequence itself, in a way that cannot block for long.
  virtual void LetGoAfterStop() {}
  // A descriptor of the terminal that a stop signal points at /dev/null (process.h), or -1.
  virtual int DivertedOnStop() const { return -1; }
  // Whether the screen goes out as code page 437 bytes rather than UTF-8.
  virtual bool SpeaksCp437() const = 0;
};

// Through ncursesw, which knows the terminal from terminfo and speaks UTF-8 to it.
class CursesDriver : public Driver {
 public:
  // `cannotAddress` tells a known terminal that cannot place the cursor from an unknown one.
  static std::unique_ptr<CursesDriver> Open(FILE* in, FILE* out, bool& cannotAddress) {
    // Code page 437 glyphs reach the terminal as Unicode, so the terminal is taken to speak
    // UTF-8 when the environment names no character set that could show them.
    if (!LocaleIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
    // Curses writes through a descriptor of its own, which a stop signal can point elsewhere
    // without touching standard output.
    auto driver = std::unique_ptr<CursesDriver>(new CursesDriver());
    int fd = ::fcntl(fileno(out), F_DUPFD_CLOEXEC, 3);
    driver->cursesOut_ = fd < 0 ? nullptr : ::fdopen(fd, "w");
    if (driver->cursesOut_ == nullptr) {
      if (fd >= 0) ::close(fd);
      return nullptr;
    }
    SCREEN* screen = newterm(nullptr, driver->cursesOut_, in);
    if (screen == nullptr) return nullptr;
    // TERM=dumb and its kind would get the whole screen on one line.
    const char* cup = tigetstr(const_cast<char*>("cup"));
    cannotAddress = cup == nullptr || cup == reinterpret_cast<const char*>(-1);
    if (cannotAddress) {
      endwin();
      delscreen(screen);
      return nullptr;
    }
    driver->screen_ = screen;
    driver->out_ = out;
    set_term(screen);
    driver->Configure();
    PrepareCursesCrashRestore();
    return driver;
  }

  ~CursesDriver() override {
    if (cursesOut_ != nullptr) std::fclose(cursesOut_);
  }

  void Draw(const ScreenModel& model) override {
    TakeNewSize();
    if (TooSmall()) {
      DrawTooSmallNotice();
      return;
    }
    view_ = ViewOnTerminal(view_, model.row, LINES);
    // Every cell goes into curses' picture of the screen; refresh() then sends only the
    // cells that differ from what the terminal already shows.
    for (int line = 0; line < view_.rows; ++line) {
      const int row = view_.firstRow + line;
      for (int col = 1; col <= kScreenCols; ++col) {
        const Cell& cell = model.At(col, row);
        wchar_t glyph[2] = {wchar_t(Cp437ToUnicode(cell.ch)), 0};
        attr_t attrs = A_NORMAL;
        short pair = 0;
        CellStyle(cell.attr, attrs, pair);
        cchar_t cc;
        setcchar(&cc, glyph, attrs, pair, nullptr);
        // On a terminal of the screen's size the bottom-right cell reports an error because
        // the cursor cannot move past it, but the cell is drawn.
        mvadd_wch(line, col - 1, &cc);
      }
    }
    move(model.row - view_.firstRow, model.col - 1);
    refresh();
  }

  bool TooSmall() const override { return TerminalTooSmall(COLS, LINES); }

  // Bytes are decoded here rather than by wget_wch, which takes a byte that is not UTF-8 as
  // the start of a longer character and swallows what follows it, Enter included.
  int ReadOne(const ScreenModel& last) override {
    int ch = wgetch(stdscr);
    if (ch == ERR) return kReadEnded;
    if (ch == KEY_RESIZE) {
      clearok(curscr, TRUE);  // as in TakeNewSize
      Draw(last);
      return kNoKey;
    }
    if (ch >= KEY_MIN) {
      utf8_ = {};  // a function key breaks off any character begun
      return PcKeyFromFunctionKey(wint_t(ch));
    }
    std::vector<int> keys;
    const char byte = char(ch);
    DecodeUtf8Keys(utf8_, std::string_view(&byte, 1), keys);
    return keys.empty() ? kNoKey : keys.front();  // one byte completes one key at most
  }

  void FollowResize(const ScreenModel& last) override {
    if (TakeNewSize()) Draw(last);
  }

  void Restore() override {
    if (screen_ == nullptr) return;
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }

  // Curses' output goes to /dev/null whether or not the stop signal did it already, so that
  // endwin cannot block; its mode changes fail there harmlessly, and the caller restores
  // the modes saved at the start.
  void LetGoAfterStop() override {
    if (screen_ == nullptr) return;
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, fileno(cursesOut_));
      ::close(null);
    }
    Restore();
  }

  int DivertedOnStop() const override { return fileno(cursesOut_); }

  bool SpeaksCp437() const override { return false; }

 private:
  CursesDriver() = default;

  void Configure() {
    set_escdelay(kEscDelayMilliseconds);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    DefineExtraKeys();
    wtimeout(stdscr, kPollMilliseconds);
    SetupColors();
  }

  // Pair numbers count from 1 where the terminal has a pair to spare: pair 0 is the
  // terminal's default colours, so only black on black (text nobody can read anyway) goes
  // there on terminals with exactly 64 pairs (8 colours) or 128 (16 colours).
  void SetupColors() {
    if (!has_colors() || start_color() == ERR) return;
    int foregrounds = 0;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      colors16_ = true;
      foregrounds = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colors8_ = true;
      foregrounds = 8;
    } else {
      return;
    }
    pairOffset_ = COLOR_PAIRS > foregrounds * 8 ? 1 : 0;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < foregrounds; ++fg) {
        int pair = pairOffset_ + fg + foregrounds * bg;
        if (pair == 0) continue;
        init_pair(short(pair), short(kPcToAnsi[fg & 7] + ((fg & 8) ? 8 : 0)), kPcToAnsi[bg]);
      }
    }
  }

  void CellStyle(uint8_t attr, attr_t& attrs, short& pair) const {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
    pair = 0;
    if (colors16_) {
      pair = short(pairOffset_ + fg + 16 * bg);
    } else if (colors8_) {
      pair = short(pairOffset_ + (fg & 7) + 8 * bg);
      if (fg & 8) attrs |= A_BOLD;
    } else {
      if (fg & 8) attrs |= A_BOLD;
      if (bg != 0) attrs |= A_REVERSE;
    }
  }

  // Curses learns of a resize from SIGWINCH only when it next reads a key, after any key
  // typed just behind the resize, so the size is asked before every picture; a picture for
  // the old size would be garbled on the new one. After a change nothing the terminal shows
  // is taken for granted: a terminal that loses the row the cursor is on scrolls the rest up.
  bool TakeNewSize() {
    winsize size{};
    if (::ioctl(fileno(out_), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
      return false;
    if (size.ws_row == LINES && size.ws_col == COLS) return false;
    resizeterm(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
    return true;
  }

  void DrawTooSmallNotice() {
    erase();
    attrset(A_NORMAL);
    std::vector<std::string> lines = TooSmallNotice(COLS, LINES);
    for (size_t line = 0; line < lines.size() && int(line) < LINES; ++line)
      mvaddstr(int(line), 0, lines[line].c_str());
    refresh();
  }

  static int PcKeyFromFunctionKey(wint_t ch) {
    if (ch == KEY_BACKSPACE) return kKeyBackspace;
    if (ch == KEY_ENTER) return kKeyEnter;
    int scan = ScanFromCursesKey(ch);
    return scan < 0 ? kNoKey : ExtendedKey(uint8_t(scan));
  }

  SCREEN* screen_ = nullptr;
  FILE* out_ = nullptr;
  FILE* cursesOut_ = nullptr;
  ScreenView view_;
  Utf8KeyDecoder utf8_;
  bool colors16_ = false;
  bool colors8_ = false;
  int pairOffset_ = 0;
};

// The modes of a terminal that is the caller's connection: bytes reach the program as the
// caller sent them. The line discipline would act on bytes inside telnet commands (IAC DO
// SGA ends in 03, Ctrl-C; a window size of 28 rows holds 1C, Ctrl-\; one of 19 rows 13,
// XOFF) and turn the keys' CR into LF; output goes out as written, the renderer sending its
// own CR LF.
termios RawModes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                           IXOFF | IXANY | INPCK);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Code page 437 bytes and ANSI sequences written straight to the terminal, for the terminal
// programs of BBS callers; no terminfo entry is needed. Also drives a connection that is no
// terminal (a socket, pipes), whose size only the caller's telnet client can report.
class AnsiDriver : public Driver {
 public:
  // On the terminal `inFd`/`outFd`, whose modes at the start are `saved`.
  static std::unique_ptr<AnsiDriver> OpenTerminal(int inFd, int outFd, const termios& saved) {
    auto driver = std::unique_ptr<AnsiDriver>(new AnsiDriver(inFd, outFd));
    driver->terminal_ = true;
    driver->saved_ = saved;
    const termios raw = RawModes(saved);
    ::tcsetattr(inFd, TCSADRAIN, &raw);
    driver->ReadSize(driver->terminalRows_, driver->terminalCols_);
    driver->rows_ = driver->terminalRows_;
    driver->cols_ = driver->terminalCols_;
    driver->Start();
    return driver;
  }

  // On a connection that is no terminal: 80x25 until the caller reports a size. A write to
  // a connection the caller dropped fails rather than ending the program; the next read
  // then finds the end of the input.
  static std::unique_ptr<AnsiDriver> OpenStream(int inFd, int outFd) {
    ::signal(SIGPIPE, SIG_IGN);
    auto driver = std::unique_ptr<AnsiDriver>(new AnsiDriver(inFd, outFd));
    driver->Start();
    return driver;
  }

  void Draw(const ScreenModel& model) override {
    TakeNewSize();
    if (TooSmall()) {
      if (!showingNotice_) {
        picture_.known = false;
        Send(RenderAnsi(TooSmallNoticeScreen(), picture_, ScreenView{1, VisibleRows()}));
        showingNotice_ = true;
      }
      return;
    }
    if (showingNotice_) picture_.known = false;
    showingNotice_ = false;
    view_ = ViewOnTerminal(view_, model.row, rows_);
    Send(RenderAnsi(model, picture_, view_));
  }

  bool TooSmall() const override { return TerminalTooSmall(cols_, rows_); }

  int ReadOne(const ScreenModel& last) override {
    if (!keys_.empty()) {
      int key = keys_.front();
      keys_.pop_front();
      return key;
    }
    bool pending = AnsiKeysPending(decoder_);
    pollfd pfd{inFd_, POLLIN, 0};
    int rc = ::poll(&pfd, 1, pending ? kEscDelayMilliseconds : kPollMilliseconds);
    if (rc == 0) {
      FollowResize(last);
      if (!pending) return kReadEnded;
      std::vector<int> keys;
      FlushAnsiKeys(decoder_, keys);
      keys_.insert(keys_.end(), keys.begin(), keys.end());
      return kNoKey;
    }
    char buffer[256];
    ssize_t n = rc < 0 ? -1 : ::read(inFd_, buffer, sizeof buffer);
    if (!terminal_ && (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))) return kInputEnded;
    if (n <= 0) return kReadEnded;
    std::vector<int> keys;
    DecodeAnsiKeys(decoder_, std::string_view(buffer, size_t(n)), keys);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    FollowReportedSize(last);
    return kNoKey;
  }

  void FollowResize(const ScreenModel& last) override {
    if (TakeNewSize()) Draw(last);
  }

  void Restore() override {
    Send(AnsiRestoreSequence());
    if (terminal_) ::tcsetattr(inFd_, TCSADRAIN, &saved_);
  }

  bool SpeaksCp437() const override { return true; }

 private:
  AnsiDriver(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}

  void Start() {
    Send(AnsiStartSequence());
    AppendToCrashSequence(std::string(AnsiRestoreSequence()).c_str());
  }

  // A telnet connection that reports no size is taken to be the 80x25 screen BBS terminals
  // have.
  void ReadSize(int& rows, int& cols) const {
    winsize size{};
    bool reported = ::ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 && size.ws_col != 0;
    rows = reported ? size.ws_row : kScreenRows;
    cols = reported ? size.ws_col : kScreenCols;
  }

  // Asked before every picture, as keys typed just after a resize come before any timeout
  // that would notice it. The terminal's size counts when it changes: a size the caller
  // reported since stays until then.
  bool TakeNewSize() {
    if (!terminal_) return false;
    int rows = 0;
    int cols = 0;
    ReadSize(rows, cols);
    if (rows == terminalRows_ && cols == terminalCols_) return false;
    terminalRows_ = rows;
    terminalCols_ = cols;
    return SetSize(rows, cols);
  }

  // A window size that the caller's telnet client reported among the keys is a resize.
  void FollowReportedSize(const ScreenModel& last) {
    const TelnetWindowSize& reported = decoder_.telnet.windowSize;
    if (reported.reports == sizeReportsSeen_) return;
    sizeReportsSeen_ = reported.reports;
    if (SetSize(reported.rows, reported.cols)) Draw(last);
  }

  bool SetSize(int rows, int cols) {
    if (rows == rows_ && cols == cols_) return false;
    rows_ = rows;
    cols_ = cols;
    picture_.known = false;  // the terminal may have moved or dropped what it showed
    showingNotice_ = false;  // the notice names the size
    return true;
  }

  int VisibleRows() const { return std::clamp(rows_, 1, kScreenRows); }

  ScreenModel TooSmallNoticeScreen() const {
    ScreenModel notice;
    std::vector<std::string> lines = TooSmallNotice(cols_, rows_);
    const size_t shown = std::min(lines.size(), size_t(VisibleRows()));
    for (size_t line = 0; line < shown; ++line)
      for (size_t i = 0; i < lines[line].size() && i < size_t(kScreenCols); ++i)
        notice.cells[line][i].ch = uint8_t(lines[line][i]);
    notice.row = int(std::min(shown + 1, size_t(VisibleRows())));
    return notice;
  }

  // A failed write means the connection is gone, which the next read notices. A stop signal
  // ends the sending: the rest of the picture would be given back at once anyway, and a
  // terminal that takes no output must not hold up the end of the run.
  void Send(std::string_view bytes) {
    // A connection that is no terminal is a telnet stream, as its input is taken to be.
    if (!terminal_ && bytes.find('\xFF') != std::string_view::npos) {
      SendAll(TelnetEscaped(bytes));
      return;
    }
    SendAll(bytes);
  }

  void SendAll(std::string_view bytes) {
    while (!bytes.empty() && CaughtStopSignal() == 0) {
      ssize_t n = ::write(outFd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(size_t(n));
    }
  }

  int inFd_ = -1;
  int outFd_ = -1;
  bool terminal_ = false;
  termios saved_{};
  // The size the screen is drawn for, and the terminal's own as last asked.
  int rows_ = kScreenRows;
  int cols_ = kScreenCols;
  int terminalRows_ = kScreenRows;
  int terminalCols_ = kScreenCols;
  unsigned sizeReportsSeen_ = 0;
  AnsiPicture picture_;
  ScreenView view_;
  bool showingNotice_ = false;
  AnsiKeyDecoder decoder_;
  std::deque<int> keys_;
};

}  // namespace

struct TerminalBackend::Impl {
  std::unique_ptr<Driver> driver;
  FILE* in = nullptr;
  FILE* out = nullptr;
  bool restored = false;
  ScreenModel last;
  int failedReads = 0;
  // Keys typed while the terminal was too small, in order.
  std::deque<int> held;

  // Nothing more is drawn once a stop signal has come: the run is ending, and the terminal
  // may take no more output.
  void Draw(const ScreenModel& model) {
    last = model;
    if (CaughtStopSignal() == 0) driver->Draw(model);
  }

  // The terminal given back after a stop signal by writes that never wait long: the
  // sequence prepared for a crash, then the modes saved at the start (at once, where
  // TCSADRAIN would wait for output that may never drain).
  void GiveBackAfterStop() {
    driver->LetGoAfterStop();
    WriteWithin(gCrash.outFd, std::string_view(gCrash.sequence, gCrash.length), kGiveBackLimit);
    if (gCrash.restoreModes) ::tcsetattr(gCrash.inFd, TCSANOW, &gCrash.saved);
  }

  void CheckSignals() {
    if (int sig = CaughtStopSignal()) throw ProgramStop{kExitBySignal + sig, ""};
  }

  bool InputHungUp() {
    pollfd pfd{fileno(in), POLLIN, 0};
    if (::poll(&pfd, 1, 0) < 0) return errno != EINTR;
    return (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  // A read that ends without a key: a timeout is normal, but a read that fails at once, again
  // and again, means the connection is gone and waiting would only spin.
  void NoteFailedRead(std::chrono::steady_clock::duration waited) {
    CheckSignals();
    bool immediate = waited < std::chrono::milliseconds(kPollMilliseconds / 2);
    failedReads = immediate ? failedReads + 1 : 0;
    if (InputHungUp() || failedReads > kMaxFailedReads) throw ProgramStop{kHangupExit, ""};
  }

  // One key from the terminal, or kNoKey when nothing usable arrived.
  int ReadOne() {
    auto started = std::chrono::steady_clock::now();
    int key = driver->ReadOne(last);
    if (key == kInputEnded) throw ProgramStop{kHangupExit, ""};
    if (key == kReadEnded) {
      NoteFailedRead(std::chrono::steady_clock::now() - started);
      return kNoKey;
    }
    failedReads = 0;
    return key;
  }
};

namespace {

// Says why no driver could take the terminal named `term` (nullptr: TERM is not set).
std::string UnusableTerminal(const char* term, bool cannotAddress) {
  const std::string name = term != nullptr ? term : "";
  std::string why = term == nullptr ? "TERM is not set"
                    : name.empty()  ? "TERM is empty"
                    : cannotAddress ? "TERM=\"" + name + "\" cannot place the cursor"
                                    : "no terminfo entry for TERM=\"" + name + "\"";
  return "cannot use this terminal: " + why +
         "; set TERM to a terminal this host knows, or use --cp437 for a BBS terminal program";
}

// The driver for standard I/O on a terminal, whose modes are saved in `saved`; nullptr, with
// `error` set, where there is no terminal or none that can be driven.
std::unique_ptr<Driver> OpenTerminalDriver(std::string& error, FILE* in, FILE* out,
                                           const TerminalOptions& options, termios& saved) {
  if (!isatty(fileno(in))) {
    error = "standard input is not a terminal; run this program in a terminal window";
    return nullptr;
  }
  if (!isatty(fileno(out))) {
    error = "standard output is not a terminal; run this program in a terminal window";
    return nullptr;
  }
  std::setlocale(LC_ALL, "");
  const char* term = std::getenv("TERM");
  const std::string termName = term != nullptr ? term : "";
  bool cp437 = UseCp437Terminal(options.charset, LocaleIsUtf8(), termName);
  tcgetattr(fileno(in), &saved);
  std::fflush(out);
  std::unique_ptr<Driver> driver;
  bool cannotAddress = false;
  if (!cp437) {
    driver = CursesDriver::Open(in, out, cannotAddress);
    // A BBS terminal program reached from a host with a UTF-8 locale often has no terminfo
    // entry there (SyncTERM, ANSI-BBS); it still speaks code page 437, so that is used.
    cp437 = !driver && options.charset == TerminalCharset::kAuto && IsAnsiBbsTerminal(termName);
  }
  if (cp437) driver = AnsiDriver::OpenTerminal(fileno(in), fileno(out), saved);
  if (!driver) error = UnusableTerminal(term, cannotAddress);
  return driver;
}

}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::Open(std::string& error, FILE* in, FILE* out,
                                                       const TerminalOptions& options) {
  const bool terminal = options.connection == TerminalConnection::kTerminal;
  gCrash.length = 0;
  termios saved{};
  std::unique_ptr<Driver> driver;
  if (terminal) {
    driver = OpenTerminalDriver(error, in, out, options, saved);
    if (!driver) return nullptr;
  } else {
    std::fflush(out);
    driver = AnsiDriver::OpenStream(fileno(in), fileno(out));
  }
  auto backend = std::unique_ptr<TerminalBackend>(new TerminalBackend());
  backend->impl_ = std::make_unique<Impl>();
  Impl& impl = *backend->impl_;
  impl.in = in;
  impl.out = out;
  impl.driver = std::move(driver);
  gCrash.inFd = fileno(in);
  gCrash.outFd = fileno(out);
  gCrash.saved = saved;
  gCrash.restoreModes = terminal ? 1 : 0;
  gCrash.active = 1;
  if (terminal) ReleaseTerminalOnStop(fileno(out), impl.driver->DivertedOnStop());
  return backend;
}

TerminalBackend::~TerminalBackend() {
  Restore();
}

void TerminalBackend::Restore() {
  if (!impl_ || impl_->restored) return;
  impl_->restored = true;
  gCrash.active = 0;
  if (CaughtStopSignal() == 0) impl_->driver->Restore();
  // Also when the signal came during the restore above, which may then have gone nowhere.
  if (CaughtStopSignal() != 0) impl_->GiveBackAfterStop();
  ForgetTerminalOnStop();
  fflush(impl_->out);
}

void TerminalBackend::Render(const ScreenModel& screen) {
  impl_->Draw(screen);
}

bool TerminalBackend::SpeaksCp437() const {
  return impl_->driver->SpeaksCp437();
}

// Nothing is visible to act on while the terminal is too small: keys typed then wait, and
// act in order once it fits.
int TerminalBackend::NextKey(const ScreenModel& screen) {
  return NextKeyBefore(screen, std::nullopt);
}

int TerminalBackend::NextKeyWithin(const ScreenModel& screen, int milliseconds) {
  return NextKeyBefore(screen,
                       std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

int TerminalBackend::NextKeyBefore(const ScreenModel& screen,
                                   std::optional<std::chrono::steady_clock::time_point> giveUp) {
  impl_->Draw(screen);
  std::deque<int>& held = impl_->held;
  for (;;) {
    impl_->CheckSignals();
    const bool fits = !impl_->driver->TooSmall();
    if (fits && !held.empty()) {
      int key = held.front();
      held.pop_front();
      return key;
    }
    if (giveUp && std::chrono::steady_clock::now() >= *giveUp) return kNoKeyWithin;
    int key = impl_->ReadOne();
    if (key == kNoKey) continue;
    if (fits && !impl_->driver->TooSmall()) return key;
    if (held.size() < kMostHeldKeys) held.push_back(key);
  }
}

void TerminalBackend::Delay(const ScreenModel& screen, int milliseconds) {
  impl_->Draw(screen);
  constexpr int kSlice = 50;
  for (int waited = 0; waited < milliseconds; waited += kSlice) {
    impl_->CheckSignals();
    impl_->driver->FollowResize(impl_->last);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kSlice, milliseconds - waited)));
  }
}

void TerminalBackend::CheckStop() {
  impl_->CheckSignals();
}

namespace {

// The lines go out in the terminal's own character set; on a code page 437 terminal the
// control range gets the same stand-ins as on the screen.
std::string AfterwordLine(const std::string& line, bool cp437) {
  if (!cp437) return Cp437ToUtf8(line);
  std::string out;
  for (char ch : line) out += char(AnsiVisibleByte(uint8_t(ch)));
  return out;
}

}  // namespace

int RunOnTerminal(const char* program, const std::function<ProgramOutcome(Console&)>& run) {
  return RunOnTerminal(program, TerminalOptions{}, run);
}

int RunOnTerminal(const char* program, const TerminalOptions& options,
                  const std::function<ProgramOutcome(Console&)>& run, const BackendLayer& layer) {
  InstallTerminalSignalHandlers();
  std::string error;
  auto terminal = TerminalBackend::Open(error, stdin, stdout, options);
  if (!terminal) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return kExitNoTerminal;
  }
  std::unique_ptr<ConsoleBackend> layered = layer ? layer(*terminal) : nullptr;
  Console console(layered ? *layered : *terminal);
  ProgramOutcome outcome = run(console);
  // The last screen (cleared at a normal end) stays on terminals without an alternate screen.
  terminal->Render(console.Screen());
  bool cp437 = terminal->SpeaksCp437();
  terminal->Restore();
  // A connection that is no terminal turns no LF into CR LF for the caller's screen.
  const char* newLine = options.connection == TerminalConnection::kStream ? "\r\n" : "\n";
  std::string after;
  for (const std::string& line : outcome.afterword) after += AfterwordLine(line, cp437) + newLine;
  for (const std::string& line : outcome.hostNotes) after += line + newLine;
  if (options.connection == TerminalConnection::kStream) after = TelnetEscaped(after);
  // After a stop signal the terminal may no longer read: the lines go if it takes them soon.
  if (CaughtStopSignal() != 0) {
    std::fflush(stdout);
    WriteWithin(fileno(stdout), after, kGiveBackLimit);
  } else {
    std::fwrite(after.data(), 1, after.size(), stdout);
  }
  std::fflush(stdout);
  // The parent sees the stop signal the program ended by, as if it had not been caught.
  if (int sig = CaughtStopSignal()) EndBySignal(sig);
  return outcome.exitCode;
}

void InstallTerminalSignalHandlers() {
  CatchStopSignals(CallsOnStop::kInterrupt);
  struct sigaction crash {};
  crash.sa_handler = OnCrashSignal;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
    sigaction(sig, &crash, nullptr);
}

}  // namespace qz
