#include "tool/import_undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cinttypes>
#include <ctime>
#include <memory>
#include <sstream>
#include <vector>

#include "door/door_files.h"
#include "door/question_file.h"
#include "platform/dos_files.h"
#include "platform/local_time.h"
#include "tool/terminal_text.h"

namespace qz {

namespace {

constexpr const char* kRecordMagic = "qztool import record 1";

std::string WithExtension(const std::string& target, const char* extension) {
  std::string stem = target.substr(0, target.rfind('.'));
  for (char& c : stem) c = char(std::toupper(uint8_t(c)));
  return stem + extension;
}

std::string Hex(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

std::string Identity(const FileIdentity& id) {
  return std::to_string(id.size) + " " + Hex(id.checksum);
}

bool ReadIdentity(std::istringstream& in, FileIdentity& id) {
  std::string checksum;
  if (!(in >> id.size >> checksum) || checksum.size() != 16 || id.size < 0) return false;
  id.checksum = std::strtoull(checksum.c_str(), nullptr, 16);
  return true;
}

int64_t QuestionsIn(int64_t bytes) {
  return bytes / int64_t(kQuestionRecordSize);
}

}  // namespace

std::string ImportCopyName(const std::string& target) {
  return WithExtension(target, ".IMP");
}

std::string ImportRecordName(const std::string& target) {
  return WithExtension(target, ".IMR");
}

// One "key value" a line; "from" last, since a file name may hold spaces.
std::string FormatImportRecord(const ImportRecord& r) {
  return std::string(kRecordMagic) + "\nfile " + r.file + "\nwhen " + r.when + "\nadded " +
         std::to_string(r.added) + "\ncreated " + (r.created ? "1" : "0") + "\nbefore " +
         Identity(r.before) + "\nafter " + Identity(r.after) + "\nundone " +
         (r.undone ? "1" : "0") + "\nfrom " + r.from + "\n";
}

bool ParseImportRecord(const std::string& text, ImportRecord& r) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kRecordMagic) return false;
  int seen = 0;
  while (std::getline(lines, line)) {
    size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    std::string key = line.substr(0, space), value = line.substr(space + 1);
    std::istringstream in(value);
    bool ok = true;
    if (key == "file")
      r.file = value;
    else if (key == "when")
      r.when = value;
    else if (key == "from")
      r.from = value;
    else if (key == "added")
      ok = bool(in >> r.added);
    else if (key == "created")
      r.created = value == "1";
    else if (key == "undone")
      r.undone = value == "1";
    else if (key == "before")
      ok = ReadIdentity(in, r.before);
    else if (key == "after")
      ok = ReadIdentity(in, r.after);
    else
      return false;
    if (!ok) return false;
    ++seen;
  }
  return seen == 8 &&
         (EqualsIgnoreCase(r.file, kRegularFile) || EqualsIgnoreCase(r.file, kUploadFile));
}

int KeepImportForUndo(ToolRun& run, DoorWriter& door, ImportRecord record) {
  const std::string& target = record.file;
  const auto cannot = [&run, &target](const std::string& why) {
    return Complain(run, target, why + "; this import cannot be undone", kExitOk);
  };
  // Looked at and copied piece by piece, never held whole in memory.
  FileIdentity now, head;
  int rc = IdentifyWholeFile(run.dir, target, now);
  if (rc == kOk) rc = IdentifyFile(run.dir, target, record.before.size, head);
  if (rc != kOk) return cannot("written, but not read back (" + DescribeFileError(rc) + ")");
  // The save carries in what the game appended meanwhile: the file is then more than the
  // old one and the import's questions, and the copy would lose those uploads.
  const int64_t expected = record.before.size + record.added * int64_t(kQuestionRecordSize);
  if (now.size != expected || head != record.before)
    return cannot("the game changed it during the import");
  record.after = now;
  record.when = LocalTimeNow();
  // The copy first: a record is never left naming a copy that is not there yet.
  const std::string copy = ResolveName(run.dir, ImportCopyName(target));
  bool matched = false;
  rc = door.CopyLeadingBytes(target, record.before.size, record.before.checksum, copy, matched);
  if (rc != kOk) return cannot(copy + ": " + DescribeFileError(rc));
  if (!matched) return cannot("the game changed it during the import");
  const std::string name = ResolveName(run.dir, ImportRecordName(target));
  if ((rc = door.ReplaceFile(name, FormatImportRecord(record))))
    return cannot(name + ": " + DescribeFileError(rc));
  return kExitOk;
}

