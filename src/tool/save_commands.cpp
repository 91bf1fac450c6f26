// qztool merge and compact: what M and S do at the end of an editor run without changes,
// through the editor's own save core, with its counts as plain lines.
#include <CLI/CLI.hpp>
#include <memory>

#include "door/save_core.h"
#include "platform/dos_files.h"
#include "tool/question_dupes.h"
#include "tool/tool.h"

namespace qz {

namespace {

struct CompactOptions {
  std::string file = kRegularFile;
};

struct MergeOptions {
  bool skipDuplicates = false;
};

// The questions of "QZDATA.DAT" that uploads are compared with, read under the lock so that
// no other writer changes them.
int ReadRegular(ToolRun& run, std::vector<QuestionRecord>& records) {
  if (int rc = ReadQuestions(run.dir, kRegularFile, records))
    return Complain(run, kRegularFile, DescribeFileError(rc));
  return kExitOk;
}

int Save(ToolRun& run, const std::string& target, bool mergeFirst, const char* program,
         bool skipDuplicates = false) {
  // A save that a killed writer left decided is completed first, so that this one starts
  // from the files that save made.
  DoorWriter door;
  std::vector<std::string> changed{target};
  if (mergeFirst) changed.push_back(kUploadFile);
  if (int code = OpenDoorForWriting(run, run.dir, door, program, changed, target)) return code;
  SaveRequest request;
  request.dir = run.dir;
  request.target = ResolveName(run.dir, target);
  // The name as the operator knows it, whatever its case on disk.
  if (EqualsIgnoreCase(request.target, kRegularFile)) request.target = kRegularFile;
  if (EqualsIgnoreCase(request.target, kUploadFile)) request.target = kUploadFile;
  request.mergeFirst = mergeFirst;
  std::vector<QuestionRecord> regular;
  if (skipDuplicates)
    if (int code = ReadRegular(run, regular)) return code;
  UploadDuplicates skipping(regular);
  SaveSteps steps;
  if (skipDuplicates) {
    request.skipUpload = [&skipping](const QuestionRecord& q) { return skipping.Skip(q); };
    // The save reads the uploads again when the game added some meanwhile.
    steps.beforeCommit = [&skipping] { skipping.PassEnded(); };
  }
  steps.uploadsOpened = [&run](bool found) {
    if (!found) std::fprintf(run.out, "UPLOAD.DAT not found.\n");
  };
  // Ctrl-C or a BBS event's kill ends the save at its next look, before it is decided, with
  // its temporary files removed and the door's files as they were.
  StopSignalCatcher catcher;
  int signal = 0;
  steps.checkStop = [&run, &signal] { return (signal = run.stopRequested()) != 0; };
  SaveResult result;
  if (ErrorValue error = door.Save(request, steps, result))
    return ComplainOfSave(run, error, signal);
  std::fprintf(run.out, "Rewriting %s.....Done.\n%lld Records Written.\n", request.target.c_str(),
               (long long)result.written);
  if (result.merged)
    std::fprintf(run.out, "%lld upload%s added to %s.\n", (long long)result.uploadsAdded,
                 result.uploadsAdded == 1 ? "" : "s", request.target.c_str());
  if (skipDuplicates && result.merged) {
    for (const std::string& line : skipping.LeftOut()) std::fprintf(run.out, "%s\n", line.c_str());
    const bool one = result.skipped == 1;
    std::fprintf(run.out,
                 "%lld %s left out as %s of questions in QZDATA.DAT or of earlier uploads; "
                 "%s kept in UPLOAD.BAK.\n",
                 (long long)result.skipped, one ? "upload" : "uploads",
                 one ? "a duplicate" : "duplicates", one ? "it is" : "they are");
  }
  return kExitOk;
}

}  // namespace

void AddSaveCommands(CLI::App& app, ToolRun& run) {
  CLI::App* merge = app.add_subcommand(
      "merge",
      "Add the questions of UPLOAD.DAT after those of QZDATA.DAT, number them all 1, 2, 3, "
      "..., move the players' question flags along in QZUSER.DAT and file the uploads away "
      "in UPLOAD.BAK: what M does at the end of a QZM run without changes. Without "
      "UPLOAD.DAT, QZDATA.DAT is compacted as by compact.");
  auto mergeOptions = std::make_shared<MergeOptions>();
  merge->add_flag("--skip-duplicates", mergeOptions->skipDuplicates,
                  "Leave out uploads that exactly duplicate a question of QZDATA.DAT or an "
                  "earlier upload (see dupes), naming each; they stay in UPLOAD.BAK");
  merge->callback([&run, mergeOptions] {
    run.exitCode = Save(run, kRegularFile, true, "qztool merge", mergeOptions->skipDuplicates);
  });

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
