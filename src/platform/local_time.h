// Moments as the sysop reads them in messages, logs and records: local time, to the minute
// or to the second.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

enum class TimeDetail { kMinutes, kSeconds };

// "2026-12-18 01:02" (kMinutes) or "2026-12-18 01:02:03" (kSeconds) for `seconds` since the
// epoch; "" when the time cannot be told.
std::string LocalTimeText(int64_t seconds, TimeDetail detail = TimeDetail::kMinutes);
// The same for now.
std::string LocalTimeNow(TimeDetail detail = TimeDetail::kMinutes);

}  // namespace qz
