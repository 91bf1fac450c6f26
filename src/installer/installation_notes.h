// What the sysop reads once the installer has written its files and given the terminal
// back: where the files landed on the host, and how to mount their drives in the two
// common DOS emulators, as lines to paste.
#pragma once

#include <string>
#include <vector>

#include "installer/dos_paths.h"

namespace qz {

// The drive (0 for A: to 25 for Z:) whose host directory holds `hostPath`: the most
// specific one when mapped directories nest; -1 when none does.
int DriveHolding(const DriveMap& drives, const std::string& hostPath);

// The notes for the files `hostPaths`, in the order written, and each drive they lie on.
std::vector<std::string> InstallationNotes(const DriveMap& drives,
                                           const std::vector<std::string>& hostPaths);

}  // namespace qz
