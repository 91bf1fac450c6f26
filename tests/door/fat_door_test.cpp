// A door directory on a FAT file system, mounted through fusefat: no owners, no permission
// bits, no hard links, names without regard to case. Every writer must work there as on an
// ordinary disk, and leave the same files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "door/door_lock.h"
#include "door/door_writer.h"
#include "door/private/save_journal.h"
#include "door/save_core.h"
#include "platform/dos_files.h"
#include "support/door_builder.h"
#include "support/editor_flow.h"
#include "support/test_support.h"

namespace qz::testing {
namespace {

// A directory given by path, on whatever file system it lies.
struct DoorAt {
  std::string dir;
  std::string Path(const std::string& name) const { return ResolvePath(dir, name); }
  // Made afresh: fusefat does not cut a file that is opened with O_TRUNC.
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::remove(Path(name));
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool Exists(const std::string& name) const { return FileExists(dir, name); }
  // The names, in capitals and sorted: FAT keeps its own case.
  std::vector<std::string> Names() const {
    std::vector<std::string> names = ListDirectory(dir);
    for (std::string& name : names)
      for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::sort(names.begin(), names.end());
    return names;
  }
};

bool ToolInstalled(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A FAT16 image of 20 MB mounted with fusefat for the lifetime of the object; `why` says
// what was missing when it could not be.
class FatMount {
 public:
  FatMount() {
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      why_ = "/dev/fuse is missing or closed to this user";
      return;
    }
    for (const char* tool : {"fusefat", "mkfs.vfat", "fusermount"})
      if (!ToolInstalled(tool)) {
        why_ = std::string(tool) + " is not installed";
        return;
      }
    image_ = scratch_.File("door.img");
    door_.dir = scratch_.File("door");
    std::filesystem::create_directory(door_.dir);
    if (Shell("mkfs.vfat -F 16 -C '" + image_ + "' 20480") != 0 ||
        Shell("fusefat -o rw+ '" + image_ + "' '" + door_.dir + "'") != 0) {
      why_ = "fusefat could not mount a FAT image here";
      return;
    }
    mounted_ = true;
  }
  ~FatMount() {
    if (mounted_ && Shell("fusermount -u '" + door_.dir + "'") != 0)
      Shell("umount -l '" + door_.dir + "'");
  }
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const DoorAt& Door() const { return door_; }

 private:
  static int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
  }
  TempDir scratch_;
  std::string image_;
  DoorAt door_;
  bool mounted_ = false;
  std::string why_;
};

std::vector<QuestionRecord> Uploads(int count, const std::string& text) {
  auto uploads = NumberedQuestions(count);
  for (auto& u : uploads) u.question1.Set(text + " " + std::to_string(u.number));
  return uploads;
}

void LayDoor(const DoorAt& door) {
  DoorLayout layout;
  layout.uploads = 3;
  layout.backupUploads = 2;
  for (const auto& [name, bytes] : DoorFiles(layout)) door.Write(name, bytes);
}

using Files = std::map<std::string, std::string>;

Files Take(const DoorAt& door) {
  Files files;
  for (const char* name : {"QZDATA.DAT", "QZUSER.DAT", "UPLOAD.DAT", "UPLOAD.BAK"})
    files[name] = door.Exists(name) ? door.Read(name) : "(absent)";
  return files;
}

// One editor run on `door`; a step that starts with "+" lays fresh uploads instead.
int RunStep(const DoorAt& door, const std::string& step) {
  if (step == "+uploads") {
    door.Write("UPLOAD.DAT", PackQuestions(Uploads(2, "Later")));
    return 0;
  }
  ScriptedBackend keys;
  Script(keys, step);
  Console console(keys);
  return RunEditor(console, door.dir, {}).exitCode;
}

struct Scenario {
  const char* name;
  std::vector<std::string> steps;
};

void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.name;
}

class FatDoor : public ::testing::TestWithParam<Scenario> {};

