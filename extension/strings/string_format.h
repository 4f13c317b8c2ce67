#ifndef EXTENSION_STRINGS_STRING_FORMAT_H_
#define EXTENSION_STRINGS_STRING_FORMAT_H_

#include <cstdarg>
#include <string>

#include "zorvane_export.h"

namespace nbase {

// printf-style formatting; the result grows to whatever length the text needs.
ZORVANE_EXPORT std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Empties output, formats into it and returns a copy of it.
ZORVANE_EXPORT std::string StringPrintf(std::string& output, const char* format, ...) __attribute__((format(printf, 2, 3)));
ZORVANE_EXPORT void StringPrintfV(std::string& output, const char* format, va_list ap) __attribute__((format(printf, 2, 0)));
ZORVANE_EXPORT void StringAppendF(std::string& output, const char* format, ...) __attribute__((format(printf, 2, 3)));
ZORVANE_EXPORT void StringAppendV(std::string& output, const char* format, va_list ap) __attribute__((format(printf, 2, 0)));

// The text, or "" for a null pointer.
ZORVANE_EXPORT std::string Char2String(const char* text);

}  // namespace nbase

#endif  // EXTENSION_STRINGS_STRING_FORMAT_H_
