/*
 * Builds a form body in one string stream: the add methods prepare the disposition text, and
 * AddPart writes the delimiter, headers and content. Add the parts first, then call EndBoundary
 * once, then read the stream. GetHttpHeader reports the current boundary, so it must still be the
 * one the parts were written with.
 */
#include "extension/http_multipart.h"

#include "extension/file_util/file_util.h"

namespace {

// A "%" passes through unchanged, so a name holding a quote and one holding the text "%22" come
// out alike.
std::string EscapeFieldValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case '"':
        out += "%22";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

HttpMultipart::HttpMultipart(const std::string& boundary) : boundary_(boundary) {}

void HttpMultipart::SetBoundary(const std::string& boundary) {
  boundary_ = boundary;
}

void HttpMultipart::AddPlainText(const std::string& name, const std::string& text) {
  AddPart("name=\"" + EscapeFieldValue(name) + "\"", "text/plain", text);
}

void HttpMultipart::AddJson(const std::string& name, const std::string& json) {
  AddPart("name=\"" + EscapeFieldValue(name) + "\"", "application/json", json);
}

void HttpMultipart::AddFile(const std::string& name, const std::string& path, const std::string& file_name) {
  std::string content;
  if (!nbase::ReadFileToString(path, content))
    content.clear();
  AddPart("name=\"" + EscapeFieldValue(name) + "\";filename=\"" + EscapeFieldValue(file_name) + "\"",
          "application/octet-stream", content);
}

void HttpMultipart::EndBoundary() {
  // For the boundary "X" each part opens with "--X", and the closing line is "--X--".
  body_ << "--" << boundary_ << "--\r\n";
}

std::string HttpMultipart::GetHttpHeader() const {
  return "multipart/form-data; boundary=" + boundary_;
}

void HttpMultipart::AddPart(const std::string& disposition, const char* content_type, const std::string& content) {
  body_ << "--" << boundary_ << "\r\n"
        << "Content-Disposition: form-data; " << disposition << "\r\n"
        << "Content-Type: " << content_type << "\r\n"
        << "\r\n";
  body_.write(content.data(), static_cast<std::streamsize>(content.size()));
  // This line break belongs to the delimiter that follows, not to the content.
  body_ << "\r\n";
}
