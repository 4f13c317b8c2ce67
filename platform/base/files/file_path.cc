/*
 * Takes paths apart and joins them purely as text, without looking at the disk. Most methods strip
 * trailing separators first, so "a/b/" is treated like "a/b", and results come back as new
 * objects.
 */
#include "base/files/file_path.h"

namespace base {

// Before C++17, static constexpr members need these definitions when their address is used.
constexpr FilePath::CharType FilePath::kSeparators[];
constexpr FilePath::CharType FilePath::kCurrentDirectory[];
constexpr FilePath::CharType FilePath::kParentDirectory[];
constexpr FilePath::CharType FilePath::kExtensionSeparator;

FilePath::FilePath(const StringType& path) : path_(path) {
  // A path never holds a NUL: the C library would stop there.
  const StringType::size_type nul = path_.find('\0');
  if (nul != StringType::npos) path_.erase(nul);
}

FilePath FilePath::StripTrailingSeparators() const {
  StringType result = path_;
  while (result.size() > 1 && IsSeparator(result.back())) result.pop_back();
  // The size check above keeps one character, so the root "/" survives.
  return FilePath(result);
}

FilePath FilePath::DirName() const {
  StringType stripped = StripTrailingSeparators().path_;
  const StringType::size_type last = stripped.find_last_of(kSeparators);
  if (last == StringType::npos) return FilePath(kCurrentDirectory);
  if (last == 0) return FilePath(kSeparators);
  stripped.erase(last);
  // Stripped again for doubled separators: "a//b" is cut to "a/" and then to "a".
  return FilePath(stripped).StripTrailingSeparators();
}

FilePath FilePath::BaseName() const {
  StringType stripped = StripTrailingSeparators().path_;
  if (stripped == kSeparators) return FilePath(stripped);
  const StringType::size_type last = stripped.find_last_of(kSeparators);
  if (last != StringType::npos) stripped.erase(0, last + 1);
  return FilePath(stripped);
}

FilePath::StringType FilePath::Extension() const {
  const StringType base = BaseName().path_;
  if (base == kCurrentDirectory || base == kParentDirectory) return StringType();
  // The last dot counts: "a.tar.gz" gives ".gz", and ".profile" is all extension.
  const StringType::size_type dot = base.rfind(kExtensionSeparator);
  return dot == StringType::npos ? StringType() : base.substr(dot);
}

FilePath FilePath::RemoveExtension() const {
  const StringType ext = Extension();
  if (ext.empty()) return *this;
  // Extension() ignores trailing separators, so they must go before cutting: "a/b.txt/" becomes
  // "a/b".
  const StringType stripped = StripTrailingSeparators().path_;
  return FilePath(stripped.substr(0, stripped.size() - ext.size()));
}

FilePath FilePath::Append(const StringType& component) const {
  if (component.empty()) return *this;
  // The component is returned as it is here, so a leading separator survives; below, "a" and "/b"
  // give "a/b".
  if (path_.empty() || path_ == kCurrentDirectory) return FilePath(component);
  StringType result = StripTrailingSeparators().path_;
  // After stripping, only the root still ends with a separator.
  if (!IsSeparator(result.back())) result.push_back(kSeparators[0]);
  StringType::size_type start = 0;
  while (start < component.size() && IsSeparator(component[start])) ++start;
  result.append(component, start, StringType::npos);
  return FilePath(result);
}

FilePath FilePath::AsEndingWithSeparator() const {
  // An empty path stays empty; adding a separator would turn it into the root.
  if (path_.empty() || EndsWithSeparator()) return *this;
  return FilePath(path_ + kSeparators[0]);
}

bool FilePath::ReferencesParent() const {
  StringType::size_type start = 0;
  while (start <= path_.size()) {
    StringType::size_type end = path_.find_first_of(kSeparators, start);
    if (end == StringType::npos) end = path_.size();
    // Compares whole components: "a/../b" matches, "a..b" does not.
    if (path_.compare(start, end - start, kParentDirectory) == 0) return true;
    start = end + 1;
  }
  return false;
}

FilePath FilePath::NormalizePathSeparators() const {
  StringType result;
  result.reserve(path_.size());
  for (CharType c : path_) {
    // Keeps the first separator of a run: "a//b/" becomes "a/b/", and the final strip gives "a/b".
    if (IsSeparator(c) && !result.empty() && IsSeparator(result.back())) continue;
    result.push_back(c);
  }
  return FilePath(result).StripTrailingSeparators();
}

}  // namespace base
