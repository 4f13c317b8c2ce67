/*
 * Cuts text into pieces in two ways: at single characters of a set, or at occurrences of a whole
 * delimiter text. Tokenize and Split each serve both string widths and drop empty pieces. The
 * StringTokenize overload for UTF-16 pointers has its own loop because it keeps them.
 */
#include "extension/strings/string_split.h"

namespace nbase {

namespace {

// An empty delimiter set matches no character, so a non-empty input comes back as one token. Since
// output is cleared first, input must not be one of its elements.
template <typename String>
int Tokenize(const String& input, const String& delimiters, std::list<String>& output) {
  output.clear();
  typename String::size_type start = 0;
  while (start < input.size()) {
    start = input.find_first_not_of(delimiters, start);
    if (start == String::npos) break;
    typename String::size_type end = input.find_first_of(delimiters, start);
    if (end == String::npos) end = input.size();
    output.push_back(input.substr(start, end - start));
    start = end;
  }
  return static_cast<int>(output.size());
}

template <typename String>
void Split(const String& input, const String& delimiter, std::vector<String>& output) {
  output.clear();
  // An empty delimiter would be found at start each time without moving it forward, and the loop
  // below would not end.
  if (input.empty() || delimiter.empty()) return;
  typename String::size_type start = 0;
  for (;;) {
    const typename String::size_type found = input.find(delimiter, start);
    const typename String::size_type end = found == String::npos ? input.size() : found;
    if (end > start) output.push_back(input.substr(start, end - start));
    if (found == String::npos) break;
    // The search resumes behind the whole delimiter, so "a---b" split at "--" gives "a" and "-b".
    start = found + delimiter.size();
  }
}

}  // namespace

int StringTokenize(const std::string& input, const std::string& delimiters, std::list<std::string>& output) {
  return Tokenize(input, delimiters, output);
}

std::list<std::string> StringTokenize(const char* input, const char* delimiters) {
  std::list<std::string> output;
  if (input) Tokenize(std::string(input), std::string(delimiters ? delimiters : ""), output);
  return output;
}

int StringTokenize(const UTF16String& input, const UTF16String& delimiters, std::list<UTF16String>& output) {
  return Tokenize(input, delimiters, output);
}

std::list<UTF16String> StringTokenize(const UTF16Char* input, const UTF16Char* delimiters) {
  std::list<UTF16String> output;
  if (!input) return output;
  const UTF16String text(input);
  // Without this return, empty text would give one empty piece instead of an empty list.
  if (text.empty()) return output;
  const UTF16String set(delimiters ? delimiters : u"");
  UTF16String::size_type start = 0;
  for (;;) {
    const UTF16String::size_type end = set.empty() ? UTF16String::npos : text.find_first_of(set, start);
    if (end == UTF16String::npos) {
      output.push_back(text.substr(start));
      break;
    }
    output.push_back(text.substr(start, end - start));
    // After a closing delimiter start equals the text size, where substr is still valid and yields
    // the last empty piece.
    start = end + 1;
  }
  return output;
}

}  // namespace nbase

namespace base {
namespace extension {

void SplitString(const std::string& input, const std::string& delimiter, std::vector<std::string>& output) {
  nbase::Split(input, delimiter, output);
}

void SplitString(const nbase::UTF16String& input, const nbase::UTF16String& delimiter,
                 std::vector<nbase::UTF16String>& output) {
  nbase::Split(input, delimiter, output);
}

}  // namespace extension
}  // namespace base
