#include "quarn/live_im.h"

#include "quarn/log_handler.h"

namespace {

// The handler must drive the messaging library through its C interface; that
// library is not built yet, so this handler says so instead of pretending.
class UnavailableIM : public LiveIM {
 public:
  explicit UnavailableIM(QObject* parent) : LiveIM(parent) {}

  bool Init(const QString&, const QString&) override {
    create_log("im: messaging is unavailable: the messaging library is not part of this build");
    return false;
  }
  void Release() override {}
  bool Login(const QString&, const QString&) override {
    create_log("im: login refused: messaging is unavailable in this build");
    return false;
  }
};

}  // namespace

LiveIM::LiveIM(QObject* parent) : QObject(parent) {
  qRegisterMetaType<LiveIMSessionData>();
  qRegisterMetaType<QList<LiveIMSessionData>>();
}

LiveIM* LiveIM::CreateIMHandler(int type, QObject* parent) {
  if (type != kLiveIMSDKDefault) return nullptr;
  return new UnavailableIM(parent);
}
