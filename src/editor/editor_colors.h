// The question editor's colours, each named once by what it shows.
#pragma once

#include <cstdint>

namespace qz {

enum EditorAttr : uint8_t {
  kAttrBackdrop = 1,      // blue on black
  kAttrCounting = 1,      // blue on black: in force while the questions are counted
  kAttrShellScreen = 7,   // light grey on black: the blank screen left to the shell
  kAttrReportName = 9,    // light blue on black: the report's category names
  kAttrReportLine = 10,   // light green on black: the report's rules and dot leaders
  kAttrReportText = 12,   // light red on black: the report's titles and counts
  kAttrHighlight = 14,    // yellow on black: the lines being edited
  kAttrReportIndex = 14,  // yellow on black: the report's category numbers
  kAttrCommandBar = 30,   // yellow on blue
  kAttrLabel = 49,        // blue on cyan
  kAttrPromptRed = 52,    // red on cyan
  kAttrPrompt = 62,       // yellow on cyan
  kAttrField = 63,        // white on cyan
  kAttrPicker = 113,      // blue on light grey
  kAttrAborted = 140,     // blinking light red on black
  kAttrDeleted = 143,     // blinking white on black
  kAttrWarning = 180,     // blinking red on cyan
};

}  // namespace qz
