/*
 * Builds the values that carry a failure upward: each function sets the kind and the fields that
 * go with it, and the other fields keep their defaults.
 */
#include "platform/error_value.h"

#include <utility>

#include "platform/dos_files.h"

namespace qz {

ErrorValue FileFailure(int dos, std::string operation, std::string file) {
  ErrorValue error;
  error.kind = ErrorValue::kFile;
  error.dos = dos;
  error.system = SystemErrorBehind(dos);
  error.operation = std::move(operation);
  error.file = std::move(file);
  return error;
}

ErrorValue FileFailureOn(int dos, const std::string& where, const std::string& dir,
                         const std::string& name) {
  ErrorValue error = FileFailure(dos, "", name);  // the errno first: the look below may fail
  // Only the empty text passed above is replaced: `dos`, `system` and `file` stay as FileFailure
  // stored them, so `file` remains the plain name.
  error.operation = where + " " + NameInMessage(dir, name);
  return error;
}

ErrorValue Refusal(std::string file, std::string reason) {
  ErrorValue error;
  error.kind = ErrorValue::kRefused;
  error.file = std::move(file);
  error.reason = std::move(reason);
  return error;
}

ErrorValue StopRequested(int signal) {
  ErrorValue error;
  error.kind = ErrorValue::kStopped;
  error.signal = signal;
  return error;
}

}  // namespace qz
