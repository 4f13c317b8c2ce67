#ifndef QUARN_LIVE_P2P_DELEGATES_H_
#define QUARN_LIVE_P2P_DELEGATES_H_

#include <QColor>
#include <QStyledItemDelegate>

// The painted rows of the private-chat window: conversations (portrait, name,
// last message, time, unread count) and messages (a bubble with the sender,
// time, state and text). Their colours are their own, the same in either
// appearance, so their texts keep their contrast whatever sheet is current.
// GUI thread only.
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
  static QColor Text() { return QColor("#222222"); }
  static QColor Secondary() { return QColor("#666666"); }
  static QColor Row() { return QColor("#ffffff"); }
  static QColor RowHover() { return QColor("#f5f7fa"); }
  static QColor RowSelected() { return QColor("#e3ecff"); }
  static QColor Incoming() { return QColor("#f2f3f5"); }
  static QColor Outgoing() { return QColor("#d6e6ff"); }
  static QColor Badge() { return QColor("#e0442c"); }
  static QColor Failed() { return QColor("#c0392b"); }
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
