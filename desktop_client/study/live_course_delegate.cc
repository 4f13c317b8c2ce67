/*
 * Turns a course record into a card through three steps that have to agree: sizeHint picks the row
 * height, paint draws the card, and HitAreas works out where its buttons lie for editorEvent.
 * Drawing and hit testing both start from CardMetrics and ask HasEnterLive, so flags and live rows
 * are decided in one place. Mouse events write hover and pressed state into the item model; paint
 * reads it back through roles to choose the lit look, and a left release over an enabled button
 * emits ButtonClickedSignal. Load more rows branch off early to their own painting and event
 * handling.
 */
#include "study/live_course_delegate.h"

#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "shell/appearance.h"
#include "study/expired_mark.h"
#include "study/study_image_cache.h"
#include "study/study_paint.h"
#include "study/study_roles.h"

using namespace appearance;
using namespace study_paint;
using namespace study_roles;

namespace {

// The step from 189 to 231 in sizeHint is one such row, and HitAreas writes the same 42 as a
// literal, so a change here must be carried to both.
constexpr int kLiveRowHeight = 42;
constexpr int kLoadMoreWidth = 160;
constexpr int kLoadMoreHeight = 34;

// Sizes and flags of one card that painting and hit testing share.
struct CardMetrics {
  // The text passed in must be the one paint draws in the source badge, because K is measured from
  // it and shifts the title.
  explicit CardMetrics(const LiveCourse& course, const QRect& rect, const QString& kind_badge_text) {
    L = rect.left();
    T = rect.top();
    W = rect.right() - rect.left() + 1;
    A = W - L - 244;
    x0 = L + 244;
    xt = L + 254;
    pinned = course.istop == "1";
    hidden = course.hidden_marker == "1";
    // Text that is no number reads as 0, so a course with an empty or unreadable preferential
    // counts as free and gets the delete button.
    is_free = course.preferential.toFloat() <= 0;
    // A width of 0 means the button is absent. A free course that is neither hidden nor pinned
    // gets 70 + 70 + 70, so B is 210; a pinned one gets 70 + 70 + 100, so B is 240; a hidden one
    // has just the 100 of remove hide.
    Dw = !hidden && is_free ? 70 : 0;
    Hw = !hidden ? 70 : 0;
    Uw = hidden ? 100 : 0;
    Tw = !hidden && !pinned ? 70 : 0;
    Rw = pinned && !hidden ? 100 : 0;
    B = Dw + Hw + Uw + Tw + Rw;
    P = pinned ? 50 : 0;
    K = course.source_id == "2" ? TextWidth(Font(14), kind_badge_text) + 22 : 0;
    // R is the width the badges leave for the title's first line; E is where the hover buttons end
    // and Keep learning begins. P and K cancel out in E: with L = 0, W = 1000 and K = 0, A is 756
    // and E is 897, both for a pinned course (R = 596) and for an unpinned one (R = 646).
    R = A - 110 - P - K;
    E = L + 251 + P + K + R;
  }

  int L, T, W, A, x0, xt;
  bool pinned, hidden, is_free;
  int Dw, Hw, Uw, Tw, Rw, B, P, K, R, E;
};

struct ButtonColors {
  QColor fill;
  QColor text;
};

// Disabled is tested first, so a button that does not react keeps its disabled look even while
// hovered or pressed.
ButtonColors KeepLearningColors(bool enabled, bool active) {
  if (!enabled) return {Color(kDisabledFill), Color(kDisabledText)};
  if (active) return {Color(kLearnFillActive), Color(kOnAccentText)};
  return {Color(kLearnFill), Color(kLearnText)};
}

ButtonColors EnterLiveColors(bool enabled, bool active) {
  if (!enabled) return {Color(kDisabledFill), Color(kDisabledText)};
  if (active) return {Color(kEnterFillActive), Color(kOnAccentText)};
  return {Color(kEnterFill), Color(kEnterText)};
}

// A hover button: its icon and text, in the chosen look when active.
struct HoverButton {
  int number;
  int width;
  const char* text;
  const char* icon;
};

// Yields a copy: a later setData does not show in a record already read. An index without a record
// yields a default-constructed one.
LiveCourse RecordOf(const QModelIndex& index) { return qvariant_cast<LiveCourse>(index.data(kRecordRole)); }

QPoint RoundedPos(const QMouseEvent* event) { return event->localPos().toPoint(); }

// The style option hands out a const widget, hence the cast; without a widget the cursor is left
// as it is.
void SetCursor(const QStyleOptionViewItem& option, Qt::CursorShape shape) {
  if (option.widget) const_cast<QWidget*>(option.widget)->setCursor(shape);
}

}  // namespace

