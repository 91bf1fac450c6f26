/*
 * Pins down how ParseNumber reads signed decimal and $-prefixed hexadecimal text, and which
 * strings AllDigits accepts. The table fixes both the value and the exact error position, while
 * out-of-range input only has to give zero and a position inside the text.
 */
#include "platform/number_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

struct NumberCase {
  std::string text;
  int32_t value;
  int error;
};

TEST(ParseNumber, Table) {
  // Text that ends too early reports one past its length, so "$" gives 2, while "12a" points at
  // the a, 3. Leading spaces are skipped, but a tab or a trailing space is an error.
  const NumberCase cases[] = {
      // Accepted forms.
      {"0", 0, 0},
      {"  7", 7, 0},
      {"+5", 5, 0},
      {"-3", -3, 0},
      {"-0", 0, 0},
      {"007", 7, 0},
      {"$FF", 255, 0},
      {"$ff", 255, 0},
      {"-$10", -16, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483648", INT32_MIN, 0},
      {"$7FFFFFFF", 2147483647, 0},
      {"-$80000000", INT32_MIN, 0},
      // Errors: the 1-based position where the conversion stopped, value 0.
      {"", 0, 1},
      {" ", 0, 2},
      {"   ", 0, 4},
      {"+", 0, 2},
      {"-", 0, 2},
      {"$", 0, 2},
      {"+-5", 0, 2},
      {"12a", 0, 3},
      {"1 ", 0, 2},
      {"  7 ", 0, 4},
      {"5-", 0, 2},
      {"$1G", 0, 3},
      {"1$", 0, 2},
      {"\t5", 0, 1},
      {"x", 0, 1},
      {"12.5", 0, 3},
  };
  for (const NumberCase& c : cases) {
    NumberResult r = ParseNumber(c.text);
    EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(r.error, c.error) << '"' << c.text << '"';
  }
}

TEST(ParseNumber, OutOfRangeIsAnErrorWithValueZero) {
  // The sign counts towards the range: "$80000000" is refused here, yet "-$80000000" in the table
  // is INT32_MIN.
  for (std::string text : {"2147483648", "-2147483649", "$80000000", "$FFFFFFFF",
                           "99999999999999999999", "-$80000001", "+2147483648"}) {
    NumberResult r = ParseNumber(text);
    EXPECT_EQ(r.value, 0) << text;
    EXPECT_GT(r.error, 0) << text;
    EXPECT_LE(r.error, int(text.size())) << text;
  }
}

// Node numbers, category cells and set-aside names: digits only, and "" for a single node.
TEST(AllDigits, OnlyTheDigitsZeroToNine) {
  for (const char* yes : {"", "0", "07", "1234567890"}) EXPECT_TRUE(AllDigits(yes)) << yes;
  // The last literal is split because a hex escape swallows every hex digit after it.
  for (const char* no : {" 1", "1 ", "-1", "+1", "1a", "$1", "\xB3",
                         "\x81"
                         "1"})
    EXPECT_FALSE(AllDigits(no)) << no;
}

}  // namespace
}  // namespace qz
