/*
 * Offers printf-style formatting on top of base::StringAppendV, which appends to its target. The
 * variadic forms collect their arguments in a va_list first, and the forms that replace the text
 * clear it beforehand.
 */
#include "extension/strings/string_format.h"

#include "base/strings/stringprintf.h"

namespace nbase {

std::string StringPrintf(const char* format, ...) {
  std::string output;
  va_list ap;
  va_start(ap, format);
  base::StringAppendV(&output, format, ap);
  va_end(ap);
  return output;
}

std::string StringPrintf(std::string& output, const char* format, ...) {
  // Clearing comes before formatting, so no argument may point into the old text of output.
  output.clear();
  va_list ap;
  va_start(ap, format);
  base::StringAppendV(&output, format, ap);
  va_end(ap);
  return output;
}

// Ending ap with va_end stays with the caller that started it.
void StringPrintfV(std::string& output, const char* format, va_list ap) {
  output.clear();
  base::StringAppendV(&output, format, ap);
}

void StringAppendF(std::string& output, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  base::StringAppendV(&output, format, ap);
  va_end(ap);
}

void StringAppendV(std::string& output, const char* format, va_list ap) {
  base::StringAppendV(&output, format, ap);
}

std::string Char2String(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace nbase
