#ifndef YUB_LIB_HELPER_PATH_CHECKER_H_
#define YUB_LIB_HELPER_PATH_CHECKER_H_

#include <cstdint>
#include <string>

namespace yub {
namespace tools {

// Vets the data folder a host hands to the library's initialisation: only an
// absolute path without the characters * ? " < > | and with at most one ":"
// is taken.
class PathChecker {
 public:
  enum Result : int32_t {
    kRefused = 1,
    kFullPath = 2,
  };

  static constexpr char kPathDelimiter[] = "/";

  explicit PathChecker(const std::string& path) : path_(path) {}

  int32_t Check() const;
  const std::string& GetPath() const { return path_; }

 private:
  bool CheckFormat() const;

  std::string path_;
};

}  // namespace tools
}  // namespace yub

#endif  // YUB_LIB_HELPER_PATH_CHECKER_H_