// The editor's S, M (twice, the second with a backup to extend), C and a recovery leave on
// FAT exactly the files they leave on an ordinary disk, and nothing else.
TEST_P(FatDoor, TheEditorLeavesTheFilesOfAnOrdinaryDisk) {
  FatMount fat;
  if (!fat.Mounted()) GTEST_SKIP() << fat.Why();
  TempDir plain;
  const DoorAt reference{plain.Path()};
  LayDoor(reference);
  LayDoor(fat.Door());
  for (const std::string& step : GetParam().steps) {
    int expected = RunStep(reference, step);
    EXPECT_EQ(RunStep(fat.Door(), step), expected) << step;
  }
  EXPECT_EQ(Take(fat.Door()), Take(reference));
  EXPECT_EQ(fat.Door().Names(), reference.Names());
}

INSTANTIATE_TEST_SUITE_P(Writers, FatDoor,
                         ::testing::Values(Scenario{"Save", {"1DND<Esc>S"}},
                                           Scenario{"MergeTwice",
                                                    {"1D<Esc>M", "+uploads", "1<Esc>M"}},
                                           Scenario{"CategoryMove", {"1c1<Enter>7<Enter><Esc>A"}},
                                           Scenario{"Recovery", {"1DND", "1Y<Esc>S"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the uploads of a merge lie: a FAT image, or an ordinary disk whose link(2) fails as
// FAT's does (through the file layer's seam), so that the way without links is proved
// wherever the tests run.
class NoHardLinks : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      fat_ = std::make_unique<FatMount>();
      if (!fat_->Mounted()) GTEST_SKIP() << fat_->Why();
      door_ = fat_->Door();
    } else {
      door_.dir = plain_.Path();
      noLinks_ = std::make_unique<ScopedFileFault>(
          [](std::string_view call, const std::string&) { return call == "link" ? EPERM : 0; });
    }
    LayDoor(door_);
  }

  // A merge as the editor's M makes it, with `beforeCommit` in the middle.
  SaveResult Merge(std::function<void()> beforeCommit = {}) {
    SaveRequest request;
    request.dir = door_.dir;
    request.target = "QZDATA.DAT";
    request.mergeFirst = true;
    SaveSteps steps;
    steps.beforeCommit = std::move(beforeCommit);
    DoorWriter writer;
    EXPECT_EQ(writer.Open(request.dir, {"test", {}}).result, DoorOpening::kOpen);
    SaveResult result;
    EXPECT_FALSE(writer.Save(request, steps, result));
    return result;
  }

  TempDir plain_;
  std::unique_ptr<FatMount> fat_;
  std::unique_ptr<ScopedFileFault> noLinks_;
  DoorAt door_;
};

// The game writes a fresh "UPLOAD.DAT" while the merge runs (the merge set the old one
// aside): the merge takes in what it read, and the fresh upload waits for the next merge.
TEST_P(NoHardLinks, AnUploadWrittenDuringTheMergeIsKept) {
  const std::string later = PackQuestions(Uploads(1, "Later"));
  bool wrote = false;
  SaveResult result = Merge([&] {
    if (!wrote) door_.Write("UPLOAD.DAT", later);
    wrote = true;
  });
  EXPECT_TRUE(result.merged);
  EXPECT_EQ(door_.Read("UPLOAD.DAT"), later);
  EXPECT_EQ(door_.Read("UPLOAD.BAK"),
            PackQuestions(NumberedQuestions(2)) + PackQuestions(Uploads(3, "Upload")));
  EXPECT_EQ(UnpackQuestions(door_.Read("QZDATA.DAT")).size(), 9u);
  EXPECT_FALSE(door_.Exists("UPLOAD.MRG"));

  // The completion repeated, as after a crash before the journal's removal: it removes the
  // set-aside uploads only, never the game's fresh file.
  door_.Write("QZSAVE.JNL", FormatJournal({{JournalRename::kReplace, "UPLOAD.TMP", "UPLOAD.BAK"},
                                           {JournalRename::kForget, "UPLOAD.MRG", "UPLOAD.BAK"}}));
  const Files before = Take(door_);
  DoorWriter writer;
  ASSERT_EQ(writer.Open(door_.dir, {"QZM", {}}).result, DoorOpening::kOpen);
  EXPECT_EQ(Take(door_), before);
  EXPECT_FALSE(door_.Exists("QZSAVE.JNL"));
}

// A merge that stops before its commit puts the set-aside uploads back in front of the
// fresh one; so does the next writer after a crash that left them under the pin's name.
TEST_P(NoHardLinks, UploadsOfAMergeThatStoppedArePutBack) {
  const std::string old = PackQuestions(Uploads(3, "Upload"));
  const std::string later = PackQuestions(Uploads(1, "Later"));
  const Files before = Take(door_);
  EXPECT_THROW(Merge([&] {
                 door_.Write("UPLOAD.DAT", later);
                 throw ProgramStop{kExitFailed, "stopped"};
               }),
               ProgramStop);
  EXPECT_EQ(door_.Read("UPLOAD.DAT"), old + later);
  EXPECT_EQ(door_.Read("QZDATA.DAT"), before.at("QZDATA.DAT"));
  EXPECT_EQ(door_.Read("UPLOAD.BAK"), before.at("UPLOAD.BAK"));

  // As a killed merge leaves it: the uploads under the pin's name, alone or with new ones.
  for (bool fresh : {false, true}) {
    door_.Write("UPLOAD.DAT", old);
    FileSeen uploads;
    ASSERT_EQ(LookAtFile(door_.Path("UPLOAD.DAT"), uploads), kOk);
    ASSERT_EQ(NoteUploadsToPin(door_.dir, uploads), kOk);
    ASSERT_EQ(RenameFile(door_.Path("UPLOAD.DAT"), JoinPath(door_.dir, "UPLOAD.MRG")), kOk);
    if (fresh) door_.Write("UPLOAD.DAT", later);
    DoorWriter writer;
    ASSERT_EQ(writer.Open(door_.dir, {"qztool", {"QZDATA.DAT"}}).result, DoorOpening::kOpen);
    EXPECT_EQ(door_.Read("UPLOAD.DAT"), fresh ? old + later : old) << fresh;
    EXPECT_FALSE(door_.Exists("UPLOAD.MRG"));
    EXPECT_FALSE(door_.Exists("UPLOAD.PIN"));
    EXPECT_FALSE(door_.Exists("QZSAVE.JNL"));
  }
}

INSTANTIATE_TEST_SUITE_P(Where, NoHardLinks, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Fat" : "LinksRefused"; });

// The lock works on FAT: a holder turns the editor and qztool away; qztool's compact and
// merge work once it is gone.
TEST(FatDoorTool, TheLockHoldsAndQztoolCompactsAndMerges) {
  FatMount fat;
  if (!fat.Mounted()) GTEST_SKIP() << fat.Why();
  const DoorAt& door = fat.Door();
  LayDoor(door);
  auto qztool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", door.dir});
    return RunProgram(QZ_QZTOOL_PATH, args);
  };
  {
    DoorWriter holder;
    ASSERT_EQ(holder.Open(door.dir, {"QZM", {}}).result, DoorOpening::kOpen);
    EXPECT_EQ(RunStep(door, "1<Esc>S"), kExitLockHeld);
    EXPECT_EQ(qztool({"merge"}).exitCode, kExitDoorInUse);
  }
  ProgramRun compact = qztool({"compact"});
  EXPECT_EQ(compact.exitCode, 0) << compact.err;
  ProgramRun merge = qztool({"merge"});
  EXPECT_EQ(merge.exitCode, 0) << merge.err;
  door.Write("UPLOAD.DAT", PackQuestions(Uploads(2, "Later")));
  ProgramRun second = qztool({"merge"});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(UnpackQuestions(door.Read("QZDATA.DAT")).size(), 11u);
  EXPECT_EQ(door.Read("UPLOAD.BAK"), PackQuestions(NumberedQuestions(2)) +
                                         PackQuestions(Uploads(3, "Upload")) +
                                         PackQuestions(Uploads(2, "Later")));
  EXPECT_FALSE(door.Exists("UPLOAD.DAT"));
  EXPECT_FALSE(door.Exists("UPLOAD.MRG"));
}

}  // namespace
}  // namespace qz::testing
