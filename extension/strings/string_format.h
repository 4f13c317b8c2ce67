#ifndef EXTENSION_STRINGS_STRING_FORMAT_H_
#define EXTENSION_STRINGS_STRING_FORMAT_H_

#include <cstdarg>
#include <string>

namespace nbase {

// printf-style formatting; the result grows to whatever length the text needs.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Empties output, formats into it and returns a copy of it.
std::string StringPrintf(std::string& output, const char* format, ...) __attribute__((format(printf, 2, 3)));
void StringPrintfV(std::string& output, const char* format, va_list ap) __attribute__((format(printf, 2, 0)));
void StringAppendF(std::string& output, const char* format, ...) __attribute__((format(printf, 2, 3)));
void StringAppendV(std::string& output, const char* format, va_list ap) __attribute__((format(printf, 2, 0)));

// The text, or "" for a null pointer.
std::string Char2String(const char* text);

}  // namespace nbase

#endif  // EXTENSION_STRINGS_STRING_FORMAT_H_
