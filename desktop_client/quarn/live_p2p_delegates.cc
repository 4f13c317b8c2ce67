/*
 * Paints the rows of two lists: conversation rows of a fixed height, and message rows whose height
 * follows their wrapped text. Each paint reads what it shows from the index by role, so the
 * delegates keep no state between calls. For messages, sizeHint and paint measure the text through
 * the same two helpers, BubbleWidth and BubbleText, so the room the list reserves fits the bubble
 * drawn later. A change to the fonts, paddings or offsets on one side has to be made on the other
 * too.
 */
#include "quarn/live_p2p_delegates.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPixmap>

#include "quarn/round_image_label.h"

namespace {

constexpr int kSessionRowHeight = 64;
constexpr int kPortraitSize = 40;
constexpr int kMargin = 12;
constexpr int kBubblePadding = 10;
constexpr int kHeaderHeight = 20;
constexpr double kBubbleShare = 0.7;

QFont SizedFont(const QFont& base, int pixels, bool bold = false) {
  QFont font = base;
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// The initial of `name` on a coloured circle, for a peer without a picture.
void PaintInitial(QPainter* painter, const QRect& circle, const QString& name) {
  // Leaves the painter's pen, brush and font changed, so the caller must set its own before it
  // draws on. An empty name gives a circle without a letter.
  painter->setPen(Qt::NoPen);
  painter->setBrush(p2p_paint::Colors::Initial(name));
  painter->drawEllipse(circle);
  painter->setPen(p2p_paint::Colors::OnBadge());
  painter->setFont(SizedFont(painter->font(), 16, true));
  painter->drawText(circle, Qt::AlignCenter, name.left(1));
}

// The row width the list lays out with: the option's rectangle is empty when
// a size is asked for.
int ViewWidth(const QStyleOptionViewItem& option) {
  // The viewport's width leaves out the view's frame and a scroll bar that takes up room beside
  // it.
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) return view->viewport()->width();
  return option.rect.width();
}

// The height of 100000 is just a bound that ordinary text does not reach. The result is as wide as
// the longest wrapped line, which lets a short text have a narrow bubble. The 14 pixel font must
// stay the one the message is drawn with.
QRect BubbleText(const QStyleOptionViewItem& option, const QString& text, int width) {
  const QFontMetrics metrics(SizedFont(option.font, 14));
  return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
}

// The width left for text inside the widest bubble. A 500 pixel list gives 350 for the bubble and
// 330 for its text; a 150 pixel list would give 105, so the minimum of 120 applies and 100 is
// left.
int BubbleWidth(const QStyleOptionViewItem& option) {
  return qMax(120, static_cast<int>(ViewWidth(option) * kBubbleShare)) - 2 * kBubblePadding;
}

}  // namespace

