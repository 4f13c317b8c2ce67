// The substring index of message bodies in msg.db: a trigram full-text table
// over `msglog.msg_body` that holds no copy of the bodies (the rows stay in
// `msglog`), kept in step with `msglog` by triggers, so every write of the
// table (the library's, an import's, an older library's on the same file)
// keeps it whole. A text search asks it for the rows that may hold the term
// and keeps those whose body the search's own LIKE matches, so the index
// changes how rows are found, never which.
#ifndef YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_BODY_INDEX_H_
#define YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_BODY_INDEX_H_

#include <string>

namespace yub {
namespace service {

// The version of msg.db from which it has the index; a search of an older
// file (its upgrade failed) walks the rows alone.
constexpr int kBodyIndexVersion = 3;

// The index table's name, for the statements that join it.
extern const char kBodyIndexTable[];
// The index table and its three triggers, each "IF NOT EXISTS", in order.
extern const char* const kBodyIndexCreateStatements[4];
// Fills the index from every row of `msglog` (a store made before it).
extern const char kBodyIndexRebuildSql[];
// Empties the index together with `msglog`, as one transaction's statements:
// a row-by-row delete through the trigger would cost a clear of a long
// history many seconds.
extern const char* const kBodyIndexClearStatements[4];

// The index's query (for MATCH) that every body containing `term` satisfies,
// or empty when the index cannot serve the term: shorter than three
// characters, or not UTF-8. Its rows are candidates; LIKE decides.
std::string BodyIndexQuery(const std::string& term);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MSGLOG_MSGLOG_BODY_INDEX_H_
