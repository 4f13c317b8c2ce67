#include "extension/log/log.h"

namespace nbase {

template <typename Flag>
TQLogImpl<Flag>* TQLogImpl<Flag>::GetInstance() {
  static TQLogImpl* const instance = new TQLogImpl();
  return instance;
}

template class TQLogImpl<LogFlag<Log>>;
template class TQLogImpl<LogFlag<HttpLog>>;

}  // namespace nbase
