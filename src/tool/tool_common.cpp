#include "common/dos_files.h"
#include "editor/editor.h"
#include "tool/tool.h"

namespace qz {

int Complain(ToolRun& run, const std::string& file, const std::string& what, int code) {
  std::fprintf(run.err, "qztool: %s: %s\n", file.c_str(), what.c_str());
  return code;
}

std::string DescribeDosError(int error) {
  switch (error) {
    case kFileNotFound:
      return "not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kShortRead:
      return "ends in a partial record";
    case kShortWrite:
      return "disk full";
    case kFileNotOpen:
      return "file not open";
    default:
      return "DOS error " + std::to_string(error);
  }
}

std::string ConfigFileName(const ToolRun& run) {
  if (!run.configNumberGiven) return ConfigFileNameFor({});
  return ConfigFileNameFor({run.configNumber});
}

int LoadCategoryNames(const ToolRun& run, CategoryNames& names, bool& found) {
  names = CategoryNames{};
  std::string bytes;
  int rc = ReadFileBytes(run.dir, ConfigFileName(run), bytes);
  found = rc == kOk;
  if (rc == kFileNotFound) return kOk;
  if (rc == kOk) ReadCategoryNames(bytes, names);
  return rc;
}

int ReadQuestions(const std::string& dir, const std::string& name,
                  std::vector<QuestionRecord>& records) {
  records.clear();
  QuestionFile file;
  if (int rc = file.Open(dir, name, /*readOnly=*/true)) return rc;
  int64_t count = 0;
  if (int rc = file.Count(count)) return rc;
  records.reserve(size_t(count));
  for (;;) {
    bool atEnd = false;
    if (int rc = file.AtEnd(atEnd)) return rc;
    if (atEnd) break;
    records.emplace_back();
    // A partial last record fails here, as it does in the editor's counting pass.
    if (int rc = file.Read(records.back())) return rc;
  }
  return file.Close();
}

int TakeDoorLock(ToolRun& run, const std::string& dir, DoorLock& lock, const std::string& program,
                 const std::string& file) {
  LockHolder holder;
  int error = kOk;
  switch (lock.TryTake(dir, program, holder, error)) {
    case LockResult::kTaken:
      return kToolOk;
    case LockResult::kHeld:
      return Complain(run, file, "being edited by " + DescribeHolder(holder), kToolLocked);
    case LockResult::kError:
      break;
  }
  return Complain(run, kDoorLockFile, DescribeDosError(error));
}

}  // namespace qz
