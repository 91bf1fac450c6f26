// The recovery journal's file: what is written, what is read back from a whole, a cut-off
// or a damaged file, and how the journal file itself is created, replaced and removed.
#include "door/recovery_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"

namespace qz::testing {
namespace {

// The size is that of four 297-byte records. The checksum is arbitrary, but its eight bytes all
// differ, so one lost or repeated on the way through the header would show.
const FileIdentity kIdentity{297 * 4, 0x0123456789abcdefULL};

// Position 2 appears twice, with a deletion at position 0 between. Both edits must come back in
// the order written; a reader that merged entries by position would fail the comparisons.
std::vector<CacheSlot> SomeSlots() {
  QuestionRecord deleted = MakeQuestion(3, kDeletedMark, "Gone");
  return {{2, MakeQuestion(3, 5, "Edited", "line two", "ANSWER", "me", "Me Myself")},
          {0, deleted},
          {2, MakeQuestion(3, 6, "Edited again")}};
}

// Builds in memory the bytes of a journal, a header and then one entry per slot in the given
// order, so that tests can cut or damage them without a file.
std::string Journal(const std::vector<CacheSlot>& slots) {
  std::string bytes = FormatRecoveryHeader("QZDATA.DAT", kIdentity);
  for (const CacheSlot& slot : slots) bytes += FormatRecoveryEntry(slot.position, slot.record);
  return bytes;
}

// Compares the first count slots, which lets a caller pass the full list when the tail was
// dropped. The count is asserted first because the loop indexes both lists by it; it must not
// exceed the number of slots.
void ExpectEntries(const RecoveredChanges& read, const std::vector<CacheSlot>& slots,
                   size_t count) {
  ASSERT_EQ(read.entries.size(), count);
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(read.entries[i].position, slots[i].position) << i;
    EXPECT_EQ(read.entries[i].record, slots[i].record) << i;
  }
}

TEST(RecoveryJournalFormat, ReadsBackWhatWasWritten) {
  std::vector<CacheSlot> slots = SomeSlots();
  slots.push_back({-1, MakeQuestion(0, kDeletedMark, "")});  // a deletion in an empty file
  std::string bytes = Journal(slots);
  // Entries have one fixed size whatever their text, which is what lets the reader tell whole
  // entries from a cut one by length alone.
  EXPECT_EQ(bytes.size(), kRecoveryHeaderSize + slots.size() * kRecoveryEntrySize);
  RecoveredChanges read;
  ASSERT_TRUE(ParseRecoveryJournal(bytes, read));
  EXPECT_EQ(read.fileName, "QZDATA.DAT");
  EXPECT_EQ(read.identity, kIdentity);
  EXPECT_FALSE(read.tornTail);
  ExpectEntries(read, slots, slots.size());
}

// A kill or a power cut can cut the file anywhere after the header: whole entries are kept,
// a cut-off last one is dropped.
TEST(RecoveryJournalFormat, CutAtEveryLengthKeepsTheWholeEntries) {
  const std::vector<CacheSlot> slots = SomeSlots();
  const std::string bytes = Journal(slots);
  for (size_t length = 0; length <= bytes.size(); ++length) {
    RecoveredChanges read;
    bool ok = ParseRecoveryJournal(bytes.substr(0, length), read);
    // Without a whole header there is no file name or identity to match the entries to, so the
    // journal is refused.
    if (length < kRecoveryHeaderSize) {
      EXPECT_FALSE(ok) << length;
      continue;
    }
    ASSERT_TRUE(ok) << length;
    // A cut one and a half entries past the header gives 1 whole entry and a torn tail. A cut
    // right at the header's end gives 0 entries and no torn tail, and still counts as readable.
    size_t whole = (length - kRecoveryHeaderSize) / kRecoveryEntrySize;
    ExpectEntries(read, slots, whole);
    EXPECT_EQ(read.tornTail, (length - kRecoveryHeaderSize) % kRecoveryEntrySize != 0) << length;
  }
}

// Damage in the last entry is treated like an unfinished write and costs that entry alone. Damage
// with further entries behind it cannot come from a cut, so nothing in the file is used.
TEST(RecoveryJournalFormat, AGarbledLastEntryIsDroppedAndAnEarlierOneRefusesTheFile) {
  const std::vector<CacheSlot> slots = SomeSlots();
  const std::string bytes = Journal(slots);
  struct Case {
    size_t offset;
    bool readable;
    size_t entries;
  };
  // SomeSlots gives three entries, so two whole ones lie between the header and the last.
  const size_t last = kRecoveryHeaderSize + 2 * kRecoveryEntrySize;
  const Case cases[] = {
      {last + 100, true, 2},                                 // record bytes of the last entry
      {last, true, 2},                                       // its kind
      {bytes.size() - 1, true, 2},                           // its check
      {kRecoveryHeaderSize + 50, false, 0},                  // the first entry, two behind it
      {kRecoveryHeaderSize + kRecoveryEntrySize, false, 0},  // the second's kind
      {3, false, 0},                                         // the magic
      {15, false, 0},                                        // the name
      {25, false, 0},                                        // the size
      {kRecoveryHeaderSize - 1, false, 0},                   // the header's check
  };
  for (const Case& c : cases) {
    std::string damaged = bytes;
    // Flipping one bit guarantees that the byte changes, whatever it held.
    damaged[c.offset] = char(damaged[c.offset] ^ 0x40);
    RecoveredChanges read;
    ASSERT_EQ(ParseRecoveryJournal(damaged, read), c.readable) << c.offset;
    if (c.readable) ExpectEntries(read, slots, c.entries);
  }
}

TEST(RecoveryJournalFormat, RefusesNameLengthsOutsideTheField) {
  for (uint8_t length : {uint8_t(0), uint8_t(13), uint8_t(255)}) {
    std::string bytes = FormatRecoveryHeader("QZDATA.DAT", kIdentity);
    bytes[8] = char(length);
    // A header whose check was made over the bad length, as a careless writer would.
    uint64_t check = Checksum64(bytes.data(), kRecoveryHeaderSize - 8);
    // The check is stored low byte first in the header's last eight bytes. Since it now matches, a
    // refusal can come from the name length and not from the check.
    for (int i = 0; i < 8; ++i) bytes[kRecoveryHeaderSize - 8 + i] = char(check >> (8 * i));
    RecoveredChanges read;
    EXPECT_FALSE(ParseRecoveryJournal(bytes, read)) << int(length);
  }
}

// The third argument carries the result of the bytes before, so a long file can be summed in
// pieces. The first piece here is 64 bytes, a multiple of eight; splitting inside a group of eight
// is not covered.
TEST(RecoveryJournalFormat, ChecksumChainsOverChunksOfEightBytes) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(char(i * 7 + 3));
  uint64_t whole = Checksum64(bytes.data(), bytes.size());
  uint64_t chained = Checksum64(bytes.data() + 64, bytes.size() - 64, Checksum64(bytes.data(), 64));
  EXPECT_EQ(whole, chained);
  // Changes the very last byte, to show that the end of the input counts too.
  bytes[999] = char(bytes[999] ^ 1);
  EXPECT_NE(Checksum64(bytes.data(), bytes.size()), whole);
}

