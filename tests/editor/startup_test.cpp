
/*
 * Runs the editor in-process on a temporary door directory with scripted keys, and checks what a
 * user would get from start-up to exit: exit code, remaining lines, delays, files and screen
 * cells. EditorRunFixture goes through RunEditor, so a test first writes its files and sets its
 * key hook, then runs, then inspects. ScreenPieceFixture calls the drawing functions directly on
 * an EditorState and looks at the cells they leave. Screen positions are column first, row second,
 * counted from 1. Colours are text attribute bytes, background times 16 plus foreground, with 128
 * added for blinking: 63 is 3 * 16 + 15, white on cyan.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "editor/editor.h"
#include "editor/screens.h"
#include "support/test_support.h"

namespace qz {
namespace {

using testing::ConfigBytes;
using testing::MakeQuestion;
using testing::PackQuestions;
using testing::TempDir;
using testing::TrimRight;

// Members are built in declaration order, and con holds on to keys, so keys must stay declared
// before it. Both outlive the run, which lets a test read the recorded delays and the final screen
// after RunEditor has returned.
struct EditorRunFixture : ::testing::Test {
  TempDir door;
  ScriptedBackend keys;
  Console con{keys};

  // The whole script is queued before the editor starts, and the call returns when the program has
  // ended. An onKeyRead hook therefore has to be set before this call; afterwards no key is left
  // to trigger it.
  ProgramOutcome Run(const std::string& script, std::vector<std::string> args = {}) {
    testing::Script(keys, script);
    return RunEditor(con, door.Path(), args);
  }
  // Refers to the live screen, so after a run it shows the final state. A test that needs an
  // earlier moment must copy the model inside a key hook or take it from ScreensAtDelay().
  const ScreenModel& Screen() const { return con.Screen(); }
  std::string Row(int row) const { return TrimRight(Screen().RowBytes(row)); }
};

// "QZRILL12.CFG" is exactly twelve characters and stays whole. "QZRILL100.CFG" would be thirteen,
// so its last letter falls off. Arguments after the first do not take part in the name.
TEST(ConfigFileName, ComesFromTheFirstArgumentCutToTwelveCharacters) {
  EXPECT_EQ(ConfigFileNameFor({}), "QZRILL.CFG");
  EXPECT_EQ(ConfigFileNameFor({"3"}), "QZRILL3.CFG");
  EXPECT_EQ(ConfigFileNameFor({"12", "ignored"}), "QZRILL12.CFG");
  EXPECT_EQ(ConfigFileNameFor({"100"}), "QZRILL100.CF");
}

// The script is empty because this path ends before any key is asked for. The missing name is
// reported in its cut form, just as it was looked up.
TEST_F(EditorRunFixture, MissingConfigurationPrintsThreeLinesAndExits2) {
  ProgramOutcome outcome = Run("", {"100"});
  EXPECT_EQ(outcome.exitCode, 2);
  const std::vector<std::string> lines = {"QZRILL100.CF not found.  Program halted.",
                                          "Usage:  QZM x where x = number of config file to read",
                                          "QZRILL1.CFG, QZRILL2.CFG, Etc."};
  EXPECT_EQ(outcome.afterword, lines);
  // Screen rows count from 1 and the vector from 0, hence the offset. The lines sit at the very
  // top because nothing was drawn before them.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Row(i + 1), lines[i]) << "written without clearing";
  EXPECT_EQ(Screen().At(1, 1).attr, 7) << "start-up attribute of a terminal";
  EXPECT_EQ(keys.Delays(), std::vector<int>{2000});
}

// One of the two files is stored in lower case, yet both are listed in upper case and in node
// order. The suggested command takes the lowest node present and the program name given as the
// fourth argument, while the usage line keeps its fixed QZM.
TEST_F(EditorRunFixture, MultiNodeDoorNamesItsFilesAndTheCommandWithoutANodeOrForAMissingOne) {
  door.Write("QZRILL2.CFG", ConfigBytes());
  door.Write("qzrill1.cfg", ConfigBytes());
  ProgramOutcome outcome = RunEditor(con, door.Path(), {}, "qzm");
  EXPECT_EQ(outcome.exitCode, 2);
  const std::vector<std::string> lines = {
      "QZRILL.CFG not found.  Program halted.",
      "Usage:  QZM x where x = number of config file to read", "QZRILL1.CFG, QZRILL2.CFG, Etc.",
      "This directory has QZRILL1.CFG, QZRILL2.CFG.", "For node 1 type:  qzm 1"};
  EXPECT_EQ(outcome.afterword, lines);
  // A node number this door has no file for gets the same lines.
  std::vector<std::string> withNode = lines;
  // The first line depends on the argument; the other four describe the directory and stay the
  // same.
  withNode[0] = "QZRILL3.CFG not found.  Program halted.";
  EXPECT_EQ(RunEditor(con, door.Path(), {"3"}, "qzm").afterword, withNode);
}

// A valid QZRILL.CFG is present, so exit code 2 shows that the odd argument neither falls back to
// the default file nor resolves to another path.
TEST_F(EditorRunFixture, ArgumentCannotReachOutsideTheDoorDirectory) {
  door.Write("QZRILL.CFG", ConfigBytes());
  // "QZRILL" + "/../x" names a path, never a file of this directory.
  ProgramOutcome outcome = Run("", {"/../x"});
  EXPECT_EQ(outcome.exitCode, 2);
}

TEST_F(EditorRunFixture, ConfigurationNameIsMatchedWithoutRegardToCase) {
  // Both the configuration and the question file are in lower case on disk, so the run gets to
  // exit code 0 only if both lookups ignore case. In the script, 1 picks the regular file, q
  // leaves browsing and a aborts at the save box.
  door.Write("qzrill2.cfg", ConfigBytes());
  door.Write("qzdata.dat", PackQuestions({MakeQuestion(1, 4, "Who?")}));
  ProgramOutcome outcome = Run("1qa", {"2"});
  EXPECT_EQ(outcome.exitCode, 0);
}

TEST_F(EditorRunFixture, SelectionScreenIgnoresEverythingButOneAndTwo) {
  door.Write("QZRILL.CFG", ConfigBytes());
  // The hook fires again for later keys, so this flag limits the checks to the first read, before
  // any key has been handled. It also proves afterwards that the hook ran at all.
  bool checked = false;
  keys.onKeyRead = [&](const ScreenModel& screen) {
    if (checked) return;
    checked = true;
    EXPECT_EQ(screen.Text(25, 10, 29), "Select the Data File To Edit:");
    EXPECT_EQ(screen.Text(25, 11, 20), "1. Regular Game File");
    EXPECT_EQ(screen.Text(25, 12, 23), "2. Questions from Users");
    EXPECT_EQ(screen.Text(32, 13, 12), "Press 1 or 2");
    // The cursor waits right behind the prompt: column 32 plus the 12 characters of "Press 1 or 2"
    // is 44.
    EXPECT_EQ(screen.col, 44);
    EXPECT_EQ(screen.row, 13);
  };
  // The first four keys must be passed over, <Right> as one whole extended key. The final 2 then
  // selects UPLOAD.DAT, whose absence ends the run.
  ProgramOutcome outcome = Run("q<Esc>3<Right>2");
  EXPECT_TRUE(checked);
  EXPECT_EQ(outcome.exitCode, 2) << "UPLOAD.DAT does not exist";
  EXPECT_EQ(outcome.afterword,
            std::vector<std::string>{
                "UPLOAD.DAT not found in current directory.  Program Terminated..."});
  EXPECT_EQ(Row(14), "UPLOAD.DAT not found in current directory.  Program Terminated...");
  EXPECT_EQ(keys.Delays(), std::vector<int>{3000});
}

// Three whole records are followed by 100 bytes, less than a record, so the count fails on the
// fourth read. The exit code 100 is the runtime error number and has nothing to do with the number
// of extra bytes.
TEST_F(EditorRunFixture, PartialRecordStopsTheCountWithRuntimeError100) {
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", PackQuestions(testing::NumberedQuestions(3)) + std::string(100, 'x'));
  ProgramOutcome outcome = Run("1");
  EXPECT_EQ(outcome.exitCode, 100);
  ASSERT_EQ(outcome.afterword.size(), 2u);
  // rfind with position 0 is a prefix test: the text after "at " is left open, while the start of
  // the line is fixed.
  EXPECT_EQ(outcome.afterword[0].rfind("Runtime error 100 at ", 0), 0u) << outcome.afterword[0];
  EXPECT_EQ(outcome.afterword[1], "QZDATA.DAT is damaged: qztool check shows where.");
}

TEST_F(EditorRunFixture, UnreadableQuestionFileIsARuntimeError) {
  door.Write("QZRILL.CFG", ConfigBytes());
  // A directory under the data file's name exists but cannot be read as a file. The exact error
  // number is left open; the test demands that it differ from 0 and from the 2 used for a missing
  // file, and that no damage hint follows.
  std::filesystem::create_directory(door.File("QZDATA.DAT"));
  ProgramOutcome outcome = Run("1");
  EXPECT_NE(outcome.exitCode, 0);
  EXPECT_NE(outcome.exitCode, 2);
  ASSERT_EQ(outcome.afterword.size(), 1u);
  EXPECT_EQ(outcome.afterword[0].rfind("Runtime error ", 0), 0u);
}

TEST_F(EditorRunFixture, AbortLeavesFilesUnchangedAndEndsWithExit0) {
  door.Write("QZRILL.CFG", ConfigBytes());
  std::string data = PackQuestions(testing::NumberedQuestions(5));
  door.Write("QZDATA.DAT", data);
  // Here d marks the first record deleted and q opens the save box, where <Up> and x are passed
  // over until a aborts. The deletion gives the run a pending change, so the unchanged file below
  // means something.
  ProgramOutcome outcome = Run("1dxq<Up>xa");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(outcome.afterword.empty());
  // This must be an ASSERT, since the next line indexes the first delay's screen. That screen is
  // needed because the message is gone once the run has cleared the display.
  ASSERT_EQ(keys.Delays(), std::vector<int>{2000});
  const ScreenModel& atAbort = keys.ScreensAtDelay()[0];
  EXPECT_EQ(atAbort.Text(35, 14, 8), "Aborted.");
  EXPECT_EQ(atAbort.At(35, 14).attr, 140);
  EXPECT_EQ(atAbort.Text(28, 8, 24), "About to Save Changes to");
  EXPECT_EQ(atAbort.Text(34, 9, 10), "QZDATA.DAT");
  EXPECT_EQ(Screen().At(1, 1).attr, 7);
  EXPECT_EQ(Row(14), "") << "the screen is cleared at the end";
  EXPECT_EQ(door.Read("QZDATA.DAT"), data);
  // The exact listing also shows that an aborted run leaves no additional file behind in the door
  // directory.
  EXPECT_EQ(door.List(), (std::vector<std::string>{"QZDATA.DAT", "QZRILL.CFG"}));
}

TEST_F(EditorRunFixture, EscEndsBrowsingLikeQ) {
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("UPLOAD.DAT", PackQuestions(testing::NumberedQuestions(2)));
  ProgramOutcome outcome = Run("2<Esc>A");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(keys.ScreensAtDelay().at(0).Text(34, 9, 10), "UPLOAD.DAT");
}

TEST_F(EditorRunFixture, EmptyQuestionFileShowsAnEmptyRecord) {
  door.Write("QZRILL.CFG", ConfigBytes());
  door.Write("QZDATA.DAT", "");
  ScreenModel browsing;
  keys.onKeyRead = [&](const ScreenModel& screen) {
    // Other screens read keys too, so the copy is taken only while the command line stands on row
    // 24. Later matches overwrite earlier ones, which leaves the state after n, b and g.
    if (screen.Text(3, 24, 7) == "<Q>uit ") browsing = screen;
  };
  // If G had opened a prompt on the empty file, it would have taken the q, and the save box would
  // not have been reached.
  ProgramOutcome outcome = Run("1nbgq");
  EXPECT_EQ(outcome.exitCode, 98) << "the save prompt still waits: G asked for nothing";
  EXPECT_EQ(TrimRight(browsing.Text(57, 4, 22)), "0 of 0");
  EXPECT_EQ(TrimRight(browsing.Text(25, 4, 9)), "0");
  EXPECT_EQ(TrimRight(browsing.Text(14, 5, 64)), "");
}

// The editor screen with the first record, cell by cell where the layout is fixed.
TEST_F(EditorRunFixture, EditorScreenShowsTheFirstRecord) {
  door.Write("QZRILL.CFG", ConfigBytes());
  // 340 records give the position text a three-digit total, "1 of 340". The first record is then
  // replaced by one with text in all its fields.
  std::vector<QuestionRecord> records = testing::NumberedQuestions(340);
  records[0] = MakeQuestion(1, 2, "Which show had a coffee house?", "Name the show.",
                            "FRIENDLY PLACE", "Sysop Sam", "Samuel Example");
  door.Write("QZDATA.DAT", PackQuestions(records));
  ScreenModel shown;
  int reads = 0;
  keys.onKeyRead = [&](const ScreenModel& screen) {
    // The script holds a single key, but the hook runs before the console looks for the next one,
    // so the second read still delivers the finished editor screen.
    if (++reads == 2) shown = screen;  // the first read is the selection screen's
  };
  Run("1");
  // Backdrop: rows 1-2 and 22-23 blue on black, row 24 up to column 2, row 25 blank.
  EXPECT_EQ(shown.Text(1, 1, 19), "Quizzarillovanta * ");
  for (int row : {1, 2, 22, 23})
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(shown.At(col, row).attr, 1);
  EXPECT_EQ(shown.Text(1, 24, 2), " *");
  EXPECT_EQ(TrimRight(shown.RowBytes(25)), "");
  EXPECT_EQ(shown.At(79, 24).ch, ' ');
  EXPECT_EQ(shown.At(80, 24).attr, 1);
  // Frame.
  EXPECT_EQ(shown.At(2, 3).ch, 201);
  EXPECT_EQ(shown.At(79, 3).ch, 187);
  EXPECT_EQ(shown.At(2, 21).ch, 200);
  EXPECT_EQ(shown.At(79, 21).ch, 188);
  for (int col = 3; col <= 78; ++col) ASSERT_EQ(shown.At(col, 3).ch, 205);
  for (int row = 4; row <= 20; ++row) {
    ASSERT_EQ(shown.At(2, row).ch, 186);
    ASSERT_EQ(shown.At(79, row).ch, 186);
    ASSERT_EQ(shown.At(2, row).attr, 63);
  }
  EXPECT_EQ(shown.At(1, 10).attr, 1) << "backdrop beside the frame";
  // Labels and fields.
  struct Expect {
    int col, row;
    std::string text;
    uint8_t attr;
  };
  const Expect fields[] = {
      {9, 4, "Category Number:", 49},
      {25, 4, "2        ", 63},
      {40, 4, "Question Number: ", 49},
      {57, 4, "1 of 340", 63},
      {4, 5, "Category: ", 49},
      {14, 5, "TV Sitcoms", 63},
      {4, 7, "Uploaded by:", 49},
      {16, 7, "Sysop Sam", 63},
      {45, 7, "Real Name:", 49},
      {55, 7, "Samuel Example", 63},
      {5, 9, "Question:", 49},
      {3, 10, "Which show had a coffee house?", 63},
      {3, 11, "Name the show.", 63},
      {4, 13, "Answer:", 49},
      {3, 14, "FRIENDLY PLACE", 63},
      {3, 24, "<Q>uit <N>ext <B>ack <D>el <E>dit <G>oto <M>ove <C>at Move <S>earch <R>eport", 30},
  };
  for (const Expect& f : fields) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(shown.Text(f.col, f.row, int(f.text.size())), f.text);
    for (int i = 0; i < int(f.text.size()); ++i) ASSERT_EQ(shown.At(f.col + i, f.row).attr, f.attr);
  }
  // After drawing, the cursor is parked at the start of the blank bottom row, with the field
  // colour still active.
  EXPECT_EQ(shown.col, 1);
  EXPECT_EQ(shown.row, 25);
  EXPECT_EQ(shown.attr, 63);
}

// No directory or file is involved: tests set the state by hand and call one drawing function. The
// order of the members matters, as con needs keys and s needs con when they are built.
struct ScreenPieceFixture : ::testing::Test {
  ScriptedBackend keys;
  Console con{keys};
  EditorState s{con};
};

TEST_F(ScreenPieceFixture, BackdropLeavesTheCursorAt79x24) {
  DrawBackdrop(s);
  EXPECT_EQ(con.WhereX(), 79);
  EXPECT_EQ(con.WhereY(), 24);
  EXPECT_EQ(con.Attr(), 1);
  EXPECT_EQ(con.Screen().Text(1, 1, 19), "Quizzarillovanta * ");
  EXPECT_EQ(TrimRight(con.Screen().RowBytes(25)), "");
}

TEST_F(ScreenPieceFixture, RecordDisplayOfUnusualCategories) {
  s.categoryNames = DefaultCategoryNames();
  s.questionTotal = 9;
  struct Case {
    uint16_t category;
    std::string number;
    uint8_t attr;
  };
  // None of these categories has a name: names belong to 1 to 16, and the values here are the
  // deletion mark and the numbers just outside that range.
  for (const Case& c :
       {Case{kDeletedMark, "[DELETED]", 143}, Case{0, "0", 63}, Case{17, "17", 63}}) {
    SCOPED_TRACE(c.number);
    DrawEditorScreen(s);
    // Plants text where the category name goes, so the test fails if the display merely skips a
    // missing name instead of blanking the field.
    con.WriteAt(14, 5, "leftover");
    s.browser.Current() = MakeQuestion(3, c.category, "q");
    DrawRecord(s);
    EXPECT_EQ(con.Screen().Text(25, 4, int(c.number.size())), c.number);
    EXPECT_EQ(con.Screen().At(25, 4).attr, c.attr);
    EXPECT_EQ(TrimRight(con.Screen().Text(14, 5, 64)), "") << "no category name";
    // The deletion mark is drawn in blinking 143, so the field colour must be set again before
    // returning.
    EXPECT_EQ(con.Attr(), 63);
  }
}

TEST_F(ScreenPieceFixture, LongRealNameRunsOverTheFrameAndWraps) {
  DrawEditorScreen(s);
  s.browser.Current() = MakeQuestion(1, 1, "q");
  // The name starts in column 55, so 26 characters reach column 80 and the 27th lands in column 1
  // of the next row. It overwrites the frame on row 7 but not the one in column 2 of row 8.
  s.browser.Current().realName.Set(std::string(27, 'R'));
  DrawRecord(s);
  EXPECT_EQ(con.Screen().At(80, 7).ch, 'R');
  EXPECT_EQ(con.Screen().At(1, 8).ch, 'R');
  EXPECT_EQ(con.Screen().At(2, 8).ch, 186) << "only 26 characters fit on row 7";
}

TEST_F(ScreenPieceFixture, LengthByteBeyondCapacityShowsOnlyTheField) {
  DrawEditorScreen(s);
  uint8_t bytes[kQuestionRecordSize];
  PackQuestion(MakeQuestion(1, 1, std::string(76, 'a')), bytes);
  // The length is changed in the packed bytes, the form in which a damaged file would deliver it.
  // Drawing must stop after 76 characters, columns 3 to 78, and leave the frame in column 79
  // alone. Packing again must give back the 255 rather than a corrected length.
  bytes[66] = 255;  // Question1 claims 255 characters
  UnpackQuestion(bytes, s.browser.Current());
  DrawRecord(s);
  EXPECT_EQ(con.Screen().Text(3, 10, 76), std::string(76, 'a'));
  EXPECT_EQ(con.Screen().At(79, 10).ch, 186);
  uint8_t again[kQuestionRecordSize];
  PackQuestion(s.browser.Current(), again);
  EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0) << "an unedited record keeps its bytes";
}

TEST_F(ScreenPieceFixture, HighlightedLinesAreYellowOnBlack) {
  DrawEditorScreen(s);
  s.browser.Current() = MakeQuestion(1, 1, "one", "two", "THREE");
  DrawHighlightedLines(s);
  for (int row : {10, 11, 14}) {
    EXPECT_EQ(con.Screen().At(3, row).attr, 14);
    // Column 78 lies far behind these short texts, so this shows that the highlight covers the
    // full line width and not just the letters.
    EXPECT_EQ(con.Screen().At(78, row).attr, 14);
  }
  EXPECT_EQ(con.Screen().Text(3, 14, 5), "THREE");
  EXPECT_EQ(con.Attr(), 14);
}

// Compares two screens, one drawn with empty texts and one with control bytes in them. After the
// expected cells are copied from the second into the first, the rows must agree, so a byte that
// moved the cursor, erased something or scrolled would show up as a difference.
TEST_F(ScreenPieceFixture, ControlBytesInTextsAreShownAsGlyphsInPlace) {
  // An upload whose texts hold bell, backspace, line feed and carriage return.
  QuestionRecord r =
      MakeQuestion(1, 1, "one\n\ntwo", "\r\rthree\b\b", "\aFOUR\n", "up\rby", "real\bname");
  struct Text {
    int col, row;
    std::string bytes;
  };
  const Text texts[] = {{3, 10, "one\n\ntwo"},
                        {3, 11, "\r\rthree\b\b"},
                        {3, 14, "\aFOUR\n"},
                        {16, 7, "up\rby"},
                        {55, 7, "real\bname"}};
  struct Piece {
    const char* name;
    void (*draw)(EditorState&);
    uint8_t attr;
    size_t textCount;  // the highlight draws the three question lines only
  };
  for (const Piece& piece : {Piece{"record display", DrawRecord, 63, 5},
                             Piece{"highlighted lines", DrawHighlightedLines, 14, 3}}) {
    SCOPED_TRACE(piece.name);
    DrawEditorScreen(s);
    // Uses the same number and category as r, so the two screens can differ only in the texts.
    s.browser.Current() = MakeQuestion(1, 1, "");
    DrawRecord(s);
    ScreenModel before = con.Screen();
    s.browser.Current() = r;
    piece.draw(s);
    ScreenModel after = con.Screen();
    // For the highlight, the two names are left out of the copying. Had it drawn them, row 7 would
    // differ in the comparison below.
    for (size_t i = 0; i < piece.textCount; ++i) {
      const Text& t = texts[i];
      EXPECT_EQ(after.Text(t.col, t.row, int(t.bytes.size())), t.bytes) << t.bytes;
      EXPECT_EQ(after.At(t.col + 1, t.row).attr, piece.attr);
      // Put the expected cells into the earlier screen: nothing else may differ.
      for (size_t k = 0; k < t.bytes.size(); ++k)
        before.cells[t.row - 1][t.col - 1 + k] = after.At(t.col + int(k), t.row);
    }
    for (int row : {10, 11, 14})  // the highlight repaints its lines in full
      for (int col = 3; col <= 78; ++col)
        before.cells[row - 1][col - 1].attr = after.At(col, row).attr;
    for (int row = 1; row <= kScreenRows; ++row)
      EXPECT_EQ(after.RowBytes(row), before.RowBytes(row)) << "row " << row;
    EXPECT_EQ(after.row, 14) << "the cursor ends behind the answer, on its row";
    // The answer "\aFOUR\n" has six bytes, and each must take up one cell from column 3 on, which
    // puts the cursor in column 9.
    EXPECT_EQ(after.col, 3 + 6);
  }
}

TEST_F(ScreenPieceFixture, CategoryPickerPositionsAndCutNames) {
  s.categoryNames = DefaultCategoryNames();
  // The third name starts in column 11 of row 12. Cut to 28 characters it ends in column 38,
  // directly before the "11." that begins in column 39.
  s.categoryNames[3] = std::string(40, 'n');
  DrawCategoryPicker(s);
  const ScreenModel& screen = con.Screen();
  EXPECT_EQ(screen.At(8, 9).ch, 201);
  EXPECT_EQ(screen.At(71, 9).ch, 187);
  EXPECT_EQ(screen.At(8, 18).ch, 200);
  EXPECT_EQ(screen.At(71, 18).ch, 188);
  EXPECT_EQ(screen.At(8, 9).attr, 113);
  EXPECT_EQ(screen.Text(9, 10, 18), "1.Star Trek Trivia");
  EXPECT_EQ(screen.Text(9, 17, 15), "8.Sports Trivia");
  // Numbers are aligned on their dots: "9." starts one column further right than "10.", and both
  // dots stand in column 41.
  EXPECT_EQ(screen.Text(40, 10, 2), "9.");
  EXPECT_EQ(screen.Text(39, 11, 3), "10.");
  EXPECT_EQ(screen.Text(39, 17, 3), "16.");
  EXPECT_EQ(screen.Text(11, 12, 28), std::string(28, 'n'));
  EXPECT_EQ(screen.Text(39, 12, 3), "11.") << "the cut name ends before the second column";
  EXPECT_EQ(ReportedCategoryName(s, 3).size(), 28u);
  EXPECT_EQ(s.categoryNames[3].size(), 40u) << "the record display keeps the whole name";
  EXPECT_EQ(con.Attr(), 113);
}

TEST_F(ScreenPieceFixture, SaveBox) {
  s.dataFileName = "UPLOAD.DAT";
  DrawSaveBox(s);
  const ScreenModel& screen = con.Screen();
  EXPECT_EQ(screen.At(23, 6).ch, 201);
  EXPECT_EQ(screen.At(56, 6).ch, 187);
  EXPECT_EQ(screen.At(23, 15).ch, 200);
  EXPECT_EQ(screen.At(56, 15).ch, 188);
  EXPECT_EQ(screen.At(40, 10).attr, 49);
  EXPECT_EQ(screen.Text(27, 11, 26), "<S>ave <A>bort or <M>erge?");
  EXPECT_EQ(screen.Text(28, 12, 21), "Press <S>, <A> or <M>");
  EXPECT_EQ(screen.At(28, 12).attr, 62);
  EXPECT_EQ(screen.Text(34, 9, 10), "UPLOAD.DAT");
  EXPECT_EQ(con.Attr(), 62);
}

// The total takes in all four records, including those with categories 17 and 0. The counts per
// category pass over these two, and the loop confirms that they were not added to another category
// either.
TEST(CountQuestions, CountsOnlyCategoriesOneToSixteen) {
  TempDir door;
  door.Write("QZDATA.DAT", PackQuestions({MakeQuestion(1, 3, "a"), MakeQuestion(2, 3, "b"),
                                          MakeQuestion(3, 17, "c"), MakeQuestion(4, 0, "d")}));
  ScriptedBackend keys;
  Console con(keys);
  EditorState s(con, door.Path());
  ASSERT_EQ(s.browser.File().Open(door.Path(), "QZDATA.DAT"), 0);
  CountQuestions(s);
  EXPECT_EQ(s.questionTotal, 4);
  for (int c = 1; c <= 16; ++c) EXPECT_EQ(s.categoryCounts[c], c == 3 ? 2 : 0) << c;
  // Reading straight after the count must give the first record, since the caller goes on with the
  // file without seeking.
  QuestionRecord first;
  ASSERT_EQ(s.browser.File().Read(first), 0);
  EXPECT_EQ(first.number, 1) << "the file is rewound";
}

}  // namespace
}  // namespace qz
