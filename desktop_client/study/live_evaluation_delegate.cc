/*
 * Lays out and paints evaluation rows of varying height: portrait, name, stars, optional hot
 * badge, date, the wrapped words and an optional reply box. RowLayout does the arithmetic for both
 * sizeHint, by way of MeasureRow, and paint, so a height is measured with the same line breaks
 * that are drawn. BreakLines supplies those breaks. Load more rows skip the layout and have their
 * own painting and event handling, whose hover and pressed state goes through the model's roles
 * and whose click leaves as ButtonClickedSignal.
 */
#include "study/live_evaluation_delegate.h"

#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "shell/appearance.h"
#include "study/study_image_cache.h"
#include "study/study_paint.h"
#include "study/study_roles.h"

using namespace appearance;
using namespace study_paint;
using namespace study_roles;

namespace {

// Bounds the loop in BreakPart; text of one part beyond this many lines is dropped.
constexpr int kMaxLinesPerPart = 1000;
constexpr int kLoadMoreWidth = 160;
constexpr int kLoadMoreHeight = 34;
constexpr int kHotBadgePixelSize = 12;
constexpr int kHotBadgePadding = 8;
constexpr int kHotBadgeHeight = 20;
// The header: the portrait's height, the name's left, the stars (pictures
// up to 21 wide, one every 29) after the name, and the least gap before the
// date.
constexpr int kHeaderHeight = 45;
constexpr int kNameLeft = 64;
constexpr int kNameToStars = 29;
constexpr int kStarPitch = 29;
constexpr int kStarWidth = 21;
constexpr int kDateGap = 12;

// Measuring and painting both take the word from here, so the badge is as wide as the translated
// word needs.
QString HotWord() { return LiveEvaluationDelegate::tr("hot"); }

LiveEvaluation RecordOf(const QModelIndex& index) { return qvariant_cast<LiveEvaluation>(index.data(kRecordRole)); }

// Breaks by width alone, not at word ends: each turn elides the rest to the width, drops the
// ellipsis and takes what is left as a line. If "abcdefgh" elides to "abcd…", the first line is
// "abcd" and "efgh" goes into the next turn. An empty part gives one empty line, so blank lines in
// the text keep their height.
QStringList BreakPart(const QString& part, const QFontMetrics& metrics, int width) {
  if (part.isEmpty()) return {QString()};
  QStringList lines;
  QString rest = part;
  while (!rest.isEmpty() && lines.size() < kMaxLinesPerPart) {
    const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
    QString line = elided;
    if (metrics.horizontalAdvance(rest) > width) {
      // The last ellipsis is the one eliding added; earlier ones belong to the text. A rest that
      // fits never gets here and keeps its own.
      const int ellipsis = elided.lastIndexOf(QChar(0x2026));
      if (ellipsis >= 0) line = elided.left(ellipsis);
    }
    // A width too small for one character would never shorten the rest; the
    // line then takes one character, so the text is still shown whole.
    if (line.isEmpty()) line = rest.left(1);
    rest = line.size() >= rest.size() ? QString() : rest.mid(line.size());
    lines << line;
  }
  return lines;
}

// Bold text has its own widths, so the layout must measure the name with this same font or the
// stars would be misplaced.
QFont NameFont() {
  QFont font = Font(16);
  font.setBold(true);
  return font;
}

// The row layout shared by measuring and painting. The header places the
// name, the stars and the hot badge one after the other from their measured
// widths, and the date at the right end after them; where the date does not
// fit there, it takes a line of its own under the header, above the words.
// A name too long for the header is cut so that the stars and the badge
// stay inside the row.
struct RowLayout {
  RowLayout(const LiveEvaluation& evaluation, const QRect& rect) {
    const QFont f14 = Font(14);
    const QFontMetrics m14(f14);
    LH = LineHeight(f14);
    x1 = rect.left();
    y1 = rect.top();
    x2 = rect.right();
    W = x2 - x1 + 1;

    const bool hot = evaluation.is_hot == "1";
    const int badge_width = hot ? TextWidth(Font(kHotBadgePixelSize), HotWord()) + 2 * kHotBadgePadding : 0;
    // From the stars' left to the header's right end: five stars, and the
    // badge a star's pitch after the last one.
    const int tail = hot ? 5 * kStarPitch + badge_width : 4 * kStarPitch + kStarWidth;
    const QFontMetrics name_metrics(NameFont());
    // With W = 600 and no badge, tail is 4 * 29 + 21 = 137 and the name may take 600 - 64 - 29 -
    // 137 = 370. In a very narrow row the room stops at 0 instead of going negative.
    const int room = qMax(0, W - kNameLeft - kNameToStars - tail);
    name = evaluation.user_name;
    if (name_metrics.horizontalAdvance(name) > room) name = name_metrics.elidedText(name, Qt::ElideRight, room);
    name_rect = QRect(x1 + kNameLeft, y1, name_metrics.horizontalAdvance(name), kHeaderHeight);
    // QRect's right() is the last pixel inside, hence the + 1; for an empty name it also gives the
    // right place, as right() is then left - 1.
    stars_left = name_rect.right() + 1 + kNameToStars;
    // Without the hot mark the badge stays a null rectangle, which is how paint knows to skip it.
    if (hot) badge = QRect(stars_left + 5 * kStarPitch, y1 + 12, badge_width, kHotBadgeHeight);
    const int header_right = stars_left + tail - 1;

    const int date_width = m14.horizontalAdvance(evaluation.add_date_text);
    // Example with x1 = 0 and no badge: a name 100 wide puts the stars at 193 and header_right at
    // 329. A date 80 wide then needs 329 + 12 + 80 = 421, so it stays in the header at W = 600 but
    // goes below at W = 400. An empty date never takes a line.
    date_below = date_width > 0 && header_right + kDateGap + date_width > x2;
    date = date_below ? QRect(x1 + kNameLeft, y1 + kHeaderHeight - 2, date_width, LH)
                      : QRect(x2 - date_width + 1, y1, date_width, kHeaderHeight);
    words_top = y1 + kHeaderHeight - 2 + (date_below ? LH - 1 : 0);

    // W - 65 is exactly the width of ContentLine, and W - 105 below that of ReplyLine; if either
    // rectangle changes, its break width must follow, or lines are cut or break too early.
    content = LiveEvaluationDelegate::BreakLines(evaluation.content, m14, W - 65);
    // Counts LH for each line while the lines are placed LH - 1 apart, so the height stays ahead
    // of the painting. With LH = 20, three lines and the date in the header, the words end at 101
    // and the height is 135.
    height = 75 + LH * content.size() + (date_below ? LH : 0);
    Yc = words_top + content.size() * (LH - 1);
    if (!evaluation.reply_content.isEmpty()) {
      reply = LiveEvaluationDelegate::BreakLines(evaluation.reply_content, m14, W - 105);
      // Continuing with two reply lines, the height grows by 20 + 52 + 40 + 20 to 267, while the
      // box painted from Yc = 100 ends near 231.
      height += LH + 52 + LH * reply.size() + 20;
    }
  }
  QRect ContentLine(int i) const {
    const int top = words_top + i * (LH - 1);
    return QRect(QPoint(x1 + kNameLeft, top), QPoint(x2 - 1, top + LH - 1));
  }
  QRect ReplyLine(int i) const {
    const int top = Yc + 49 + LH + i * (LH - 1);
    return QRect(QPoint(x1 + 84, top), QPoint(x2 - 21, top + LH - 1));
  }

