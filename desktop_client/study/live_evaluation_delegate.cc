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

constexpr int kMaxLinesPerPart = 1000;
constexpr int kLoadMoreWidth = 160;
constexpr int kLoadMoreHeight = 34;
constexpr int kHotBadgePixelSize = 12;
constexpr int kHotBadgePadding = 8;
constexpr int kHotBadgeHeight = 20;

LiveEvaluation RecordOf(const QModelIndex& index) { return qvariant_cast<LiveEvaluation>(index.data(kRecordRole)); }

QStringList BreakPart(const QString& part, const QFontMetrics& metrics, int width) {
  if (part.isEmpty()) return {QString()};
  QStringList lines;
  QString rest = part;
  while (!rest.isEmpty() && lines.size() < kMaxLinesPerPart) {
    const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
    QString line = elided;
    if (metrics.horizontalAdvance(rest) > width) {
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

// The row layout shared by measuring and painting.
struct RowLayout {
  RowLayout(const LiveEvaluation& evaluation, const QRect& rect) {
    const QFont f14 = Font(14);
    const QFontMetrics m14(f14);
    LH = LineHeight(f14);
    x1 = rect.left();
    y1 = rect.top();
    x2 = rect.right();
    W = x2 - x1 + 1;
    content = LiveEvaluationDelegate::BreakLines(evaluation.content, m14, W - 65);
    height = 75 + LH * content.size();
    Yc = y1 + 43 + content.size() * (LH - 1);
    if (!evaluation.reply_content.isEmpty()) {
      reply = LiveEvaluationDelegate::BreakLines(evaluation.reply_content, m14, W - 105);
      height += LH + 52 + LH * reply.size() + 20;
    }
  }
  QRect ContentLine(int i) const { return QRect(QPoint(x1 + 64, y1 + 43 + i * (LH - 1)), QPoint(x2 - 1, y1 + 43 + i * (LH - 1) + LH - 1)); }
  QRect ReplyLine(int i) const {
    const int top = Yc + 49 + LH + i * (LH - 1);
    return QRect(QPoint(x1 + 84, top), QPoint(x2 - 21, top + LH - 1));
  }

  int LH, x1, y1, x2, W, Yc, height;
  QStringList content, reply;
};

}  // namespace

LiveEvaluationDelegate::LiveEvaluationDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void LiveEvaluationDelegate::PaintHotBadge(QPainter* painter, const QPoint& top_left) const {
  const QFont font = Font(kHotBadgePixelSize);
  const QString word = tr("hot");
  const QRect pill(top_left, QSize(TextWidth(font, word) + 2 * kHotBadgePadding, kHotBadgeHeight));
  FillRounded(painter, pill, kHotBadgeHeight / 2, Color(kHotBadge));
  DrawText(painter, pill, Qt::AlignCenter, font, Color(kOnAccentText), word);
}

QStringList LiveEvaluationDelegate::BreakLines(const QString& text, const QFontMetrics& metrics, int width) {
  QStringList lines;
  for (const QString& part : text.split('\n')) lines += BreakPart(part, metrics, width);
  return lines;
}

int LiveEvaluationDelegate::MeasureRow(const LiveEvaluation& evaluation, int width) {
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
  QFont f16 = Font(16);
  f16.setBold(true);
  const int NW = TextWidth(Font(16), evaluation.user_name);
  const int x1 = row.x1, y1 = row.y1, x2 = row.x2;

  painter->save();
  painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter->drawPixmap(QRect(x1, y1, 45, 45), StudyImageCache::ReadPicture(evaluation.portrait_file, ":/head.png"));
  const int stars = evaluation.star.toInt();
  for (int i = 0; i < 5; ++i)
    painter->drawPixmap(x1 + NW + 93 + 29 * i, y1 + 12, study_paint::RatingStar(i < stars));
  if (evaluation.is_hot == "1") PaintHotBadge(painter, QPoint(x1 + NW + 238, y1 + 12));
  const QColor text_color = Color(kText);
  DrawText(painter, QRect(x1 + 64, y1, NW + 20, 45), Qt::AlignLeft | Qt::AlignVCenter, f16, text_color,
           evaluation.user_name);
  DrawText(painter, QRect(x2 - 200, y1, 200, 45), Qt::AlignRight | Qt::AlignVCenter, f14, Color(kMutedText),
           evaluation.add_date_text);
  for (int i = 0; i < row.content.size(); ++i)
    DrawText(painter, row.ContentLine(i), Qt::AlignLeft | Qt::AlignVCenter, f14, text_color, row.content[i]);

  if (!evaluation.reply_content.isEmpty()) {
    const int L = x1 + 64, R = x2 - 1, T = row.Yc + 7;
    const int B = row.Yc + 70 + (row.reply.size() + 1) * row.LH;
    QPainterPath box;
    box.addRoundedRect(QRectF(L, T + 10, R - L + 1, B - T - 9), 8, 8);
    QPainterPath pointer;
    pointer.moveTo(L + 30, T + 10);
    pointer.lineTo(L + 30, T);
    pointer.lineTo(L + 44, T + 10);
    pointer.closeSubpath();
    painter->fillPath(box.united(pointer), Color(kChip));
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
  const bool active = index.data(kEvalHoverRole).toInt() == index.row() &&
                      (index.data(kEvalPressRole).toInt() == kLoadMore || index.data(kEvalHoverStateRole).toInt() == kLoadMore);
  PaintLoadMoreButton(painter, button, active, tr("Load more"));
}

bool LiveEvaluationDelegate::editorEvent(QEvent* event, QAbstractItemModel* item_model,
                                         const QStyleOptionViewItem& option, const QModelIndex& index) {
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
      item_model->setData(index, kNoButton, kEvalPressRole);
      if (inside) emit ButtonClickedSignal(index, kLoadMore);
    }
  }
  return QStyledItemDelegate::editorEvent(event, item_model, option, index);
}
