/*
 * Creates the messaging handler and gives the optional chat calls empty defaults, so a handler
 * without messaging ignores them.
 */
#include "quarn/live_im.h"

#include "quarn/yub_im_handler.h"

LiveIM::LiveIM(QObject* parent) : QObject(parent) {
  // Queued connections copy signal arguments by meta-type, so these must be registered before a
  // queued delivery.
  qRegisterMetaType<LiveIMSessionData>();
  qRegisterMetaType<QList<LiveIMSessionData>>();
  qRegisterMetaType<LiveIMMessageData>();
  qRegisterMetaType<QList<LiveIMMessageData>>();
  qRegisterMetaType<QList<LiveIMUserData>>();
}

LiveIM* LiveIM::CreateIMHandler(int type, QObject* parent) {
  if (type != kLiveIMSDKDefault) return nullptr;
  return new YubIMHandler(parent);
}

void LiveIM::QueryMessages(const QString&, int, qint64) {}

LiveIMMessageData LiveIM::SendText(const QString&, const QString&) { return LiveIMMessageData(); }

void LiveIM::MarkRead(const QString&, const LiveIMMessageData&) {}

void LiveIM::QueryUserCards(const QStringList&) {}
