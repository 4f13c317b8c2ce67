/*
 * Parses the command line once, at construction, into a map that the later lookups search by
 * exact, case-sensitive name.
 */
#include "extension/command_line.h"

#include <list>

#include "extension/strings/string_split.h"
#include "extension/strings/string_util.h"

namespace nbase {

CommandLine::CommandLine(const std::string& command_line) : command_line_(command_line) {
  Parse(command_line_, switches_);
}

bool CommandLine::Parse(const std::string& command_line, std::map<std::string, std::string>& switches) {
  std::list<std::string> pieces;
  StringTokenize(command_line, "/", pieces);
  if (pieces.empty())
    return false;
  for (const std::string& piece : pieces) {
    const size_t space = piece.find(' ');
    std::string value;
    if (space != std::string::npos) {
      value = StringTrim(piece.substr(space));
      // The piece `dir "a b" ` gives dir the value a b; the size test keeps a lone quote, which is
      // both front and back, as it is.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    }
    // Without a space, npos makes the whole piece the name, with an empty value.
    switches[piece.substr(0, space)] = value;
  }
  return true;
}

// An empty value with true means a bare flag; with false, no such switch.
bool CommandLine::Get(const std::string& name, std::string& value) const {
  value.clear();
  auto it = switches_.find(name);
  if (it == switches_.end())
    return false;
  value = it->second;
  return true;
}

bool CommandLine::IsExist(const std::string& name) const {
  return switches_.count(name) != 0;
}

}  // namespace nbase
