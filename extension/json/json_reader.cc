#include "extension/json/json_reader.h"

#include <json/reader.h>

#include <memory>

namespace base {
namespace extension {

bool ParseJson(const std::string& text, Json::Value& value) {
  value = Json::Value();
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      return true;
  } catch (const Json::Exception&) {
    // Nesting beyond the reader's depth limit.
  }
  value = Json::Value();
  return false;
}

}  // namespace extension
}  // namespace base