// A number without a case, kLoadMore among them, counts as disabled; the Load more row reports its
// clicks without asking here.
bool CourseButtonEnabled(const LiveCourse& course, int number) {
  switch (number) {
    case LiveCourseDelegate::kDelete:
      return course.delete_enabled;
    case LiveCourseDelegate::kHide:
      return course.hide_enabled;
    case LiveCourseDelegate::kRemoveHide:
      return course.unhide_enabled;
    case LiveCourseDelegate::kTopping:
      return course.top_enabled;
    case LiveCourseDelegate::kRemoveTopping:
      return course.untop_enabled;
    case LiveCourseDelegate::kKeepLearning:
      return course.learn_enabled;
    case LiveCourseDelegate::kSpare:
      return course.spare_enabled;
    case LiveCourseDelegate::kEnterLive1:
      return course.enter1_enabled;
    case LiveCourseDelegate::kEnterLive2:
      return course.enter2_enabled;
    case LiveCourseDelegate::kEnterLive3:
      return course.enter3_enabled;
    default:
      return false;
  }
}

LiveCourseDelegate::LiveCourseDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// An expired course's validity is over, whatever term or end the record
// still carries: the card says it is expired instead.
QString LiveCourseDelegate::ValidityText(const LiveCourse& course) const {
  if (course.is_expired == "1") return ExpiredMark::Word();
  // A course_validity that is no number reads as 0 and so falls to the text with course_monthly.
  return course.course_validity.toInt() > 0 ? tr("valid until") + course.course_validity_new
                                            : tr("Learning as you go %1 days").arg(course.course_monthly);
}

// An index outside the list gives kLiveNone, which lets paint ask for live 0 of an empty list. An
// unknown status gives kLiveNone too, so that value alone does not mean the row is absent;
// ShownLiveRow decides that.
int LiveCourseDelegate::judgeLiveState(int i, const QList<LatestLive*>& lives) const {
  if (i < 0 || i >= lives.size()) return kLiveNone;
  const QString& status = lives.at(i)->status;
  if (status == "3") return kLiveRunning;
  if (status == "2") return kLiveSoon;
  if (status == "1") return kLiveToday;
  return kLiveNone;
}

bool LiveCourseDelegate::ShownLiveRow(int i, const QList<LatestLive*>& lives) const {
  // The third row only follows a running first live; the card's height says so too.
  if (i == 2) return lives.size() >= 3 && judgeLiveState(0, lives) == kLiveRunning;
  return i >= 0 && i < 2 && lives.size() > i;
}

// An expired course's lives come no more for the student: its card shows
// none of them (no band, no times or titles, no room for them), as a card
// without lives.
QList<LatestLive*> LiveCourseDelegate::ShownLives(const LiveCourse& course) {
  // The list carries the same LatestLive pointers as the record; the lives themselves are not
  // copied.
  return course.is_expired == "1" ? QList<LatestLive*>() : course.latest_live;
}

bool LiveCourseDelegate::HasEnterLive(int i, const LiveCourse& course) const {
  const QList<LatestLive*> lives = ShownLives(course);
  const int state = judgeLiveState(i, lives);
  return ShownLiveRow(i, lives) && (state == kLiveRunning || state == kLiveSoon);
}