// A question file may grow after its journal was started. Summing just the first.size bytes still
// recognises it: 300 records are 89100 bytes, and the two added behind them do not alter the
// result.
TEST(RecoveryJournalFile, IdentifiesAFileAndItsPrefixAfterAppends) {
  TempDir dir;
  // Larger than one read chunk, and not a multiple of 8, so the chained reads are exercised.
  std::string bytes = PackQuestions(NumberedQuestions(300));
  dir.Write("QZDATA.DAT", bytes);
  FileIdentity first;
  ASSERT_EQ(IdentifyWholeFile(dir.Path(), "QZDATA.DAT", first), kOk);
  EXPECT_EQ(first.size, int64_t(bytes.size()));
  EXPECT_EQ(first.checksum, Checksum64(bytes.data(), bytes.size()));

  dir.Write("QZDATA.DAT", bytes + PackQuestions(NumberedQuestions(2)));
  FileIdentity prefix;
  ASSERT_EQ(IdentifyFile(dir.Path(), "qzdata.dat", first.size, prefix), kOk);
  EXPECT_EQ(prefix, first);

  // The size stays the same, so the checksum alone has to tell the files apart.
  bytes[5000] = char(bytes[5000] ^ 1);
  dir.Write("QZDATA.DAT", bytes);
  ASSERT_EQ(IdentifyFile(dir.Path(), "QZDATA.DAT", first.size, prefix), kOk);
  EXPECT_NE(prefix, first);
  // One byte more than the file holds is an error, not an identity of the shorter file.
  EXPECT_EQ(IdentifyFile(dir.Path(), "QZDATA.DAT", first.size + 1, prefix), kShortRead);
}

