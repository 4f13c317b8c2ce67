/*
 * Prepares the report route with recording off and a default reply.
 */
#include "devserver/dev_statistics.h"

namespace testing_support {

DevStatistics::DevStatistics() {
  http_.SetRecordRequests(false);
  SetReply(HttpReply::Text(200, R"({"code":200})"));
}

}  // namespace testing_support
