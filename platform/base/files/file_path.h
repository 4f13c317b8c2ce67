#ifndef BASE_FILES_FILE_PATH_H_
#define BASE_FILES_FILE_PATH_H_

#include <string>

#include "zorvane_export.h"

namespace base {

// A file-system path. On Linux it is a byte string, normally UTF-8, with "/"
// as the only separator.
class ZORVANE_EXPORT FilePath {
 public:
  typedef std::string StringType;
  typedef char CharType;
  static constexpr CharType kSeparators[] = "/";
  static constexpr CharType kCurrentDirectory[] = ".";
  static constexpr CharType kParentDirectory[] = "..";
  static constexpr CharType kExtensionSeparator = '.';

  FilePath() = default;
  explicit FilePath(const StringType& path);

  static bool IsSeparator(CharType c) { return c == '/'; }
  static FilePath FromUTF8Unsafe(const std::string& utf8) { return FilePath(utf8); }

  const StringType& value() const { return path_; }
  std::string AsUTF8Unsafe() const { return path_; }
  bool empty() const { return path_.empty(); }

  bool operator==(const FilePath& other) const { return path_ == other.path_; }
  bool operator!=(const FilePath& other) const { return path_ != other.path_; }
  bool operator<(const FilePath& other) const { return path_ < other.path_; }

  // The folder part: "/a/b/c" -> "/a/b", "c" -> ".", "/" -> "/".
  FilePath DirName() const;
  // The last component: "/a/b/c" -> "c", "/a/b/" -> "b", "/" -> "/".
  FilePath BaseName() const;
  // The last "." of the base name on, dot included; empty when none.
  StringType Extension() const;
  FilePath RemoveExtension() const;
  // This path, a separator unless one is there already, and component.
  FilePath Append(const StringType& component) const;
  FilePath Append(const FilePath& component) const { return Append(component.path_); }
  bool IsAbsolute() const { return !path_.empty() && IsSeparator(path_[0]); }
  bool EndsWithSeparator() const { return !path_.empty() && IsSeparator(path_.back()); }
  // The path ending with a separator; an empty path stays empty.
  FilePath AsEndingWithSeparator() const;
  // Drops trailing separators, keeping a lone "/".
  FilePath StripTrailingSeparators() const;
  // True when a component is "..".
  bool ReferencesParent() const;
  // Collapses runs of separators into one and drops trailing ones.
  FilePath NormalizePathSeparators() const;

 private:
  StringType path_;
};

}  // namespace base

#endif  // BASE_FILES_FILE_PATH_H_
