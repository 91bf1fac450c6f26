// A plain-text form of the shared files, for writing demo and test data by hand and for
// looking into a question file. Used by qztool; the programs never read it.
//
// A source is a sequence of blocks of "Key: value" lines; one or more blank lines end a
// block, and a line whose first non-blank character is "#" is a comment. Keys are matched
// without regard to case. After the colon one space is skipped; the rest of the line is the
// value, trailing spaces included. In a value, "\\" stands for a backslash and "\xHH" for
// any byte; other control bytes must be written that way, while bytes 128-255 may stand
// as they are (code page 437). A value longer than its field holds is an error, never cut.
//
// Question blocks (one record each, in file order):
//   Number: 12          optional, 1 to kHighestQuestionNumber (question_file.h); the
//                       block's position (1, 2, 3, ...) if missing
//   Category: 5         required, 1-16
//   Question1: ...      at most 76 characters
//   Question2: ...      at most 76 characters
//   Answer: ...         at most 76 characters
//   UploadedBy: ...     at most 25 characters
//   RealName: ...       at most 35 characters
//
// Player blocks (one record each):
//   PlayerData: ...         the first bytes of the game's data (at most 134, rest zero)
//   QuestionFlags: 1 2 17   question numbers 1-500 whose flag is set
//
// Door configuration (one block; missing keys give empty lines, categories the defaults):
//   DropFileDir, DropFileName, GamesPerDay, MinutesAllowed, SysopName, BbsName,
//   AnsiScoresPath, AsciiScoresPath, Category1 ... Category16
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/door_config.h"
#include "door/player_file.h"
#include "door/question_file.h"

namespace qz {

// What is wrong with a source, and on which line (1-based; 0 when no line is to blame).
struct TextError {
  int line = 0;
  std::string message;
  // "LINE: MESSAGE", or the message alone.
  std::string Describe() const;
};

bool ParseQuestionText(std::string_view text, std::vector<QuestionRecord>& records,
                       TextError& error);
// Every record as a block with all seven keys; ParseQuestionText gives the records back.
// Only the significant characters of each field are written.
std::string FormatQuestionText(const std::vector<QuestionRecord>& records);

bool ParsePlayerText(std::string_view text, std::vector<PlayerRecord>& players, TextError& error);

bool ParseConfigText(std::string_view text, DoorConfig& config, TextError& error);

// `count` made-up questions numbered 1..count, categories 1-16 and field lengths varied,
// the same every time: data for benches and tests.
std::vector<QuestionRecord> GenerateQuestions(int count);

// Records as the bytes of a question file.
std::string PackQuestionFile(const std::vector<QuestionRecord>& records);
bool UnpackQuestionFile(std::string_view bytes, std::vector<QuestionRecord>& records);
std::string PackPlayerFile(const std::vector<PlayerRecord>& players);

}  // namespace qz
