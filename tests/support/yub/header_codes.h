#ifndef TESTS_SUPPORT_YUB_HEADER_CODES_H_
#define TESTS_SUPPORT_YUB_HEADER_CODES_H_

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The result codes a public header of the IM library promises a host for one
// declaration, read from the comment right above it: every number of three
// digits or more, and every range written "N to M". A test holds what a host
// heard against them, so the header and the behaviour cannot drift apart.
class HeaderCodes {
 public:
  // `header` is a file of include/yub_sdk/; `declaration` a text of the first
  // line the comment stands above. Empty when either is not found.
  static HeaderCodes For(const std::string& header, const std::string& declaration);

  bool Names(int code) const;
  bool empty() const { return codes_.empty() && ranges_.empty(); }
  // The comment read, for failure messages.
  const std::string& comment() const { return comment_; }

 private:
  std::set<int> codes_;
  std::vector<std::pair<int, int>> ranges_;
  std::string comment_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_YUB_HEADER_CODES_H_
