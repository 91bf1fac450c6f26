// The installer's colours, each named once by what it shows. The whole run is drawn on a
// screen cleared in white on blue; the welcome note stands in a cyan band on it.
#pragma once

#include <cstdint>

namespace qz {

enum InstallerAttr : uint8_t {
  kAttrInstallScreen = 31,  // white on blue: the cleared screen around the welcome note
  kAttrQuestion = 30,       // yellow on blue: the questions and the answers typed to them
  kAttrRepeated = 31,       // white on blue: what the installer repeats back (the drop file
                            // chosen, the files about to be written)
  kAttrNote = 57,           // light blue on cyan: the welcome note
  kAttrNoteTitle = 60,      // light red on cyan: the game's name in the note
  kAttrNoteKey = 63,        // white on cyan: the keys the note names
  kAttrLeftBehind = 15,     // white on black: the screen left to the shell after recording
};

}  // namespace qz