  int LH, x1, y1, x2, W, Yc, height;
  QString name;
  QRect name_rect, badge, date;
  int stars_left;
  bool date_below;
  int words_top;
  QStringList content, reply;
};

}  // namespace

LiveEvaluationDelegate::LiveEvaluationDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void LiveEvaluationDelegate::PaintHotBadge(QPainter* painter, const QRect& pill) const {
  // A radius of half the height gives the badge round ends.
  FillRounded(painter, pill, kHotBadgeHeight / 2, Color(kHotBadge));
  DrawText(painter, pill, Qt::AlignCenter, Font(kHotBadgePixelSize), Color(kOnAccentText), HotWord());
}

// Splitting keeps empty parts, so even an empty text yields one line and a row without words still
// has room for one.
QStringList LiveEvaluationDelegate::BreakLines(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList lines;
  for (const QString& part : text.split('\n')) lines += BreakPart(part, metrics, width);
  return lines;
}

int LiveEvaluationDelegate::MeasureRow(const LiveEvaluation& evaluation, int width) {
  // Only the width matters for the height, so the rectangle's place and its height of 1 are
  // arbitrary.
  return RowLayout(evaluation, QRect(0, 0, width, 1)).height;
}

// The height the row paints: measured by the layout painting uses, at the
// width the list paints it, so a row never reaches into the next one.
QSize LiveEvaluationDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const LiveEvaluation evaluation = RecordOf(index);
  if (evaluation.row_kind == LoadMoreRowKind()) return QSize(0, 35);
  return QSize(0, MeasureRow(evaluation, study_paint::RowWidth(option)));
}

void LiveEvaluationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const LiveEvaluation evaluation = RecordOf(index);
  if (evaluation.row_kind == LoadMoreRowKind()) {
    PaintLoadMore(painter, option, index);
    return;
  }
  const RowLayout row(evaluation, option.rect);
  const QFont f14 = Font(14);
  const int x1 = row.x1, y1 = row.y1, x2 = row.x2;

  painter->save();
  painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter->drawPixmap(QRect(x1, y1, 45, 45), StudyImageCache::ReadPicture(evaluation.portrait_file, ":/head.png"));
  // Text that is no number gives no lit stars, and a value above 5 lights all five.
  const int stars = evaluation.star.toInt();
  for (int i = 0; i < 5; ++i)
    painter->drawPixmap(row.stars_left + kStarPitch * i, y1 + 12, study_paint::RatingStar(i < stars));
  if (!row.badge.isNull()) PaintHotBadge(painter, row.badge);
  const QColor text_color = Color(kText);
  DrawText(painter, row.name_rect, Qt::AlignLeft | Qt::AlignVCenter, NameFont(), text_color, row.name);
  // Under the header the date starts at the name's left edge; in the header it ends at the row's
  // right edge.
  DrawText(painter, row.date, (row.date_below ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, f14,
           Color(kMutedText), evaluation.add_date_text);
  for (int i = 0; i < row.content.size(); ++i)
    DrawText(painter, row.ContentLine(i), Qt::AlignLeft | Qt::AlignVCenter, f14, text_color, row.content[i]);

  if (!evaluation.reply_content.isEmpty()) {
    const int L = x1 + 64, R = x2 - 1, T = row.Yc + 7;
    // Derived from Yc and the number of reply lines, like the height in RowLayout; the two must be
    // changed together or the box could run into the next row.
    const int B = row.Yc + 70 + (row.reply.size() + 1) * row.LH;
    QPainterPath box;
    box.addRoundedRect(QRectF(L, T + 10, R - L + 1, B - T - 9), 8, 8);
    QPainterPath pointer;
    pointer.moveTo(L + 30, T + 10);
    pointer.lineTo(L + 30, T);
    pointer.lineTo(L + 44, T + 10);
    pointer.closeSubpath();
    // The small triangle stands on the box's top edge with its tip 10 pixels above; joined into
    // one path, both are filled at once without a seam.
    painter->fillPath(box.united(pointer), Color(kChip));
    // Shared by the reply's date on the right and its caption on the left; it ends where
    // ReplyLine(0) begins, give or take a pixel.
    const QRect header(x1 + 84, row.Yc + 36, row.W - 105, row.LH + 14);
    DrawText(painter, header, Qt::AlignRight | Qt::AlignVCenter, f14, Color(kMutedText), evaluation.reply_date_text);
    QFont bold = f14;
    bold.setBold(true);
    DrawText(painter, header, Qt::AlignLeft | Qt::AlignTop, bold, text_color, tr("teacher reply"));
    for (int i = 0; i < row.reply.size(); ++i)
      DrawText(painter, row.ReplyLine(i), Qt::AlignLeft | Qt::AlignVCenter, f14, text_color, row.reply[i]);
  }
  painter->restore();
}

void LiveEvaluationDelegate::PaintLoadMore(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
  const int W = option.rect.width();
  const QRect button(option.rect.left() + (W - kLoadMoreWidth) / 2, option.rect.top(), kLoadMoreWidth, kLoadMoreHeight);
  // Lit only if the hover is on this very row and the button is hovered or pressed.
  const bool active = index.data(kEvalHoverRole).toInt() == index.row() &&
                      (index.data(kEvalPressRole).toInt() == kLoadMore || index.data(kEvalHoverStateRole).toInt() == kLoadMore);
  PaintLoadMoreButton(painter, button, active, tr("Load more"));
}

bool LiveEvaluationDelegate::editorEvent(QEvent* event, QAbstractItemModel* item_model,
                                         const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Ordinary rows have no buttons: there a move only clears the hover mark and resets the cursor,
  // and a left release clears the pressed mark.
  if (RecordOf(index).row_kind == LoadMoreRowKind()) return EditorEventLoadMore(event, item_model, option, index);
  const auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (mouse && event->type() == QEvent::MouseMove) {
    item_model->setData(index, kNoButton, kEvalHoverRole);
    if (option.widget) const_cast<QWidget*>(option.widget)->setCursor(Qt::ArrowCursor);
  } else if (mouse && event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    item_model->setData(index, kNoButton, kEvalPressRole);
  }
  return QStyledItemDelegate::editorEvent(event, item_model, option, index);
}

bool LiveEvaluationDelegate::EditorEventLoadMore(QEvent* event, QAbstractItemModel* item_model,
                                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
  const auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (mouse) {
    // The same rectangle as in PaintLoadMore, given by its edges; the two have to change together.
    const int left = option.rect.left() + (option.rect.width() - kLoadMoreWidth) / 2;
    const bool inside =
        Area(left, option.rect.top(), left + kLoadMoreWidth - 1, option.rect.top() + kLoadMoreHeight - 1)
            .contains(mouse->pos());
    if (event->type() == QEvent::MouseMove) {
      item_model->setData(index, inside ? kLoadMore : kNoButton, kEvalHoverRole);
      if (option.widget)
        const_cast<QWidget*>(option.widget)->setCursor(inside ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      if (inside) item_model->setData(index, kLoadMore, kEvalPressRole);
    } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
      // Cleared wherever the release happens, even outside the button, and before the signal, so a
      // directly connected slot finds the button already released.
      item_model->setData(index, kNoButton, kEvalPressRole);
      if (inside) emit ButtonClickedSignal(index, kLoadMore);
    }
  }
  return QStyledItemDelegate::editorEvent(event, item_model, option, index);
}
