/*
 * Finds a declaration in a public header by plain text search, takes the block comment directly
 * above it and collects the numbers written there as single codes or inclusive ranges. Names then
 * answers whether a code falls under either.
 */
#include "support/yub/header_codes.h"

#include <fstream>
#include <regex>

namespace testing_support {

HeaderCodes HeaderCodes::For(const std::string& header, const std::string& declaration) {
  HeaderCodes found;
  std::ifstream file(std::string(YUB_PUBLIC_HEADER_DIR) + "/" + header);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);)
    lines.push_back(line);
  size_t at = 0;
  while (at < lines.size() && lines[at].find(declaration) == std::string::npos)
    ++at;
  // The comment must end on the line just above the declaration; a blank line between them gives
  // an empty result.
  if (at == lines.size() || at == 0 || lines[at - 1].find("*/") == std::string::npos)
    return found;
  size_t first = at - 1;
  while (first > 0 && lines[first].find("/*") == std::string::npos)
    --first;
  for (size_t i = first; i < at; ++i)
    found.comment_ += lines[i] + "\n";
  // "200" is a single code and "500 to 510" a range; "42" is too short to match.
  static const std::regex kCode(R"((\d{3,})(\s+to\s+(\d{3,}))?)");
  for (auto it = std::sregex_iterator(found.comment_.begin(), found.comment_.end(), kCode);
       it != std::sregex_iterator(); ++it) {
    const int low = std::stoi((*it)[1].str());
    if ((*it)[3].matched)
      found.ranges_.emplace_back(low, std::stoi((*it)[3].str()));
    else
      found.codes_.insert(low);
  }
  return found;
}

bool HeaderCodes::Names(int code) const {
  if (codes_.count(code) != 0)
    return true;
  for (const auto& [low, high] : ranges_)
    if (code >= low && code <= high)
      return true;
  return false;
}

}  // namespace testing_support
