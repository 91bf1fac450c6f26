// Everything one run of the question editor knows, in one place, so that every flow can be
// started fresh in a test.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/door_config.h"
#include "door/door_files.h"
#include "door/door_writer.h"
#include "door/edit_session.h"
#include "door/question_file.h"
#include "editor/browser.h"
#include "term/console.h"

namespace qz {

struct EditorState {
  explicit EditorState(Console& con, std::string directory = ".")
      : console(con), dir(std::move(directory)) {}

  Console& console;
  std::string dir;  // the door directory all files are opened in

  // Start-up.
  std::string configFileName;
  std::string dataFileName;
  CategoryNames categoryNames;
  bool pickerDrawn = false;  // from then on the report shows the picker's cut names
  std::array<int, kCategoryCount + 1> categoryCounts{};
  int64_t questionTotal = 0;
  // Set when no save could succeed and the operator chose to browse anyway: nothing may
  // then be changed, and the run ends without the save prompt.
  bool readOnly = false;
  DoorWriter door;  // the door opened for writing, its lock held for the whole run

  // Browsing.
  EditSession session{door};  // the question file, the changes held and their journal
  Browser browser{session};   // what is shown of the file
  int flushFailureShown = 0;  // the errno of a failed flush of the journal last shown
  bool refusalShown = false;  // a refused command's message waits to be wiped
};

}  // namespace qz
