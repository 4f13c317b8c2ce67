/*
 * Reads and writes errno, which the platform keeps separately for each thread.
 */
#include "extension/system/error_no.h"

#include <cerrno>

namespace base {
namespace extension {

int GetErrorNo() { return errno; }
void SetErrorNo(int error_no) { errno = error_no; }

}  // namespace extension
}  // namespace base
