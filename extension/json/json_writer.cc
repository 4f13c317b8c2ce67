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

// The compact writer's text, written straight into a string: the stream
// writer lists each object's member names, looks every member up again and
// goes through a stream for each token, a sizeable part of handing every
// received message to the host. Strings whose bytes need escaping are quoted
// by jsoncpp's own quoting, so both give the same text; a string holding a
// zero byte (which that quoting would cut short) makes the caller fall back
// to the stream writer.
bool NeedsEscaping(const char* begin, const char* end) {
  for (const char* c = begin; c != end; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\' || byte < 0x20 || byte > 0x7F)
      return true;
  }
  return false;
}

bool AppendQuoted(const char* begin, const char* end, std::string& out) {
  if (!NeedsEscaping(begin, end)) {
    out += '"';
    out.append(begin, end);
    out += '"';
    return true;
  }
  const std::string text(begin, end);
  if (text.find('\0') != std::string::npos)
    return false;
  out += Json::valueToQuotedString(text.c_str());
  return true;
}

bool AppendCompact(const Json::Value& value, std::string& out) {
  switch (value.type()) {
    case Json::nullValue:
      out += "null";
      return true;
    case Json::intValue:
      out += Json::valueToString(value.asLargestInt());
      return true;
    case Json::uintValue:
      out += Json::valueToString(value.asLargestUInt());
      return true;
    case Json::realValue:
      out += Json::valueToString(value.asDouble());
      return true;
    case Json::booleanValue:
      out += value.asBool() ? "true" : "false";
      return true;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      // A string without storage is written as nothing at all.
      return !value.getString(&begin, &end) || AppendQuoted(begin, end, out);
    }
    case Json::arrayValue: {
      out += '[';
      const Json::ArrayIndex size = value.size();
      for (Json::ArrayIndex i = 0; i < size; ++i) {
        if (i > 0)
          out += ',';
        if (!AppendCompact(value[i], out))
          return false;
      }
      out += ']';
      return true;
    }
    case Json::objectValue: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first)
          out += ',';
        first = false;
        const char* name_end = nullptr;
        const char* name = it.memberName(&name_end);
        if (!AppendQuoted(name, name_end, out))
          return false;
        out += ':';
        if (!AppendCompact(*it, out))
          return false;
      }
      out += '}';
      return true;
    }
  }
  return false;
}

}  // namespace

std::string WriteCompactJson(const Json::Value& value) {
  std::string out;
  if (AppendCompact(value, out))
    return out;
  return Write(CompactWriter(), value);
}

void AppendCompactJsonString(const std::string& text, std::string& out) {
  if (!AppendQuoted(text.data(), text.data() + text.size(), out))
    out += Write(CompactWriter(), Json::Value(text));
}

std::string WriteStyledJson(const Json::Value& value) { return Write(StyledWriter(), value) + "\n"; }

}  // namespace extension
}  // namespace base
