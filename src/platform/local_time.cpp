/*
 * Formats a moment as local date and time text, the current one by the same path.
 */
#include "platform/local_time.h"

#include <ctime>

namespace qz {

std::string LocalTimeText(int64_t seconds, TimeDetail detail) {
  std::time_t when = std::time_t(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return "";
  char text[32];
  const char* format = detail == TimeDetail::kSeconds ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M";
  // strftime returns 0 when the text does not fit, leaving the buffer unusable.
  return std::strftime(text, sizeof text, format, &local) > 0 ? text : "";
}

std::string LocalTimeNow(TimeDetail detail) {
  return LocalTimeText(int64_t(std::time(nullptr)), detail);
}

}  // namespace qz
