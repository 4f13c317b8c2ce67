#ifndef YUB_SERVICE_DB_LIKE_PATTERN_H_
#define YUB_SERVICE_DB_LIKE_PATTERN_H_

#include <string>

namespace yub {
namespace service {

// Follows a bound LIKE pattern made by ContainsLikePattern.
inline constexpr char kLikeEscapeClause[] = " ESCAPE '\\'";

// The LIKE pattern (to be bound, with kLikeEscapeClause) that matches any
// text containing `keyword` literally: "%", "_" and "\" in the keyword
// match only themselves.
std::string ContainsLikePattern(const std::string& keyword);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_LIKE_PATTERN_H_
