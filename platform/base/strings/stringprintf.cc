/*
 * Formats into a stack buffer first and moves to the heap only for long text. The variadic
 * functions just wrap their arguments for StringAppendV, which does the work.
 */
#include "base/strings/stringprintf.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace base {

void StringAppendV(std::string* dst, const char* format, va_list ap) {
  char stack_buf[1024];
  va_list ap_copy;
  va_copy(ap_copy, ap);
  // Returns the full length needed without the NUL, so 1023 characters fit here and 1024 take the
  // second pass. Formatting uses up a va_list, so each pass gets its own copy.
  int result = vsnprintf(stack_buf, sizeof(stack_buf), format, ap_copy);
  va_end(ap_copy);
  if (result < 0) return;  // an encoding error: nothing sensible to append
  if (static_cast<size_t>(result) < sizeof(stack_buf)) {
    dst->append(stack_buf, result);
    return;
  }
  std::vector<char> heap_buf(static_cast<size_t>(result) + 1);
  va_copy(ap_copy, ap);
  result = vsnprintf(heap_buf.data(), heap_buf.size(), format, ap_copy);
  va_end(ap_copy);
  if (result >= 0) dst->append(heap_buf.data(), result);
}

std::string StringPrintf(const char* format, ...) {
  std::string result;
  va_list ap;
  va_start(ap, format);
  StringAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

void StringAppendF(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

}  // namespace base
