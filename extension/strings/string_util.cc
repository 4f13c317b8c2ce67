/*
 * Replaces, changes ASCII case, trims, doubles SQL quotes and reverses text. Most of the work sits
 * in templates shared by std::string and UTF16String, and the public overloads pick the type.
 * Pointer overloads go through FromCString first, so a null pointer acts as empty text.
 */
#include "extension/strings/string_util.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace nbase {

namespace {

// Only original text is searched, not the replacements put in. The search resumes behind each
// match, so "aa" occurs once in "aaa".
template <typename String>
int ReplaceAll(const String& find, const String& replace_with, String& output) {
  if (find.empty() || output.empty()) return 0;
  const typename String::size_type find_len = find.size();
  const typename String::size_type repl_len = replace_with.size();
  if (repl_len > find_len) {
    // Find every occurrence first so the text grows once, then shift the
    // pieces right to left into place.
    std::vector<typename String::size_type> positions;
    for (auto pos = output.find(find); pos != String::npos; pos = output.find(find, pos + find_len)) {
      positions.push_back(pos);
    }
    if (positions.empty()) return 0;
    // Read before the resize: src_end bounds the old text still to be moved, dst_end the room
    // still to be filled.
    typename String::size_type src_end = output.size();
    output.resize(output.size() + positions.size() * (repl_len - find_len));
    typename String::size_type dst_end = output.size();
    // Doubling "'" in "'a'" finds 0 and 2 and grows the text from 3 to 5. The match at 2 has no
    // tail and fills 3-4; for the match at 0, "a" moves to 2 and the quotes fill 0-1. At the end
    // dst_end equals the first match, so the text before it stays in place.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
      const typename String::size_type tail_start = *it + find_len;
      std::copy_backward(output.begin() + tail_start, output.begin() + src_end, output.begin() + dst_end);
      dst_end -= src_end - tail_start + repl_len;
      // Written only after the tail has moved, as it may cover the place where the tail stood.
      std::copy(replace_with.begin(), replace_with.end(), output.begin() + dst_end);
      src_end = *it;
    }
    return static_cast<int>(positions.size());
  }
  // Same length or shorter: compact in one pass, shrink once at the end.
  int count = 0;
  // No replacement is longer than its match, so write never passes read and unread text is not
  // overwritten. Turning "XX" into "-" in "aXXbXXc" reaches the tail with read 6 and write 4, and
  // the final size is 5.
  typename String::size_type read = 0, write = 0;
  for (auto pos = output.find(find); pos != String::npos; pos = output.find(find, read)) {
    std::copy(output.begin() + read, output.begin() + pos, output.begin() + write);
    write += pos - read;
    std::copy(replace_with.begin(), replace_with.end(), output.begin() + write);
    write += repl_len;
    read = pos + find_len;
    ++count;
  }
  std::copy(output.begin() + read, output.end(), output.begin() + write);
  write += output.size() - read;
  output.resize(write);
  return count;
}

template <typename String>
void ToLower(String& text) {
  for (auto& c : text) {
    // The sum is an int after promotion, hence the cast back to the unit type.
    if (c >= 'A' && c <= 'Z') c = static_cast<typename String::value_type>(c + ('a' - 'A'));
  }
}

template <typename String>
void ToUpper(String& text) {
  for (auto& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<typename String::value_type>(c - ('a' - 'A'));
  }
}

template <typename Char>
bool IsTrimmed(Char c) {
  // Where char is signed, bytes from 0x80 up are negative and would count as below 30, so UTF-8
  // characters at the edges would be trimmed away.
  const auto value = static_cast<typename std::make_unsigned<Char>::type>(c);
  return value == ' ' || value < 30;
}

template <typename String>
String TrimLeft(const String& input) {
  typename String::size_type start = 0;
  while (start < input.size() && IsTrimmed(input[start])) ++start;
  // If every unit is trimmed, start equals the size and substr gives empty text.
  return input.substr(start);
}

template <typename String>
String TrimRight(const String& input) {
  typename String::size_type end = input.size();
  while (end > 0 && IsTrimmed(input[end - 1])) --end;
  return input.substr(0, end);
}

// Building a std::string from a null pointer is undefined, hence the test.
std::string FromCString(const char* input) { return input ? std::string(input) : std::string(); }
UTF16String FromCString(const UTF16Char* input) { return input ? UTF16String(input) : UTF16String(); }

}  // namespace

int StringReplaceAll(const std::string& find, const std::string& replace_with, std::string& output) {
  return ReplaceAll(find, replace_with, output);
}
int StringReplaceAll(const UTF16String& find, const UTF16String& replace_with, UTF16String& output) {
  return ReplaceAll(find, replace_with, output);
}

void LowerString(std::string& text) { ToLower(text); }
void LowerString(UTF16String& text) { ToLower(text); }
void UpperString(std::string& text) { ToUpper(text); }
void UpperString(UTF16String& text) { ToUpper(text); }
std::string MakeLowerString(const std::string& text) { std::string r = text; ToLower(r); return r; }
UTF16String MakeLowerString(const UTF16String& text) { UTF16String r = text; ToLower(r); return r; }
std::string MakeUpperString(const std::string& text) { std::string r = text; ToUpper(r); return r; }
UTF16String MakeUpperString(const UTF16String& text) { UTF16String r = text; ToUpper(r); return r; }

std::string StringTrimLeft(const std::string& input) { return TrimLeft(input); }
std::string StringTrimRight(const std::string& input) { return TrimRight(input); }
std::string StringTrim(const std::string& input) { return TrimRight(TrimLeft(input)); }
UTF16String StringTrimLeft(const UTF16String& input) { return TrimLeft(input); }
UTF16String StringTrimRight(const UTF16String& input) { return TrimRight(input); }
UTF16String StringTrim(const UTF16String& input) { return TrimRight(TrimLeft(input)); }
std::string StringTrimLeft(const char* input) { return TrimLeft(FromCString(input)); }
std::string StringTrimRight(const char* input) { return TrimRight(FromCString(input)); }
std::string StringTrim(const char* input) { return StringTrim(FromCString(input)); }
UTF16String StringTrimLeft(const UTF16Char* input) { return TrimLeft(FromCString(input)); }
UTF16String StringTrimRight(const UTF16Char* input) { return TrimRight(FromCString(input)); }
UTF16String StringTrim(const UTF16Char* input) { return StringTrim(FromCString(input)); }

}  // namespace nbase

namespace base {
namespace extension {

// "it's" becomes "it''s"; the enclosing quotes are not added, so the statement must supply them.
std::string FormatSQLText(const std::string& text) {
  std::string result = text;
  nbase::StringReplaceAll("'", "''", result);
  return result;
}

std::string StringReverse(const std::string& text) { return std::string(text.rbegin(), text.rend()); }

}  // namespace extension
}  // namespace base
