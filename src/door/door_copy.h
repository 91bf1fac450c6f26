// A copy of the first bytes of a door file, kept beside it (what qztool import keeps for
// undo-import: the question file as it was before the import). Written as every door file
// is, through a temporary file and a rename, and only through an opened door; read and
// written in pieces, so that a question file of 65,535 records is never held in memory.
#pragma once

#include <cstdint>
#include <string>

#include "door/door_writer.h"

namespace qz {

// Replaces `to` in `dir` with the first `size` bytes of `from` when their checksum
// (Checksum64, recovery_journal.h) is `checksum`: `matched` says whether it was, and when
// not, `to` is left as it was. kShortRead when `from` is shorter; kAccessDenied when
// `writer` is not open.
int CopyLeadingBytes(const DoorWriter& writer, const std::string& dir, const std::string& from,
                     int64_t size, uint64_t checksum, const std::string& to, bool& matched);

}  // namespace qz
