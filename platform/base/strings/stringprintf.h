#ifndef BASE_STRINGS_STRINGPRINTF_H_
#define BASE_STRINGS_STRINGPRINTF_H_

#include <cstdarg>
#include <string>

#include "zorvane_export.h"

namespace base {

// printf-style formatting that grows the result to whatever length the text needs.
ZORVANE_EXPORT std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
ZORVANE_EXPORT void StringAppendF(std::string* dst, const char* format, ...) __attribute__((format(printf, 2, 3)));
ZORVANE_EXPORT void StringAppendV(std::string* dst, const char* format, va_list ap) __attribute__((format(printf, 2, 0)));

}  // namespace base

#endif  // BASE_STRINGS_STRINGPRINTF_H_
