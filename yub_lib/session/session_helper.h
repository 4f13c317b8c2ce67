// Session list item ids and the session JSON texts the host receives. Pure
// functions; any thread (they read only the current account of core 0).
#ifndef YUB_LIB_SESSION_SESSION_HELPER_H_
#define YUB_LIB_SESSION_SESSION_HELPER_H_

#include <map>
#include <string>

#include "yub_service/service/session/session_def.h"

namespace yub {

// "id#type": the manager's cache key and the store's row key.
std::string AssembleSessionListItemId(const std::string& id, const std::string& type);
// An item id splits at its last "#": the id may itself hold "#", the type
// never does. Both pieces must be non-empty.
std::string FetchSessionIdFromItemId(const std::string& item_id);
std::string FetchSessionTypeFromItemId(const std::string& item_id);
bool FetchSessionIdTypeFromItemId(const std::string& item_id, std::string& id, std::string& type);

// A session change report: the record with its command.
std::string RecentSessionDataToJsonStr(service::SessionCommand command, const service::SessionFields& data);
// The answer of the query of one session ("last_updated_msg" always true).
std::string SingleSessionDataToJsonStr(const service::SessionFields& data);
// The report of a session whose last message was cleared.
std::string ClearedSessionDataToJsonStr(const service::SessionFields& data);
// The answer of the list queries: "count", "unread_counts" and, for the
// sessions with a last message, "content" in item id order.
std::string SessionListToJsonStr(const std::map<std::string, service::SessionData>& sessions, uint32_t total);
// The JSON null text of an answer without a session.
std::string NullSessionJsonStr();

}  // namespace yub

#endif  // YUB_LIB_SESSION_SESSION_HELPER_H_
