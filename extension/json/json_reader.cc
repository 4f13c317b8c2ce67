#include "extension/json/json_reader.h"

#include <json/reader.h>

#include <memory>

namespace base {
namespace extension {

namespace {

// Building a reader parses its settings, and some callers parse texts by the
// thousand (an export reads two of every message): each thread builds one and
// keeps it. A parse starts from a clean state, also after one that threw.
Json::CharReader& Reader() {
  thread_local const std::unique_ptr<Json::CharReader> reader([] {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    return builder.newCharReader();
  }());
  return *reader;
}

}  // namespace

bool ParseJson(const std::string& text, Json::Value& value) {
  value = Json::Value();
  std::string errors;
  try {
    if (Reader().parse(text.data(), text.data() + text.size(), &value, &errors))
      return true;
  } catch (const Json::Exception&) {
    // Nesting beyond the reader's depth limit.
  }
  value = Json::Value();
  return false;
}

bool ParseTextArray(const std::string& text, std::list<std::string>& out) {
  Json::Value array;
  if (!ParseJson(text, array) || !array.isArray())
    return false;
  std::list<std::string> texts;
  for (const Json::Value& element : array) {
    if (!element.isString())
      return false;
    texts.push_back(element.asString());
  }
  out.splice(out.end(), texts);
  return true;
}

}  // namespace extension
}  // namespace base
