// The editor's eight fixed screen pieces. Each sets the attribute it needs and leaves a
// stated one in force (given per piece).
#pragma once

#include <string_view>

#include "editor/editor_colors.h"
#include "editor/editor_state.h"

namespace qz {

// The row inside the main frame where a message or a question for the operator appears.
constexpr int kMessageRow = 18;

void DrawBackdrop(EditorState& s);          // leaves 1
void DrawMainFrame(EditorState& s);         // leaves 63
void DrawFieldLabels(EditorState& s);       // leaves 49
void DrawRecord(EditorState& s);            // leaves 63
void DrawHighlightedLines(EditorState& s);  // leaves 14
void DrawCategoryPicker(EditorState& s);    // leaves 113; names cut to 28 characters
void DrawSaveBox(EditorState& s);           // leaves 62
void DrawCommandBar(EditorState& s);        // leaves 63

// Category `category`'s name as the report shows it: whole until the category picker has
// been drawn, then cut to the picker's 28 characters for the rest of the run.
std::string_view ReportedCategoryName(const EditorState& s, int category);

// Backdrop, main frame and field labels: the editor screen without a record.
void DrawEditorScreen(EditorState& s);

}  // namespace qz
