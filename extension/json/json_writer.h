#ifndef EXTENSION_JSON_JSON_WRITER_H_
#define EXTENSION_JSON_JSON_WRITER_H_

#include <json/value.h>

#include <string>

#include "zorvane_export.h"

// The one place JSON text is written, for every library of the process.
namespace base {
namespace extension {

// One line, no spaces, object members in ascending byte order of their
// names, non-ASCII escaped as \uXXXX, and no line feed at the end.
ZORVANE_EXPORT std::string WriteCompactJson(const Json::Value& value);

// Appends `text` as a JSON string exactly as WriteCompactJson writes a
// string, for a writer that builds a line of known members itself.
ZORVANE_EXPORT void AppendCompactJsonString(const std::string& text, std::string& out);

// Indented with tabs, one member per line, ending with a line feed: the text
// of Json::Value::toStyledString.
ZORVANE_EXPORT std::string WriteStyledJson(const Json::Value& value);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_JSON_JSON_WRITER_H_
