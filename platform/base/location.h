// Where a task was posted from, for diagnostics.
#ifndef BASE_LOCATION_H_
#define BASE_LOCATION_H_

#include <string>

#include "zorvane_export.h"

namespace tracked_objects {

class ZORVANE_EXPORT Location {
 public:
  constexpr Location() = default;
  constexpr Location(const char* function_name, const char* file_name, int line_number)
      : function_name_(function_name), file_name_(file_name), line_number_(line_number) {}

  const char* function_name() const { return function_name_; }
  const char* file_name() const { return file_name_; }
  int line_number() const { return line_number_; }
  // "function@file:line".
  std::string ToString() const;

  // As a default argument, the location of the call that left it out: a
  // posting function taking it records its caller without every caller
  // spelling FROM_HERE.
  static constexpr Location Current(const char* function_name = __builtin_FUNCTION(),
                                    const char* file_name = __builtin_FILE(),
                                    int line_number = __builtin_LINE()) {
    return Location(function_name, file_name, line_number);
  }

 private:
  const char* function_name_ = "Unknown";
  const char* file_name_ = "Unknown";
  int line_number_ = -1;
};

}  // namespace tracked_objects

#define FROM_HERE FROM_HERE_WITH_EXPLICIT_FUNCTION(__func__)
#define FROM_HERE_WITH_EXPLICIT_FUNCTION(function_name) \
  ::tracked_objects::Location(function_name, __FILE__, __LINE__)

#endif  // BASE_LOCATION_H_
