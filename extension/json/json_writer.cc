#include "extension/json/json_writer.h"

#include <json/writer.h>

#include <memory>
#include <sstream>

namespace base {
namespace extension {

namespace {

// Building a writer parses its settings, so each thread builds each kind
// once; a writer keeps state while it writes and is not shared.
Json::StreamWriter& CompactWriter() {
  thread_local std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  return *writer;
}

Json::StreamWriter& StyledWriter() {
  thread_local std::unique_ptr<Json::StreamWriter> writer(Json::StreamWriterBuilder().newStreamWriter());
  return *writer;
}

std::string Write(Json::StreamWriter& writer, const Json::Value& value) {
  std::ostringstream out;
  writer.write(value, &out);
  return out.str();
}

}  // namespace

std::string WriteCompactJson(const Json::Value& value) { return Write(CompactWriter(), value); }

std::string WriteStyledJson(const Json::Value& value) {
  return Write(StyledWriter(), value) + "\n";
}

}  // namespace extension
}  // namespace base
