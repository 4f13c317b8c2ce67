#include "devserver/dev_statistics.h"

namespace testing_support {

DevStatistics::DevStatistics() { SetReply(HttpReply::Text(200, R"({"code":200})")); }

}  // namespace testing_support
