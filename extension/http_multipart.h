#ifndef EXTENSION_HTTP_MULTIPART_H_
#define EXTENSION_HTTP_MULTIPART_H_

#include <sstream>
#include <string>

#include "zorvane_export.h"

// Builds a multipart/form-data request body. Part names and file names are
// written with CR, LF and double quotes percent-encoded (%0D, %0A, %22), as
// browsers do, so no name can end its header line or its quoted string.
// Contents are written unchanged. Used by one thread at a time.
class ZORVANE_EXPORT HttpMultipart {
 public:
  explicit HttpMultipart(const std::string& boundary);

  HttpMultipart(const HttpMultipart&) = delete;
  HttpMultipart& operator=(const HttpMultipart&) = delete;

  // Applies to the parts added afterwards.
  void SetBoundary(const std::string& boundary);
  void AddPlainText(const std::string& name, const std::string& text);
  void AddJson(const std::string& name, const std::string& json);
  // A missing or unreadable file gives a part with empty content.
  void AddFile(const std::string& name, const std::string& path, const std::string& file_name);
  void EndBoundary();

  std::stringstream& GetStream() { return body_; }
  // The Content-Type header value.
  std::string GetHttpHeader() const;

 private:
  void AddPart(const std::string& disposition, const char* content_type, const std::string& content);

  std::string boundary_;
  std::stringstream body_;
};

#endif  // EXTENSION_HTTP_MULTIPART_H_
