#include "extension/command_line.h"

#include <list>

namespace nbase {

namespace {

// Pieces between "/" separators; empty pieces are dropped.
std::list<std::string> SplitSwitches(const std::string& text) {
  std::list<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos)
      end = text.size();
    if (end > start)
      pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Space and control units below 30 are trimmed at both ends.
std::string Trim(const std::string& text) {
  auto trimmed = [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u == ' ' || u < 30;
  };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && trimmed(text[begin]))
    ++begin;
  while (end > begin && trimmed(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

}  // namespace

CommandLine::CommandLine(const std::string& command_line) : command_line_(command_line) {
  Parse(command_line_, switches_);
}

bool CommandLine::Parse(const std::string& command_line, std::map<std::string, std::string>& switches) {
  const std::list<std::string> pieces = SplitSwitches(command_line);
  if (pieces.empty())
    return false;
  for (const std::string& piece : pieces) {
    const size_t space = piece.find(' ');
    std::string value;
    if (space != std::string::npos) {
      value = Trim(piece.substr(space));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    }
    switches[piece.substr(0, space)] = value;
  }
  return true;
}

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
