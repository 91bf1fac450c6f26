/*
 * Names the journals that are set aside and recognises those names again. SetAside picks a
 * numbering scheme by the kind of journal and hands it to MoveAside as a function from number to
 * name; IsSetAsideJournal tests a name against the same prefixes and digit counts, so the two must
 * change together.
 */
#include "door/door_files.h"

#include <cstdio>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/number_conversion.h"

namespace qz {

namespace {

constexpr std::string_view kSaveAsidePrefix = "QZSAVE.";
// The limits match the digits that IsSetAsideJournal expects, three here and two for recovery
// journals.
constexpr int kMostSetAsideSaveJournals = 999;
constexpr int kMostSetAsideRecoveryJournals = 99;

// `prefix` (in any case) followed by exactly `digits` decimal digits.
bool IsNumberedName(const std::string& name, std::string_view prefix, size_t digits) {
  // The exact length is tested first, so neither substr can start past the end of a short name.
  return name.size() == prefix.size() + digits &&
         EqualsIgnoreCase(name.substr(0, prefix.size()), std::string(prefix)) &&
         AllDigits(std::string_view(name).substr(prefix.size()));
}

// "QZDATA.R" for "QZDATA.RCV".
std::string RecoveryAsidePrefix(const std::string& journal) {
  return journal.substr(0, journal.rfind('.')) + ".R";
}

}  // namespace

SetAsideJournal IsSetAsideJournal(const std::string& name, std::string* file) {
  if (IsNumberedName(name, kSaveAsidePrefix, 3)) return SetAsideJournal::kSaveJournal;
  for (const char* journal : {kRegularRecoveryJournal, kUploadRecoveryJournal}) {
    // The live "QZDATA.RCV" is as long as "QZDATA.R01" and shares its prefix, but "CV" is not
    // digits.
    if (!IsNumberedName(name, RecoveryAsidePrefix(journal), 2)) continue;
    if (file)
      *file = EqualsIgnoreCase(journal, kRegularRecoveryJournal) ? kRegularFile : kUploadFile;
    return SetAsideJournal::kRecoveryJournal;
  }
  return SetAsideJournal::kNone;
}

int SetAside(const std::string& dir, const std::string& journal, std::string& keptAs) {
  if (EqualsIgnoreCase(journal, kJournalName)) {
    auto candidate = [](int n) {
      char name[24];  // room for any int, though n never passes three digits
      std::snprintf(name, sizeof name, "%s%03d", std::string(kSaveAsidePrefix).c_str(), n);
      return std::string(name);
    };
    return MoveAside(dir, journal, kMostSetAsideSaveJournals, candidate, keptAs);
  }
  const std::string prefix = RecoveryAsidePrefix(journal);
  // Padded to two digits: 7 gives "QZDATA.R07", 12 gives "QZDATA.R12".
  auto candidate = [&prefix](int n) { return prefix + (n < 10 ? "0" : "") + std::to_string(n); };
  return MoveAside(dir, journal, kMostSetAsideRecoveryJournals, candidate, keptAs);
}

}  // namespace qz
