#include "quarn/live_im.h"

#include "quarn/yub_im_handler.h"

LiveIM::LiveIM(QObject* parent) : QObject(parent) {
  qRegisterMetaType<LiveIMSessionData>();
  qRegisterMetaType<QList<LiveIMSessionData>>();
}

LiveIM* LiveIM::CreateIMHandler(int type, QObject* parent) {
  if (type != kLiveIMSDKDefault) return nullptr;
  return new YubIMHandler(parent);
}
