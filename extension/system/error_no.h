#ifndef EXTENSION_SYSTEM_ERROR_NO_H_
#define EXTENSION_SYSTEM_ERROR_NO_H_

namespace base {
namespace extension {

// The calling thread's C library error number (errno).
int GetErrorNo();
// Sets it, so a caller can clear it before a call and read it back after.
void SetErrorNo(int error_no);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_SYSTEM_ERROR_NO_H_