QSize LiveCourseDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const LiveCourse course = RecordOf(index);
  // A row of height 0 takes no room; paint returns on such a height and editorEvent looks for no
  // buttons in it.
  if (!course.shown) return QSize(0, 0);
  if (course.row_kind == LoadMoreRowKind()) return QSize(0, 35);
  const int extra = index.data(kTitleWrappedRole).toBool() ? 20 : 0;
  const QList<LatestLive*> lives = ShownLives(course);
  const int n = lives.size();
  // These conditions mirror ShownLiveRow: a third live behind a first one that is not running adds
  // no height. A card with one live or none needs no extra for a wrapped title, as its only live
  // row ends at 92 + 8 + 42 = 142, inside the 157.
  if (n >= 3 && lives.first()->status == "3") return QSize(0, 231 + extra);
  if (n >= 2) return QSize(0, 189 + extra);
  return QSize(0, 157);
}

void LiveCourseDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const LiveCourse course = RecordOf(index);
  if (option.rect.height() <= 0) return;
  if (course.row_kind == LoadMoreRowKind()) {
    PaintLoadMore(painter, option, index);
    return;
  }
  const int hovered_row = index.data(kHoverRole).toInt();
  const int hover_part = index.data(kHoverPartRole).toInt();
  const int pressed_part = index.data(kPressedPartRole).toInt();
  // kHoverRole is read as a row number here, although editorEvent writes a button number under it;
  // the button comes back through kHoverPartRole. The row test keeps the other cards from lighting
  // up the same button.
  auto active = [&](int number) {
    return hovered_row == index.row() && (pressed_part == number || hover_part == number);
  };

  const QFont f12 = Font(12), f14 = Font(14), f18 = Font(18);
  const int H18 = LineHeight(f18), H14 = LineHeight(f14);
  const CardMetrics m(course, option.rect, tr("offline school"));
  const QList<LatestLive*> lives = ShownLives(course);
  const int n = lives.size();

  // Title layout: one line, or two once the record knows it is wrapped.
  QString line1 = course.title, line2;
  // Y is where the title block ends and the live part starts; X is the height a second title line
  // adds, 0 without one.
  int Y = m.T + 63, X = 0;
  if (TextWidth(f18, course.title) > m.R) {
    // The flag is written once: the next paint reads a record with title_wrapped set and goes on
    // to draw, so this does not repeat.
    if (!course.title_wrapped && model) {
      // The taller card comes from sizeHint once the flag is set; the model
      // repaints the row then.
      model->setData(index, true, kTitleWrappedRole);
      return;
    }
    const QFontMetrics m18(f18);
    // The first line is what fits in R, taken from the elided text without its ellipsis; the
    // second line is the title without that piece. It starts below the badges, so it may use A -
    // 110, whatever P and K are.
    line1 = m18.elidedText(course.title, Qt::ElideRight, m.R).remove(QChar(0x2026));
    line2 = m18.elidedText(QString(course.title).remove(line1), Qt::ElideRight, m.A - 110);
    Y = m.T + H18 + 68;
    X = H18 + 5;
  }

  const QString info = ValidityText(course) + "    " + course.lessonnum + tr("class hour");

  // The early returns all lie above this save, so each save meets its restore at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  painter->drawPixmap(m.L, m.T, StudyImageCache::ReadPicture(course.image_file, ":/kc_def_card.png"));
  if (course.is_expired == "1") ExpiredMark::Paint(painter, QRect(m.L, m.T, 225, 127));
  // The running course's mark and the panel behind its title.
  if (judgeLiveState(0, lives) == kLiveRunning) {
    painter->drawPixmap(m.L + 10, m.T + 10, QPixmap(":/kc_zbz.png"));
    DrawText(painter, QRect(m.L + 30, m.T + 10, 53, 20), Qt::AlignCenter, f12, Color(kOnAccentText),
             tr("Live broadcast"));
    FillRounded(painter, QRect(m.x0, m.T, m.A, Y - m.T + 1), 3, Color(kPanel));
  }
  if (m.pinned) {
    const QRect badge(m.xt, m.T + 5, 38, H18);
    FillRounded(painter, badge, 3, Color(kTagBadge));
    DrawText(painter, badge, Qt::AlignCenter, f14, Color(kTagBadgeText), tr("topping"));
  }
  if (course.source_id == "2") {
    const QRect badge(m.L + 253 + m.P, m.T + 5, m.K - 12, H18);
    FillRounded(painter, badge, 3, Color(kTagBadge));
    DrawText(painter, badge, Qt::AlignCenter, f14, Color(kTagBadgeText), tr("offline school"));
  }
  const bool mouse_over = option.state & QStyle::State_MouseOver;
  const QColor title_color = Color(kTitle);
  // While the mouse is over the card, the first line gives up B pixels to the hover buttons and is
  // shortened in the middle.
  const int w = mouse_over ? m.R - m.B : m.R;
  DrawText(painter, QRect(m.L + 252 + m.P + m.K, m.T + 5, w, H18), Qt::AlignLeft | Qt::AlignTop, f18, title_color,
           QFontMetrics(f18).elidedText(line1, Qt::ElideMiddle, w));
  // With a one-line title X is 0 and line2 is empty, so nothing appears here and the validity line
  // below moves up.
  DrawText(painter, QRect(m.xt, m.T + H18 + 4, m.A - 110, X), Qt::AlignLeft | Qt::AlignBottom, f18, title_color, line2);
  DrawText(painter, QRect(m.xt, m.T + H18 + X + 13, m.A - 110, H14), Qt::AlignLeft | Qt::AlignTop, f14,
           Color(kCaptionText), info);
  if (n >= 1) FillRounded(painter, QRect(m.xt, Y + 4, m.A - 20, 1), 0, Color(kCardRule));

  // Live rows, in passes: backgrounds and states, times and titles,
  // not-started texts, dots.
  const int S = TextWidth(f14, tr("Living"));
  const QColor live_text = Color(kText);
  // Centres a text line in its row: with H14 = 20, row 0 puts its text at Y + 8 + 11 = Y + 19 and
  // row 1 at Y + 61.
  auto row_y = [&](int i) { return Y + 8 + kLiveRowHeight * i + (kLiveRowHeight - H14) / 2; };
  auto time_width = [&](int i) { return TextWidth(f14, lives.at(i)->live_start_hhmm); };
  for (int i = 0; i < 3; ++i) {
    if (!ShownLiveRow(i, lives)) continue;
    // The panels are filled before the later passes, which draw on top of them.
    FillRounded(painter, QRect(m.x0, Y + 8 + kLiveRowHeight * i, m.A, kLiveRowHeight), 3, Color(kPanel));
    const int state = judgeLiveState(i, lives);
    const QString state_text = state == kLiveRunning ? tr("Living")
                               : state == kLiveSoon  ? tr("Soon live")
                               : state == kLiveToday ? tr("Today live")
                                                     : tr("Live notice");
    DrawText(painter, QRect(m.xt, row_y(i), m.A - 20, H14), Qt::AlignLeft | Qt::AlignTop, f14, Color(kAccent),
             state_text);
  }
  for (int i = 0; i < 3; ++i) {
    if (!ShownLiveRow(i, lives)) continue;
    const int Ti = time_width(i);
    // With S = 42 and a time 35 wide, the time is centred in the 55 pixels from xt + 42, the dot
    // sits at xt + 96 and the title starts at xt + 104.
    DrawText(painter, QRect(m.xt + S, row_y(i), Ti + 20, H14), Qt::AlignCenter, f14, live_text,
             lives.at(i)->live_start_hhmm);
    DrawText(painter, QRect(m.xt + S + Ti + 27, row_y(i), m.A - Ti - S - 49, H14), Qt::AlignLeft, f14, live_text,
             lives.at(i)->title);
  }
  // A live still to come says so.
  for (int i = 0; i < 3; ++i) {
    // The two states tested here are the ones HasEnterLive refuses, so a shown row has either this
    // text or an Enter live button, in the same rectangle.
    const int state = judgeLiveState(i, lives);
    if (!ShownLiveRow(i, lives) || (state != kLiveToday && state != kLiveNone)) continue;
    DrawText(painter, QRect(m.W - 101, Y + 13 + kLiveRowHeight * i, 90, 32), Qt::AlignCenter, f14, Color(kMutedText),
             tr("Live no started"));
  }
  for (int i = 0; i < 3; ++i) {
    if (!ShownLiveRow(i, lives)) continue;
    FillRounded(painter, QRect(m.xt + S + time_width(i) + 19, row_y(i) + (H14 - 4) / 2, 4, 4), 2, Color(kLiveDot));
  }

  if (mouse_over) {
    // Laid out from E to the left in this order, so the order must match the offsets in HitAreas.
    // An entry of width 0 takes no room. The words are only marked for translation here; tr()
    // looks them up when they are drawn.
    const HoverButton buttons[] = {
        {kDelete, m.Dw, QT_TR_NOOP("delete"), "icon_sc"},
        {kHide, m.Hw, QT_TR_NOOP("hide"), "icon_yc1"},
        {kRemoveHide, m.Uw, QT_TR_NOOP("remove hide"), "icon_yc"},
        {kTopping, m.Tw, QT_TR_NOOP("topping"), "icon_zd1"},
        {kRemoveTopping, m.Rw, QT_TR_NOOP("remove topping"), "icon_zd"},
    };
    int x = m.E;
    for (const HoverButton& button : buttons) {
      x -= button.width;
      if (button.width == 0) continue;
      const bool lit = CourseButtonEnabled(course, button.number) && active(button.number);
      const QString icon = QString(":/%1%2.png").arg(button.icon, lit ? "_sel" : "");
      painter->drawPixmap(QRect(x, m.T + 14, 18, 15), QPixmap(icon));
      DrawText(painter, QRect(x + 22, m.T + 5, button.width - 23, 32), Qt::AlignLeft | Qt::AlignVCenter, f14,
               Color(lit ? kAccent : kSecondaryText), tr(button.text));
    }
  }

  // Keep learning and Enter live are drawn whether or not the mouse is over the card, unlike the
  // buttons above.
  const ButtonColors learn =
      KeepLearningColors(course.learn_enabled, active(kKeepLearning));
  const QRect learn_rect(m.E, m.T + 5, 90, 32);
  FillRounded(painter, learn_rect, 16, learn.fill);
  DrawText(painter, learn_rect, Qt::AlignCenter, f14, learn.text, tr("Keep learning"));
  for (int i = 0; i < 3; ++i) {
    if (!HasEnterLive(i, course)) continue;
    // Relies on kEnterLive1 to kEnterLive3 being consecutive numbers, as HitAreas does.
    const int number = kEnterLive1 + i;
    const ButtonColors colors = EnterLiveColors(CourseButtonEnabled(course, number), active(number));
    const QRect rect(m.W - 101, Y + 13 + kLiveRowHeight * i, 90, 32);
    FillRounded(painter, rect, 16, colors.fill);
    DrawText(painter, rect, Qt::AlignCenter, f14, colors.text, tr("Enter live"));
  }
  painter->restore();
}

