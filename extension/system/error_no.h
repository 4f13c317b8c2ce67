#ifndef EXTENSION_SYSTEM_ERROR_NO_H_
#define EXTENSION_SYSTEM_ERROR_NO_H_

#include "zorvane_export.h"

namespace base {
namespace extension {

// The calling thread's C library error number (errno).
ZORVANE_EXPORT int GetErrorNo();
// Sets it, so a caller can clear it before a call and read it back after.
ZORVANE_EXPORT void SetErrorNo(int error_no);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_SYSTEM_ERROR_NO_H_
