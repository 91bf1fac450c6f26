#include "editor/door_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qz {

bool AppendDoorLog(const std::string& dir, const std::string& entry, std::string& error) {
  const std::string path = (dir.empty() ? "." : dir) + "/" + kDoorLogName;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno == ELOOP ? "is a symbolic link, which the door does not write through"
                           : std::strerror(errno);
    return false;
  }
  // One write, so that the line goes in whole whatever the other nodes append meanwhile.
  const std::string line = entry + "\n";
  ssize_t n = ::write(fd, line.data(), line.size());
  int writeError = errno;
  ::close(fd);
  if (n == ssize_t(line.size())) return true;
  error = n < 0 ? std::strerror(writeError) : "the line was cut short";
  return false;
}

}  // namespace qz
