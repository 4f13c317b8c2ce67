#ifndef QUARN_LIVE_P2P_DELEGATES_H_
#define QUARN_LIVE_P2P_DELEGATES_H_

#include <QColor>
#include <QHash>
#include <QString>
#include <QStyledItemDelegate>

#include "quarn/live_colors.h"

// The painted rows of the private-chat window: conversations (portrait, name,
// last message, time, unread count) and messages (a bubble with the sender,
// time, state and text), in the colours the application's appearance gives
// the names below. GUI thread only.
namespace p2p_paint {

enum Role {
  kIdRole = Qt::UserRole + 1,
  kNameRole,
  kTextRole,      // last message, or the message's shown text
  kTimeRole,      // shown time text
  kUnreadRole,    // int
  kPortraitRole,  // QPixmap, may be null
  kOutgoingRole,  // bool
  kStateRole,     // shown state text of an own message
  kFailedRole,    // bool
};

// Text and background colours of the rows.
struct Colors {
  static QColor Text() { return live_colors::Color("title"); }
  static QColor Secondary() { return live_colors::Color("secondary-text"); }
  static QColor Row() { return live_colors::Color("page"); }
  static QColor RowHover() { return live_colors::Color("chat-row-hover"); }
  static QColor RowSelected() { return live_colors::Color("chat-row-selected"); }
  static QColor Incoming() { return live_colors::Color("bubble-in"); }
  static QColor Outgoing() { return live_colors::Color("bubble-out"); }
  static QColor Badge() { return live_colors::Color("unread-badge"); }
  static QColor OnBadge() { return live_colors::Color("on-accent-text"); }
  static QColor Failed() { return live_colors::Color("failed-text"); }
  // The ground of a portrait's initial, one of four chosen by the name.
  static QColor Initial(const QString& name) {
    static const char* const kNames[] = {"initial-1", "initial-2", "initial-3", "initial-4"};
    return live_colors::Color(kNames[qHash(name) % (sizeof(kNames) / sizeof(kNames[0]))]);
  }
};

}  // namespace p2p_paint

class LiveP2PSessionDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class LiveP2PMessageDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

#endif  // QUARN_LIVE_P2P_DELEGATES_H_
