/*
 * Turns the outcomes of file, save and lock operations into one-line messages and exit codes, and
 * loads the category names and question records. Messages about a named file go through Complain,
 * which escapes them and hands back the exit code, so a caller can report and return in one
 * statement. The loaders return DOS-style error numbers instead and leave the wording of a failure
 * to their caller.
 */
#include "door/door_config.h"
#include "platform/dos_files.h"
#include "tool/terminal_text.h"
#include "tool/tool.h"

namespace qz {

int Complain(ToolRun& run, const std::string& file, const std::string& what, int code) {
  // Both may carry bytes of the input, which would be commands to the sysop's terminal.
  std::fprintf(run.err, "qztool: %s: %s\n", EscapeForTerminal(file).c_str(),
               EscapeForTerminal(what).c_str());
  return code;
}

int ComplainOfSave(ToolRun& run, const ErrorValue& error, int signal) {
  // A stop is settled before StopFor, as it is the one case that uses the signal: signal 2 gives
  // kExitBySignal + 2.
  if (error.kind == ErrorValue::kStopped)
    return Complain(run, error.file,
                    "stopped by a signal before the save was decided; nothing was changed",
                    kExitBySignal + signal);
  FileStop stop = StopFor(error);
  // Without a DOS error the text stands alone; otherwise it goes in parentheses after the error's
  // meaning, as in "disk full (WHAT): SYSTEM WORDS".
  if (stop.dosError == 0) return Complain(run, stop.file, stop.what);
  std::string what = DescribeDosError(stop.dosError) + " (" + stop.what + ")";
  if (stop.systemError != 0) what += ": " + SystemErrorWords(stop.systemError);
  return Complain(run, stop.file, what);
}

// The texts are fragments without capital or full stop, because callers append ": " or " (" to
// them.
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
    case kInvalidFunction:
      return "not supported by the file system";
    case kInsufficientMemory:
      return "insufficient memory";
    case kNotSameDevice:
      return "not the same device";
    case kWriteFault:
      return "write fault";
    case kReadFault:
      return "read fault";
    case kGeneralFailure:
      return "general failure";
    case kFileExists:
      return "file exists";
    default:
      return "DOS error " + std::to_string(error);
  }
}

std::string DescribeFileError(int error) {
  // "not found" says all that the system's words would.
  if (error == kFileNotFound) return DescribeDosError(error);
  // Asked before any text is built, since an allocation in between may change errno.
  int systemError = SystemErrorBehind(error);
  std::string text = DescribeDosError(error);
  return systemError == 0 ? text : text + ": " + SystemErrorWords(systemError);
}

std::string ConfigFileName(const ToolRun& run) {
  // The flag decides, not an empty number, so an empty -c argument still counts as given.
  if (!run.configNumberGiven) return ConfigFileNameFor({});
  return ConfigFileNameFor({run.configNumber});
}

// A missing file is no error: the result is kOk with `found` false. Any other read failure is
// returned with the names still empty and `file` naming the file that failed.
int LoadCategoryNames(ToolRun& run, CategoryNames& names, bool& found, std::string& file) {
  names = CategoryNames{};
  file = ConfigFileName(run);
  std::string bytes;
  int rc = ReadFileBytes(run.dir, file, bytes);
  // A multi-node door has only numbered files; without -c the lowest node's names serve.
  if (rc == kFileNotFound && !run.configNumberGiven) {
    if (std::vector<NumberedConfigFile> numbered = FindNumberedConfigFiles(run.dir);
        !numbered.empty()) {
      // Only a notice: the returned code is dropped and run.exitCode stays as it was.
      Complain(run, file, "not found; the category names are those of " + numbered.front().name,
               kExitOk);
      // Set before the second read, so that a failure there is reported against the numbered file.
      file = numbered.front().name;
      rc = ReadFileBytes(run.dir, file, bytes);
    }
  }
  found = rc == kOk;
  if (rc == kFileNotFound) return kOk;
  if (rc == kOk) ReadCategoryNames(bytes, names);
  return rc;
}

// On an error `records` keeps what was read so far, and after a failed Read also the element meant
// for that record, so use it only when the result is kOk.
int ReadQuestions(const std::string& dir, const std::string& name,
                  std::vector<QuestionRecord>& records) {
  records.clear();
  QuestionFile file;
  if (int rc = file.Open(dir, name, /*readOnly=*/true)) return rc;
  int64_t count = 0;
  if (int rc = file.Count(count)) return rc;
  // The count only sizes the allocation; AtEnd is what ends the loop.
  records.reserve(size_t(count));
  for (;;) {
    bool atEnd = false;
    if (int rc = file.AtEnd(atEnd)) return rc;
    if (atEnd) break;
    records.emplace_back();
    // A partial last record fails here, as it does in the editor's counting pass.
    if (int rc = file.Read(records.back())) return rc;
  }
  // A failing close fails the whole read, even with every record in place.
  return file.Close();
}

int OpenDoorForWriting(ToolRun& run, const std::string& dir, DoorWriter& writer,
                       const std::string& program, const std::vector<std::string>& files,
                       const std::string& subject) {
  DoorOpening opening = writer.Open(dir, {program, files});
  // Leaving the switch means the door is open, so each refusal has to return from its own case.
  switch (opening.result) {
    case DoorOpening::kOpen:
      break;
    case DoorOpening::kHeld:
      // The lock says which program holds it, not which of the door's files it changes.
      return Complain(run, subject,
                      "not changed; the door directory is in use by " +
                          DescribeHolder(opening.holder) + " (" + kDoorLockFile + ")",
                      kExitDoorInUse);
    case DoorOpening::kUnwritable:
      return Complain(run, DirOf(dir),
                      "the door directory cannot be " +
                          std::string(opening.error.operation == "reading" ? "read" : "written") +
                          ", so it cannot be locked (" + SystemErrorWords(opening.error.system) +
                          "); nothing was changed");
    case DoorOpening::kRecoveryPending:
      return Complain(run, opening.file,
                      "unsaved changes of a QZM run that did not end; open QZM here and answer "
                      "its recovery question before changing this file",
                      kExitRecoveryPending);
    case DoorOpening::kFailed: {
      const ErrorValue& error = opening.error;
      std::string what = DescribeDosError(error.dos);
      if (error.system != 0) what += ": " + SystemErrorWords(error.system);
      return Complain(run, error.file, what + " (" + error.operation + "); nothing was changed");
    }
  }
  // From here the door is open, and what follows is only notices: a completed earlier save, a
  // foreign pin or a journal set aside does not change the exit code.
  if (opening.journal.completed)
    std::fprintf(run.err, "qztool: %s\n", CompletedSaveNote(opening.journal).c_str());
  if (opening.foreignPin) std::fprintf(run.err, "qztool: %s\n", ForeignPinNote(dir).c_str());
  if (opening.journal.setAside)
    Complain(run, kJournalName, opening.journal.what + "; kept as " + opening.journal.keptAs);
  return kExitOk;
}

}  // namespace qz
