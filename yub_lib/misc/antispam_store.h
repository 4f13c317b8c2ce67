#ifndef YUB_LIB_MISC_ANTISPAM_STORE_H_
#define YUB_LIB_MISC_ANTISPAM_STORE_H_

// The client-side word list: read from the server's JSON document into
// libraries of one alternation per operation, compiled once, and applied to
// a host's text. Plain values and functions; the misc manager keeps the
// store and decides the threads.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "yub_lib/misc/antispam_pattern.h"

namespace yub {

// Operations of a rule: "1" replaces every match, "2" and "3" only report.
inline constexpr char kAntispamReplace[] = "1";
inline constexpr char kAntispamReport2[] = "2";
inline constexpr char kAntispamReport3[] = "3";

// Pattern texts of one library by operation.
using AntispamPatternTexts = std::map<std::string, std::string>;
// Pattern texts of every library by name; a later library of a name replaces
// an earlier one.
using AntispamWordList = std::unordered_map<std::string, AntispamPatternTexts>;

// One library's compiled patterns by operation. Copies share the patterns.
using AntispamLibrary = std::map<std::string, std::shared_ptr<const AntispamPattern>>;
using AntispamStore = std::unordered_map<std::string, AntispamLibrary>;

// The key as a pattern that matches exactly its text.
std::string EscapeAntispamKey(const std::string& key);

// The libraries of the word-list document; empty when it is not a JSON
// object. A regular-expression key that does not compile is left out of its
// alternation (logged), so the library's other keys still apply.
AntispamWordList ParseAntispamWordList(const std::string& document);

// Compiled patterns; an alternation that does not compile is left out
// (logged) and the library's other operations still apply.
AntispamStore CompileAntispamStore(const AntispamWordList& list);

// Applies one library to `text` (replacements of "1" first, then the checks
// of "2" and "3" on the result); the code of the last operation that hit, 0
// for none. A pattern that passes its limits counts as no hit.
int FilterWithLibrary(const std::string& text, const std::string& replacement, const AntispamLibrary& library,
                      std::string* output);

}  // namespace yub

#endif  // YUB_LIB_MISC_ANTISPAM_STORE_H_
