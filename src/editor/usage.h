// What the editor says about its command line.
#pragma once

#include <string>

namespace qz {

// The usage line and the help text, naming the program as `program`.
std::string EditorUsage(const std::string& program);
std::string EditorHelp(const std::string& program);

}  // namespace qz