void LiveP2PSessionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  using namespace p2p_paint;
  // The view goes on using this painter for other rows, so its pen, font and render hints are put
  // back at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect;
  QColor background = Colors::Row();
  // Selection is tested first, so a selected row keeps its colour under the pointer.
  if (option.state & QStyle::State_Selected)
    background = Colors::RowSelected();
  else if (option.state & QStyle::State_MouseOver)
    background = Colors::RowHover();
  painter->fillRect(row, background);

  const QString name = index.data(kNameRole).toString();
  const QRect portrait(row.left() + kMargin, row.top() + (row.height() - kPortraitSize) / 2, kPortraitSize,
                       kPortraitSize);
  const QPixmap picture = index.data(kPortraitRole).value<QPixmap>();
  if (picture.isNull())
    PaintInitial(painter, portrait, name);
  else
    painter->drawPixmap(portrait, RoundImage::CreateRoundImage(picture, portrait.size()));

  // QRect::right() is the last pixel inside the rectangle: in a row starting at 0 the portrait
  // covers 12 to 51, and the text starts at 63.
  const int text_left = portrait.right() + kMargin;
  const QString time = index.data(kTimeRole).toString();
  painter->setFont(SizedFont(option.font, 12));
  // The time is measured before the name is placed, because the name gets what the time leaves
  // over. fontMetrics() describes the font set last, so setFont has to come first.
  const int time_width = painter->fontMetrics().horizontalAdvance(time);
  painter->setPen(Colors::Secondary());
  painter->drawText(QRect(row.right() - kMargin - time_width, row.top() + 12, time_width, 18), Qt::AlignRight, time);

  painter->setFont(SizedFont(option.font, 14, true));
  painter->setPen(Colors::Text());
  const QRect name_rect(text_left, row.top() + 10, row.right() - kMargin - time_width - 8 - text_left, 22);
  painter->drawText(name_rect, Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(name, Qt::ElideRight, name_rect.width()));

  const int unread = index.data(kUnreadRole).toInt();
  const QString count = unread > 99 ? QStringLiteral("99+") : QString::number(unread);
  painter->setFont(SizedFont(option.font, 11, true));
  // At least 18 wide, which with a corner radius of 9 makes a single digit's badge a circle. With
  // nothing unread the width is 0 and the badge's left edge falls on the right margin, so the last
  // message below can use the whole line.
  const int badge_width = unread > 0 ? qMax(18, painter->fontMetrics().horizontalAdvance(count) + 10) : 0;
  const QRect badge(row.right() - kMargin - badge_width, row.top() + 36, badge_width, 18);
  if (unread > 0) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(Colors::Badge());
    painter->drawRoundedRect(badge, 9, 9);
    painter->setPen(Colors::OnBadge());
    painter->drawText(badge, Qt::AlignCenter, count);
  }
  painter->setFont(SizedFont(option.font, 12));
  painter->setPen(Colors::Secondary());
  const QRect last(text_left, row.top() + 34, badge.left() - 8 - text_left, 20);
  // simplified() turns line breaks and runs of spaces into single spaces, so a message of several
  // lines fits this one.
  painter->drawText(last, Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(index.data(kTextRole).toString().simplified(), Qt::ElideRight,
                                                      last.width()));
  painter->restore();
}

QSize LiveP2PSessionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(ViewWidth(option), kSessionRowHeight);
}

void LiveP2PMessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  using namespace p2p_paint;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillRect(option.rect, Colors::Row());
  const bool outgoing = index.data(kOutgoingRole).toBool();
  const QString text = index.data(kTextRole).toString();
  const QRect text_size = BubbleText(option, text, BubbleWidth(option));
  const int bubble_width = text_size.width() + 2 * kBubblePadding;
  const int left = outgoing ? option.rect.right() - kMargin - bubble_width : option.rect.left() + kMargin;

  QString header = index.data(kNameRole).toString() + "  " + index.data(kTimeRole).toString();
  const QString state = index.data(kStateRole).toString();
  if (!state.isEmpty()) header += "  " + state;
  painter->setFont(SizedFont(option.font, 12));
  painter->setPen(index.data(kFailedRole).toBool() ? Colors::Failed() : Colors::Secondary());
  // The header spans the row and not the bubble, since name, time and state can be wider than a
  // short message.
  const QRect header_rect(option.rect.left() + kMargin, option.rect.top() + 4, option.rect.width() - 2 * kMargin,
                          kHeaderHeight - 4);
  painter->drawText(header_rect, (outgoing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, header);

  const QRect bubble(left, option.rect.top() + kHeaderHeight + 2, bubble_width, text_size.height() + 2 * kBubblePadding);
  painter->setPen(Qt::NoPen);
  painter->setBrush(outgoing ? Colors::Outgoing() : Colors::Incoming());
  painter->drawRoundedRect(bubble, 8, 8);
  painter->setPen(Colors::Text());
  painter->setFont(SizedFont(option.font, 14));
  painter->drawText(bubble.adjusted(kBubblePadding, kBubblePadding, -kBubblePadding, -kBubblePadding),
                    Qt::TextWordWrap, text);
  painter->restore();
}

QSize LiveP2PMessageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect text = BubbleText(option, index.data(p2p_paint::kTextRole).toString(), BubbleWidth(option));
  // Mirrors the layout in paint: a text 17 pixels high gives 20 + 2 + 17 + 20 + 8 = 67. The bubble
  // fills 37 pixels from offset 22, and the last 8 are the gap to the next row.
  return QSize(ViewWidth(option), kHeaderHeight + 2 + text.height() + 2 * kBubblePadding + 8);
}