void LiveCourseDelegate::PaintLoadMore(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  // Centred in the row: at a width of 1000 the button spans 420 to 579. EditorEventLoadMore
  // computes the same rectangle for its hit test.
  const int L = option.rect.left(), T = option.rect.top(), W = option.rect.width();
  const bool active = index.data(kHoverRole).toInt() == index.row() &&
                      (index.data(kPressedPartRole).toInt() == kLoadMore || index.data(kHoverPartRole).toInt() == kLoadMore);
  PaintLoadMoreButton(painter, QRect(L + (W - kLoadMoreWidth) / 2, T, kLoadMoreWidth, kLoadMoreHeight), active,
                      tr("Load more"));
}

// Counts the offsets from the right, as the painting does. With W = 1000, a free course neither
// hidden nor pinned has Keep learning at 899 to 988, delete at 829 to 878, hide at 759 to 808 and
// topping at 689 to 738; the 20 pixels between hover buttons belong to none.
QVector<LiveCourseDelegate::HitArea> LiveCourseDelegate::HitAreas(const LiveCourse& course, const QRect& rect,
                                                                   bool title_wrapped) const {
  const CardMetrics m(course, rect, tr("offline school"));
  const int X = m.W - 101;
  // Stands for Y - T in paint: 63 for one title line, and 92, which equals H18 + 68 at a line
  // height of 24, for two.
  const int t = title_wrapped ? 92 : 63;
  QVector<HitArea> areas;
  areas.append({kKeepLearning, Area(X, m.T + 5, m.W - 12, m.T + 36)});
  for (int i = 0; i < 3; ++i) {
    if (!HasEnterLive(i, course)) continue;
    areas.append({kEnterLive1 + i, Area(X, m.T + t + 13 + 42 * i, m.W - 12, m.T + t + 44 + 42 * i)});
  }
  if (m.Dw == 70) areas.append({kDelete, Area(X - m.Dw, m.T + 5, X - 21, m.T + 36)});
  if (!m.hidden) areas.append({kHide, Area(X - m.Dw - 70, m.T + 5, X - m.Dw - 21, m.T + 36)});
  if (m.hidden) areas.append({kRemoveHide, Area(X - 100, m.T + 5, X - 21, m.T + 36)});
  if (!m.hidden && !m.pinned) areas.append({kTopping, Area(X - m.Dw - 140, m.T + 5, X - m.Dw - 91, m.T + 36)});
  if (m.pinned && !m.hidden) areas.append({kRemoveTopping, Area(X - m.Dw - 170, m.T + 5, X - m.Dw - 91, m.T + 36)});
  return areas;
}