TEST(RecoveryJournalFile, NamesFollowTheQuestionFile) {
  EXPECT_EQ(RecoveryJournalName("QZDATA.DAT"), "QZDATA.RCV");
  EXPECT_EQ(RecoveryJournalName("UPLOAD.DAT"), "UPLOAD.RCV");
}

TEST(RecoveryJournalFile, CreatesPrivatelyAppendsReplacesAndRemoves) {
  TempDir dir;
  std::vector<CacheSlot> slots = SomeSlots();
  {
    RecoveryJournal journal;
    // Create takes the first entries along with the header; later ones are added with Append.
    ASSERT_EQ(journal.Create(dir.Path(), "QZDATA.RCV", "QZDATA.DAT", kIdentity, {slots[0]}), kOk);
    ASSERT_EQ(journal.Append(slots[1].position, slots[1].record), kOk);
    ASSERT_EQ(journal.Append(slots[2].position, slots[2].record), kOk);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("QZDATA.RCV").c_str(), &st), 0);
    // Read and write for the owner and nothing for others, as the journal holds callers' names and
    // texts.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }  // closed, not removed: the file stays for the next start
  RecoveredChanges read;
  ASSERT_TRUE(ParseRecoveryJournal(dir.Read("QZDATA.RCV"), read));
  ExpectEntries(read, slots, 3);

  RecoveryJournal journal;
  // Differs from kIdentity in both size and checksum, so a header left from the earlier journal
  // would be noticed.
  const FileIdentity other{297, 42};
  // This object has not opened the journal before: Replace works on a file left by another one,
  // drops its three entries and stays open for the Append that follows.
  ASSERT_EQ(journal.Replace(dir.Path(), "QZDATA.RCV", "QZDATA.DAT", other, {slots[2]}), kOk);
  ASSERT_EQ(journal.Append(7, slots[0].record), kOk);
  ASSERT_TRUE(ParseRecoveryJournal(dir.Read("QZDATA.RCV"), read));
  EXPECT_EQ(read.identity, other);
  ExpectEntries(read, {slots[2], {7, slots[0].record}}, 2);
  EXPECT_FALSE(dir.Exists("QZDATA.RC$"));

  ASSERT_EQ(journal.Remove(), kOk);
  EXPECT_FALSE(dir.Exists("QZDATA.RCV"));
  // Remove also closes the journal, so a late Append fails instead of bringing the file back.
  EXPECT_EQ(journal.Append(1, slots[0].record), kFileNotOpen);
}

// The journal's name is a link to another file. Create must fail on the taken name and leave the
// target's content as it was.
TEST(RecoveryJournalFile, NeverWritesThroughAnExistingNameOrALink) {
  TempDir dir;
  dir.Write("victim", "keep me");
  ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File("QZDATA.RCV").c_str()), 0);
  RecoveryJournal journal;
  EXPECT_NE(journal.Create(dir.Path(), "QZDATA.RCV", "QZDATA.DAT", kIdentity, SomeSlots()), kOk);
  EXPECT_FALSE(journal.IsOpen());
  EXPECT_EQ(dir.Read("victim"), "keep me");

  std::string bytes;
  int64_t modified = 0;
  // The link's target exists and is readable, yet reading through it is refused. The code differs
  // from that of a missing journal, so a caller can tell the two apart.
  EXPECT_EQ(ReadRecoveryJournal(dir.Path(), "QZDATA.RCV", bytes, modified), kAccessDenied);
  EXPECT_EQ(ReadRecoveryJournal(dir.Path(), "UPLOAD.RCV", bytes, modified), kFileNotFound);
}

}  // namespace
}  // namespace qz::testing
