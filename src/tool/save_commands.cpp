// qztool merge and compact: what M and S do at the end of an editor run without changes,
// through the editor's own save core, with its counts as plain lines.
#include <CLI/CLI.hpp>
#include <memory>

#include "common/dos_files.h"
#include "editor/editor_state.h"
#include "editor/save_core.h"
#include "editor/save_journal.h"
#include "tool/tool.h"

namespace qz {

namespace {

struct CompactOptions {
  std::string file = kRegularFile;
};

// A request to end (Ctrl-C, a kill from a BBS event) noticed in the middle of a save.
struct StoppedBySignal {
  int signal;
};

// A save that a killed editor or tool left decided is completed first, as the editor does
// at start-up, so that this one starts from the files that save made.
bool CompletePendingSave(ToolRun& run) {
  JournalProblem problem;
  int rc = CompleteInterruptedSave(run.dir, problem);
  if (rc != kOk) {
    Complain(run, kJournalName, DescribeDosError(rc) + "; nothing was changed");
    return false;
  }
  if (problem.setAside) Complain(run, kJournalName, problem.what + "; kept as " + problem.keptAs);
  return true;
}

int Save(ToolRun& run, const std::string& target, bool mergeFirst, const char* program) {
  DoorLock lock;
  if (int code = TakeDoorLock(run, run.dir, lock, program, target)) return code;
  if (!CompletePendingSave(run)) return kToolFailed;
  SaveRequest request;
  request.dir = run.dir;
  request.target = ResolveName(run.dir, target);
  // The name as the operator knows it, whatever its case on disk.
  if (EqualsIgnoreCase(request.target, kRegularFile)) request.target = kRegularFile;
  if (EqualsIgnoreCase(request.target, kUploadFile)) request.target = kUploadFile;
  request.mergeFirst = mergeFirst;
  SaveSteps steps;
  steps.uploadsOpened = [&run](bool found) {
    if (!found) std::fprintf(run.out, "UPLOAD.DAT not found.\n");
  };
  // Ctrl-C or a BBS event's kill ends the save at its next look, before it is decided, with
  // its temporary files removed and the door's files as they were.
  StopSignalCatcher catcher;
  steps.checkStop = [&run] {
    if (int sig = run.stopRequested()) throw StoppedBySignal{sig};
  };
  try {
    SaveResult result = SaveQuestionFile(request, steps);
    std::fprintf(run.out, "Rewriting %s.....Done.\n%lld Records Written.\n", request.target.c_str(),
                 (long long)result.written);
  } catch (const SaveStop& stop) {
    std::string what =
        stop.dosError == 0 ? stop.what : DescribeDosError(stop.dosError) + " (" + stop.what + ")";
    return Complain(run, stop.file, what);
  } catch (const StoppedBySignal& stopped) {
    return Complain(run, request.target,
                    "stopped by a signal before the save was decided; nothing was changed",
                    kToolStoppedBySignal + stopped.signal);
  }
  return kToolOk;
}

}  // namespace

void AddSaveCommands(CLI::App& app, ToolRun& run) {
  CLI::App* merge = app.add_subcommand(
      "merge",
      "Add the questions of UPLOAD.DAT after those of QZDATA.DAT, number them all 1, 2, 3, "
      "..., move the players' question flags along in QZUSER.DAT and file the uploads away "
      "in UPLOAD.BAK: what M does at the end of a QZM run without changes. Without "
      "UPLOAD.DAT, QZDATA.DAT is compacted as by compact.");
  merge->callback([&run] { run.exitCode = Save(run, kRegularFile, true, "qztool merge"); });

  auto options = std::make_shared<CompactOptions>();
  CLI::App* compact = app.add_subcommand(
      "compact",
      "Number the questions of a question file 1, 2, 3, ... and, for QZDATA.DAT, move the "
      "players' question flags along in QZUSER.DAT and clear flags no question has: what S "
      "does at the end of a QZM run without changes.");
  compact->add_option("FILE", options->file, "The question file to compact")
      ->check(CLI::IsMember({kRegularFile, kUploadFile}, CLI::ignore_case))
      ->capture_default_str();
  compact->callback(
      [&run, options] { run.exitCode = Save(run, options->file, false, "qztool compact"); });
}

}  // namespace qz
