/*
 * Wraps the escaped keyword in percent signs, so LIKE finds it anywhere.
 */
#include "yub_service/db/like_pattern.h"

#include "yub_service/service/msglog/bound_statement.h"

namespace yub {
namespace service {

std::string ContainsLikePattern(const std::string& keyword) { return "%" + EscapeLikePattern(keyword) + "%"; }

}  // namespace service
}  // namespace yub
