#ifndef EXTENSION_JSON_JSON_READER_H_
#define EXTENSION_JSON_JSON_READER_H_

#include <json/value.h>

#include <list>
#include <string>

#include "zorvane_export.h"

// The one reading of JSON text for a library of the process that does not
// have its own: comments allowed, nesting past the reader's depth limit
// refused instead of thrown.
namespace base {
namespace extension {

// False (and `value` null) when `text` is not JSON.
[[nodiscard]] ZORVANE_EXPORT bool ParseJson(const std::string& text, Json::Value& value);

// Appends the texts of a JSON array of strings, in order. False, adding
// nothing, for anything else (an element that is no string included).
[[nodiscard]] ZORVANE_EXPORT bool ParseTextArray(const std::string& text, std::list<std::string>& out);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_JSON_JSON_READER_H_
