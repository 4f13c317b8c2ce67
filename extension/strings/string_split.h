#ifndef EXTENSION_STRINGS_STRING_SPLIT_H_
#define EXTENSION_STRINGS_STRING_SPLIT_H_

#include <list>
#include <string>
#include <vector>

#include "extension/strings/utf16_string.h"
#include "zorvane_export.h"

namespace nbase {

// Tokens are the maximal runs of characters not in the delimiter set; runs of
// delimiters give nothing. Empties output; returns the number of tokens.
ZORVANE_EXPORT int StringTokenize(const std::string& input, const std::string& delimiters, std::list<std::string>& output);
ZORVANE_EXPORT std::list<std::string> StringTokenize(const char* input, const char* delimiters);
ZORVANE_EXPORT int StringTokenize(const UTF16String& input, const UTF16String& delimiters, std::list<UTF16String>& output);
// Unlike the forms above, splits at every delimiter and keeps empty pieces
// (",a,,b," gives "", "a", "", "b", "").
ZORVANE_EXPORT std::list<UTF16String> StringTokenize(const UTF16Char* input, const UTF16Char* delimiters);

}  // namespace nbase

namespace base {
namespace extension {

// Splits at every occurrence of the whole delimiter text; empty pieces are
// never produced. Empties output.
ZORVANE_EXPORT void SplitString(const std::string& input, const std::string& delimiter, std::vector<std::string>& output);
ZORVANE_EXPORT void SplitString(const nbase::UTF16String& input, const nbase::UTF16String& delimiter,
                 std::vector<nbase::UTF16String>& output);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_STRINGS_STRING_SPLIT_H_
