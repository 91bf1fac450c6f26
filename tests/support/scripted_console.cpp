/*
 * Plays a queue of keys and idle periods to a console, and turns key notation into key codes. Both
 * kinds share one queue, told apart by sign, so their order is the timing of the script. Waits and
 * pauses advance only the script's clock, so tests take no real time for them.
 */
#include "support/scripted_console.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <string>

namespace qz {

void ScriptedBackend::Type(std::string_view bytes) {
  // Without the cast, bytes above 127 could become negative and be taken for idle periods.
  for (char ch : bytes) keys_.push_back(uint8_t(ch));
}

void ScriptedBackend::Idle(std::chrono::milliseconds period) {
  // A period of zero is dropped because its negation, 0, would be read as a key.
  if (period.count() > 0) keys_.push_back(-int(period.count()));
}

int ScriptedBackend::NextKey(const ScreenModel& screen) {
  int key = kNoKeyWithin;
  while (key == kNoKeyWithin) key = NextKeyWithin(screen, INT32_MAX);
  return key;
}

// An idle period longer than the wait is left in the script, shortened by the wait.
int ScriptedBackend::NextKeyWithin(const ScreenModel& screen, int milliseconds) {
  if (onKeyRead) onKeyRead(screen);
  // With -500 and then 'A' queued, a wait of 200 leaves -300 and reports no key. A following wait
  // of 400 uses up the 300, has 100 left and returns 'A'.
  for (;;) {
    if (keys_.empty()) throw ProgramStop{kExitScriptExhausted, "key script exhausted"};
    int front = keys_.front();
    if (front >= 0) {
      keys_.pop_front();
      return front;
    }
    if (-front > milliseconds) {
      keys_.front() += milliseconds;
      clock_.now += std::chrono::milliseconds(milliseconds);
      return kNoKeyWithin;
    }
    keys_.pop_front();
    milliseconds += front;
    clock_.now += std::chrono::milliseconds(-front);
  }
}

void ScriptedBackend::Delay(const ScreenModel& screen, int milliseconds) {
  clock_.now += std::chrono::milliseconds(milliseconds);
  delays_.push_back(milliseconds);
  screensAtDelay_.push_back(screen);
}

namespace {

const std::map<std::string, int>& NamedKeys() {
  static const std::map<std::string, int> keys = {
      {"enter", kKeyEnter},
      {"esc", kKeyEsc},
      {"bs", kKeyBackspace},
      {"tab", 9},
      {"up", ExtendedKey(kScanUp)},
      {"down", ExtendedKey(kScanDown)},
      {"left", ExtendedKey(kScanLeft)},
      {"right", ExtendedKey(kScanRight)},
      {"home", ExtendedKey(kScanHome)},
      {"end", ExtendedKey(kScanEnd)},
      {"pgup", ExtendedKey(kScanPgUp)},
      {"pgdn", ExtendedKey(kScanPgDn)},
      {"ins", ExtendedKey(kScanInsert)},
      {"del", ExtendedKey(kScanDelete)},
  };
  return keys;
}

bool ParseNamedKey(std::string name, int& key) {
  for (char& ch : name) ch = char(std::tolower(uint8_t(ch)));
  if (auto it = NamedKeys().find(name); it != NamedKeys().end()) {
    key = it->second;
    return true;
  }
  if (name.size() >= 2 && name[0] == 'f' && std::isdigit(uint8_t(name[1]))) {
    int n = std::stoi(name.substr(1));
    if (n < 1 || n > 10 || name.size() > 3) return false;
    // F1 to F10 have consecutive scan codes, so F3 is kScanF1 + 2.
    key = ExtendedKey(uint8_t(kScanF1 + n - 1));
    return true;
  }
  // Three digits at most keep stoi within range; the value is then limited to one byte.
  if (name.empty() || name.size() > 3) return false;
  for (char ch : name)
    if (!std::isdigit(uint8_t(ch))) return false;
  int value = std::stoi(name);
  if (value > 255) return false;
  key = value;
  return true;
}

}  // namespace

bool ParseKeyScript(std::string_view script, std::vector<int>& keys) {
  for (size_t i = 0; i < script.size(); ++i) {
    char ch = script[i];
    if (ch != '<') {
      keys.push_back(uint8_t(ch));
      continue;
    }
    // Tested before the search for '>', or "<<Enter>" would be taken as a key named "<Enter".
    if (i + 1 < script.size() && script[i + 1] == '<') {
      keys.push_back('<');
      ++i;
      continue;
    }
    size_t close = script.find('>', i);
    if (close == std::string_view::npos) return false;
    int key = 0;
    if (!ParseNamedKey(std::string(script.substr(i + 1, close - i - 1)), key)) return false;
    keys.push_back(key);
    i = close;
  }
  return true;
}

}  // namespace qz