namespace {

struct UndoOptions {
  std::string file;  // "" for the one file that has an import to undo
};

// The record of `target`'s last import: kFileNotFound when there is none.
int ReadRecord(ToolRun& run, const std::string& target, ImportRecord& record, bool& valid) {
  std::string text;
  int rc = ReadFileBytes(run.dir, ImportRecordName(target), text);
  valid = rc == kOk && ParseImportRecord(text, record);
  return rc;
}

// The file named, or the only one with an import not yet undone.
int ChooseTarget(ToolRun& run, const std::string& named, std::string& target) {
  if (!named.empty()) {
    target = EqualsIgnoreCase(named, kUploadFile) ? kUploadFile : kRegularFile;
    return kExitOk;
  }
  std::vector<std::string> open;
  for (const char* file : {kRegularFile, kUploadFile}) {
    ImportRecord record;
    bool valid = false;
    if (ReadRecord(run, file, record, valid) == kOk && valid && !record.undone)
      open.push_back(file);
  }
  if (open.size() == 1) return target = open[0], kExitOk;
  if (open.empty())
    return Complain(run, kRegularFile,
                    "no import to undo (neither QZDATA.IMR nor UPLOAD.IMR names one not undone "
                    "already)");
  return Complain(run, kRegularFile,
                  "both QZDATA.DAT and UPLOAD.DAT have an import to undo; name the file: "
                  "qztool undo-import QZDATA.DAT");
}

std::string ImportNamed(const ImportRecord& r) {
  return "the import of " + r.from + " on " + r.when;
}

// Why the file is no longer what the import wrote, or "" when it still is.
std::string ChangedSince(ToolRun& run, const ImportRecord& r) {
  FileIdentity now;
  int rc = IdentifyWholeFile(run.dir, r.file, now);
  if (rc == kFileNotFound)
    return "is gone since " + ImportNamed(r) + " (a merge files the uploads away)";
  if (rc != kOk) return "cannot be read (" + DescribeFileError(rc) + ")";
  if (now == r.after) return "";
  FileIdentity head;
  if (now.size > r.after.size && IdentifyFile(run.dir, r.file, r.after.size, head) == kOk &&
      head == r.after) {
    const int64_t more = QuestionsIn(now.size - r.after.size);
    return "has " + std::to_string(more) + " more question" + (more == 1 ? "" : "s") + " since " +
           ImportNamed(r) + " (uploads the game added, or another import); undoing would lose them";
  }
  return "has changed since " + ImportNamed(r) +
         " (a merge, compact or editor save); undoing would lose that change";
}

// A file held open for reading while its name is replaced.
struct OpenFile {
  explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  const int fd;
};

// The size of the file behind `fd` now, or -1.
int64_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

// Puts the copy `copyName` in place of the file, streamed, when it is the file as the record
// says it was before the import; `matched` says whether it was. The game may append an
// upload to the old file between the last look and the rename: what it wrote past the
// import's end is then read from the old file, which `fd` holds open, and the file is put
// back once more with it (held whole in memory, for this rare case only).
int PutBack(ToolRun& run, DoorWriter& door, const ImportRecord& r, const std::string& copyName,
            int fd, bool& matched, int64_t& carried) {
  carried = 0;
  const std::string target = ResolveName(run.dir, r.file);
  int rc = door.CopyLeadingBytes(copyName, r.before.size, r.before.checksum, target, matched);
  if (rc != kOk || !matched) return rc;
  std::string bytes;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int64_t size = SizeOf(fd);
    if (size <= r.after.size + carried) return kOk;
    if (bytes.empty() && (rc = ReadFileBytes(run.dir, copyName, bytes))) return rc;
    std::string tail(size_t(size - r.after.size - carried), '\0');
    if (::pread(fd, tail.data(), tail.size(), r.after.size + carried) != ssize_t(tail.size()))
      return kReadFault;
    bytes += tail;
    carried += int64_t(tail.size());
    if ((rc = door.ReplaceFile(target, bytes))) return rc;
  }
  return kOk;
}

