#ifndef TESTS_SUPPORT_SCOPED_TEMP_DIR_H_
#define TESTS_SUPPORT_SCOPED_TEMP_DIR_H_

#include <string>

namespace testing_support {

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes. Tests put their files here so runs never share state.
class ScopedTempDir {
 public:
  ScopedTempDir();
  // Made under `parent` instead of the system temp folder.
  explicit ScopedTempDir(const std::string& parent);
  ~ScopedTempDir();

  // A writable folder on another volume than the system temp folder's
  // (shared memory, where the system has it); empty when there is none.
  static std::string AnotherVolume();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string Append(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SCOPED_TEMP_DIR_H_
