#ifndef EXTENSION_COMMAND_LINE_H_
#define EXTENSION_COMMAND_LINE_H_

#include <map>
#include <string>

#include "zorvane_export.h"

namespace nbase {

// Splits "/name value /flag ..." into switch name -> value. A "/" always
// starts a new switch, also inside a quoted value; the last occurrence of a
// name wins.
class ZORVANE_EXPORT CommandLine {
 public:
  explicit CommandLine(const std::string& command_line);

  // False when the text holds no switch (the map is then left as it was).
  static bool Parse(const std::string& command_line, std::map<std::string, std::string>& switches);

  bool Get(const std::string& name, std::string& value) const;
  bool IsExist(const std::string& name) const;
  std::map<std::string, std::string> GetMap() const { return switches_; }

 private:
  std::string command_line_;
  std::map<std::string, std::string> switches_;
};

}  // namespace nbase

#endif  // EXTENSION_COMMAND_LINE_H_