bool LiveCourseDelegate::editorEvent(QEvent* event, QAbstractItemModel* item_model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  // Kept for paint, which sets the wrapped flag through it; null until the first event arrives.
  model = item_model;
  const LiveCourse course = RecordOf(index);
  if (course.row_kind == LoadMoreRowKind()) return EditorEventLoadMore(event, item_model, option, index);
  if (option.rect.height() <= 0 || !course.shown) return QStyledItemDelegate::editorEvent(event, item_model, option, index);

  const auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (mouse) {
    const QPoint pos = RoundedPos(mouse);
    const QVector<HitArea> areas = HitAreas(course, option.rect, index.data(kTitleWrappedRole).toBool());
    // Disabled buttons count as inside too: they get the pointing hand, but no hover mark and no
    // click.
    bool inside = false;
    for (const HitArea& hit : areas) inside = inside || hit.area.contains(pos);
    if (event->type() == QEvent::MouseMove) {
      for (const HitArea& hit : areas)
        if (hit.area.contains(pos) && CourseButtonEnabled(course, hit.button))
          item_model->setData(index, hit.button, kHoverRole);
      if (!inside) item_model->setData(index, kNoButton, kHoverRole);
      SetCursor(option, inside ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      // The press is recorded for a disabled button as well; painting checks the enabled flag
      // before it uses the active look.
      for (const HitArea& hit : areas)
        if (hit.area.contains(pos)) item_model->setData(index, hit.button, kPressedPartRole);
    } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
      // The pressed mark is cleared before the signal goes out, so a directly connected slot finds
      // the card already released. The button reported is the one under the release point.
      item_model->setData(index, kNoButton, kPressedPartRole);
      for (const HitArea& hit : areas)
        if (hit.area.contains(pos) && CourseButtonEnabled(course, hit.button)) emit ButtonClickedSignal(index, hit.button);
    }
  }
  return QStyledItemDelegate::editorEvent(event, item_model, option, index);
}

bool LiveCourseDelegate::EditorEventLoadMore(QEvent* event, QAbstractItemModel* item_model,
                                             const QStyleOptionViewItem& option, const QModelIndex& index) {
  const auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (mouse && option.rect.height() > 0) {
    const int L = option.rect.left(), T = option.rect.top(), W = option.rect.width();
    const int left = L + (W - kLoadMoreWidth) / 2;
    // The last two values are edges, not sizes, hence the - 1.
    const bool inside = Area(left, T, left + kLoadMoreWidth - 1, T + kLoadMoreHeight - 1).contains(RoundedPos(mouse));
    if (event->type() == QEvent::MouseMove) {
      item_model->setData(index, inside ? kLoadMore : kNoButton, kHoverRole);
      SetCursor(option, inside ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      if (inside) item_model->setData(index, kLoadMore, kPressedPartRole);
    } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
      item_model->setData(index, kNoButton, kPressedPartRole);
      if (inside) emit ButtonClickedSignal(index, kLoadMore);
    }
  }
  return QStyledItemDelegate::editorEvent(event, item_model, option, index);
}