int UndoImport(ToolRun& run, const UndoOptions& options) {
  std::string target;
  if (int code = ChooseTarget(run, options.file, target)) return code;
  DoorWriter door;
  if (int code = OpenDoorForWriting(run, run.dir, door, "qztool undo-import", {target}, target))
    return code;
  ImportRecord r;
  bool valid = false;
  const std::string recordName = ImportRecordName(target);
  int rc = ReadRecord(run, target, r, valid);
  if (rc == kFileNotFound)
    return Complain(run, target, "no import to undo (" + recordName + " not found)");
  if (rc != kOk) return Complain(run, recordName, DescribeFileError(rc));
  if (!valid) return Complain(run, recordName, "not a record of an import; nothing changed");
  if (r.undone)
    return Complain(run, target, ImportNamed(r) + " was undone already; nothing changed");
  // Held open from before the look, so that an upload appended after it is still found.
  const OpenFile old(ResolvePath(run.dir, target));
  std::string why = ChangedSince(run, r);
  if (!why.empty() || old.fd < 0) return Complain(run, target, why + "; nothing changed");
  const std::string copyName = ResolveName(run.dir, ImportCopyName(target));
  // Its size looked at first, since only the part the record names is copied and checked.
  FileSeen copySeen;
  bool matched =
      LookAtFile(ResolvePath(run.dir, copyName), copySeen) != kOk || copySeen.size == r.before.size;
  int64_t carried = 0;
  if (matched) rc = PutBack(run, door, r, copyName, old.fd, matched, carried);
  if (rc == kOk && !matched)
    return Complain(run, copyName,
                    "is not the file as it was before " + ImportNamed(r) + "; nothing changed");
  if (rc == kShortRead || rc == kFileNotFound)
    return Complain(run, copyName,
                    (rc == kShortRead ? "is shorter than the file as it was before "
                                      : "is missing: the file as it was before ") +
                        ImportNamed(r) + "; nothing changed");
  if (rc != kOk) return Complain(run, target, DescribeFileError(rc));
  r.undone = true;
  if ((rc = door.ReplaceFile(ResolveName(run.dir, recordName), FormatImportRecord(r))))
    Complain(run, recordName, DescribeFileError(rc) + " (the undo itself is done)", kExitOk);
  std::fprintf(run.out, "%s is as it was before %s: %lld question%s taken out.\n", r.file.c_str(),
               EscapeForTerminal(ImportNamed(r)).c_str(), (long long)r.added,
               r.added == 1 ? "" : "s");
  if (carried > 0)
    std::fprintf(run.out, "%lld upload%s the game added meanwhile kept.\n",
                 (long long)QuestionsIn(carried), QuestionsIn(carried) == 1 ? "" : "s");
  return kExitOk;
}

}  // namespace

void AddUndoImportCommand(CLI::App& app, ToolRun& run) {
  auto options = std::make_shared<UndoOptions>();
  CLI::App* sub = app.add_subcommand(
      "undo-import",
      "Put back the question file as it was before the last import into it, while nothing "
      "else has changed the file since.");
  sub->add_option("FILE", options->file,
                  "QZDATA.DAT or UPLOAD.DAT; by default the one with an import to undo")
      ->transform(CLI::IsMember({kRegularFile, kUploadFile}, CLI::ignore_case));
  sub->callback([&run, options] { run.exitCode = UndoImport(run, *options); });
}

}  // namespace qz
