/*
 * Turns the word-list document into compiled patterns and applies one library of them to a text.
 * Parsing joins the keys of each library into one alternation per operation, compiling turns each
 * alternation into a shared pattern, and filtering looks the patterns up by operation code.
 * Malformed input is tolerated at each stage: it reads as empty or is left out, and the rest goes
 * on.
 */
#include "yub_lib/misc/antispam_store.h"

#include <cstdlib>

#include <json/value.h>

#include "core/core/json_config_field.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"

namespace yub {
namespace {

// A member read as text: strings as they are, numbers in decimal, anything
// else empty.
std::string TextOf(const Json::Value& value) {
  if (value.isString())
    return value.asString();
  if (value.isBool())
    return std::string();
  if (value.isIntegral()) {
    int64_t number = 0;
    if (base::core::ReadJsonInteger(value, number))
      return std::to_string(number);
    return std::string();
  }
  // The fraction is cut off, so 1.9 reads as "1".
  if (value.isDouble())
    return std::to_string(static_cast<int64_t>(value.asDouble()));
  return std::string();
}

// Indexing a value that is not an object is an error in JsonCpp, so such values give a shared null
// instead. Callers can then read members of any value without checking its type first.
const Json::Value& MemberOf(const Json::Value& object, const char* key) {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const Json::Value& kNull = *new Json::Value;
  return object.isObject() ? object[key] : kNull;
}

// A key's match type: its own "match" when present, else the library's.
int KeyMatchType(const Json::Value& key, int library_match) {
  const Json::Value& match = MemberOf(key, "match");
  if (match.isNull())
    return library_match;
  int type = 0;
  if (base::core::ReadJsonInteger(match, type))
    return type;
  // Text that is no number gives 0, which is not 1, so ReadLibrary treats the key as a regular
  // expression.
  return std::atoi(TextOf(match).c_str());
}

// One broken key such as "(" would spoil the whole alternation it is joined into, so each is tried
// by itself first. The compiled result is thrown away.
bool CompilesAlone(const std::string& pattern) {
  std::string error;
  if (AntispamPattern::Compile(pattern, &error))
    return true;
  YLOG_WAR("client antispam key left out, it is no pattern: {0}") << error;
  return false;
}

AntispamPatternTexts ReadLibrary(const Json::Value& library) {
  const int library_match = std::atoi(TextOf(MemberOf(library, "match")).c_str());
  const std::string library_operate = TextOf(MemberOf(library, "operate"));
  AntispamPatternTexts patterns;
  const Json::Value& keys = MemberOf(library, "keys");
  if (!keys.isArray())
    return patterns;
  for (const Json::Value& key : keys) {
    std::string operate = TextOf(MemberOf(key, "operate"));
    if (operate.empty())
      operate = library_operate;
    std::string text = TextOf(MemberOf(key, "key"));
    // Type 1 is plain text and is escaped, which needs no trial; other types are taken as regular
    // expressions.
    if (KeyMatchType(key, library_match) == 1)
      text = EscapeAntispamKey(text);
    else if (!CompilesAlone(text))
      continue;
    // Keys of one operation share one pattern: the plain key "a.b" and the expression "c+" become
    // "a\.b|c+".
    std::string& pattern = patterns[operate];
    if (!pattern.empty())
      pattern += '|';
    pattern += text;
  }
  return patterns;
}

}  // namespace

std::string EscapeAntispamKey(const std::string& key) {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const std::string& kSpecial = *new std::string("\\*+|{}()^$[]?,.&");
  std::string escaped;
  // Room for the worst case, where each character gets a backslash.
  escaped.reserve(key.size() * 2);
  for (char c : key) {
    // PCRE2 reads a backslash before any punctuation as that character itself, so escaping one
    // that needs none, such as '&', is harmless. Bytes of multi-byte UTF-8 characters never equal
    // these ASCII ones and pass unchanged.
    if (kSpecial.find(c) != std::string::npos)
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

AntispamWordList ParseAntispamWordList(const std::string& document) {
  AntispamWordList list;
  Json::Value root;
  if (!base::extension::ParseJson(document, root) || !root.isObject())
    return list;
  const Json::Value& thesaurus = root["thesaurus"];
  if (!thesaurus.isArray())
    return list;
  for (const Json::Value& library : thesaurus)
    list[TextOf(MemberOf(library, "name"))] = ReadLibrary(library);
  return list;
}

AntispamStore CompileAntispamStore(const AntispamWordList& list) {
  AntispamStore store;
  store.max_load_factor(1.0f);
  for (const auto& [name, texts] : list) {
    // Created before its patterns are compiled, so a library that ends up with none is still found
    // by name and simply filters nothing.
    AntispamLibrary& library = store[name];
    for (const auto& [operate, text] : texts) {
      if (text.empty())
        continue;
      std::string error;
      // Keys that compile alone can still fail together, for example when two of them define a
      // group of the same name.
      std::shared_ptr<const AntispamPattern> pattern = AntispamPattern::Compile(text, &error);
      if (!pattern) {
        YLOG_WAR("client antispam pattern of {0}/{1} left out: {2}") << name << operate << error;
        continue;
      }
      library[operate] = std::move(pattern);
    }
  }
  return store;
}

// `output` must not be null; it receives the text even when nothing hits. Replaced text stays in
// it when a later check sets the code: hits of "1" and "3" return 3 along with the replaced text.
int FilterWithLibrary(const std::string& text, const std::string& replacement, const AntispamLibrary& library,
                      std::string* output) {
  *output = text;
  int code = 0;
  auto warn_limit = [](const std::string& operate) {
    YLOG_WAR("client antispam pattern {0} stopped at its limits, counted as no hit") << operate;
  };
  auto replace = library.find(kAntispamReplace);
  if (replace != library.end()) {
    std::string replaced;
    const AntispamPattern::Match result = replace->second->Replace(*output, replacement, &replaced);
    if (result == AntispamPattern::Match::kHit) {
      *output = std::move(replaced);
      code = 1;
    } else if (result == AntispamPattern::Match::kOverLimit) {
      warn_limit(kAntispamReplace);
    }
  }
  // The order matters: a hit of "3" overwrites the code of "2". Both search the text after
  // replacement, so a word already replaced no longer counts.
  for (const char* operate : {kAntispamReport2, kAntispamReport3}) {
    auto found = library.find(operate);
    if (found == library.end())
      continue;
    const AntispamPattern::Match result = found->second->Find(*output);
    if (result == AntispamPattern::Match::kHit)
      code = std::atoi(operate);
    else if (result == AntispamPattern::Match::kOverLimit)
      warn_limit(operate);
  }
  return code;
}

}  // namespace yub
