/*
 * Draws the lesson list row by row, sizes it and turns mouse events into button numbers. Counts
 * come first, through LessonTypeAddup after ClearLessonType; sizeHint and paint then lay out the
 * filter chips from them. Painting stores each chip's rectangle in its shared LessonTypeItem, and
 * editorEvent later tests the mouse against it. Lesson rows depend on judgeLessonType, which is
 * asked afresh on painting and on mouse events, so a live lesson changes its look and button as
 * the clock moves. The rectangles in Areas repeat the painted geometry and must change together
 * with it.
 */
#include "study/live_lesson_delegate.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "study/live_lesson_list_view.h"
#include "study/study_paint.h"
#include "study/study_roles.h"

using namespace appearance;
using namespace study_paint;
using namespace study_roles;

namespace {

// The key is untranslated text: QT_TRANSLATE_NOOP only marks it for extraction, and Chips() passes
// it to tr(). The context written in the table must stay the class name, or tr() finds no
// translation.
struct Chip {
  int kind;
  const char* key;
};
// The fixed order of the filter chips; chip i has the button number 458 + i.
const Chip kChips[] = {{356, QT_TRANSLATE_NOOP("LiveLessonDelegate", "all(%1)")},
                       {357, QT_TRANSLATE_NOOP("LiveLessonDelegate", "video(%1)")},
                       {358, QT_TRANSLATE_NOOP("LiveLessonDelegate", "live(%1)")},
                       {362, QT_TRANSLATE_NOOP("LiveLessonDelegate", "playback(%1)")},
                       {363, QT_TRANSLATE_NOOP("LiveLessonDelegate", "paper(%1)")},
                       {364, QT_TRANSLATE_NOOP("LiveLessonDelegate", "live_outer(%1)")},
                       {365, QT_TRANSLATE_NOOP("LiveLessonDelegate", "courseware_pack(%1)")},
                       {366, QT_TRANSLATE_NOOP("LiveLessonDelegate", "live_offline(%1)")},
                       {367, QT_TRANSLATE_NOOP("LiveLessonDelegate", "article(%1)")},
                       {369, QT_TRANSLATE_NOOP("LiveLessonDelegate", "data(%1)")},
                       {370, QT_TRANSLATE_NOOP("LiveLessonDelegate", "other(%1)")}};

// The filter chips: their height, the room above their first line and below
// their last, and the gap after a chip and under a line of them.
constexpr int kChipHeight = 36;
constexpr int kChipMargin = 20;
constexpr int kChipGap = 10;

// Chips of `widths` one after another from `row`'s left, in lines no wider
// than the row (a chip wider than the row has a line of its own).
QVector<QRect> ChipRects(const QVector<int>& widths, const QRect& row) {
  QVector<QRect> rects;
  int left = row.left(), top = row.top() + kChipMargin;
  for (int width : widths) {
    // In a row 300 wide starting at 0, three chips of 100 would start at 0, 109 and 218. The third
    // would end at 317, past 299, so it goes to 0 and 46 pixels lower. The first test keeps a chip
    // already at the left edge from wrapping, which would leave an empty line above it.
    if (left > row.left() && left + width - 1 > row.right()) {
      left = row.left();
      top += kChipHeight + kChipGap;
    }
    rects.append(QRect(left, top, width, kChipHeight));
    // right() is the last pixel inside the chip, so a chip of 100 at 0 puts the next at 109. Chips
    // are painted one pixel narrower than their rectangle, which leaves 10 clear pixels between
    // them.
    left = rects.last().right() + kChipGap;
  }
  return rects;
}

LiveLesson RecordOf(const QModelIndex& index) { return qvariant_cast<LiveLesson>(index.data(kRecordRole)); }

QFont BoldFont(int pixel_size) {
  QFont font = Font(pixel_size);
  font.setWeight(QFont::Bold);
  return font;
}

// Kinds without a picture give an empty path. PaintLesson then draws none but keeps its space, so
// numbers and titles stay aligned down the list.
QString KindIcon(int kind) {
  switch (kind) {
    case LiveLessonDelegate::kVideo:
      return ":/icon_xq_sp.png";
    case LiveLessonDelegate::kLiveRunning:
    case LiveLessonDelegate::kLiveSoon:
    case LiveLessonDelegate::kLiveLater:
      return ":/icon_xq_zb.png";
    case LiveLessonDelegate::kLiveEnded:
      return ":/icon_xq_zb1.png";
    case LiveLessonDelegate::kReplay:
      return ":/icon_xq_hf.png";
    case LiveLessonDelegate::kPaper:
    case LiveLessonDelegate::kSpecialTest:
      return ":/icon_xq_sj.png";
    case LiveLessonDelegate::kArticle:
      return ":/icon_xq_wz.png";
    case LiveLessonDelegate::kData:
      return ":/icon_xq_zl.png";
    default:
      return QString();
  }
}

// Returns null for kinds with neither a button nor a caption. Each kind accepted by
// HasActionButton needs a text here, since PaintLesson hands the result to tr() without a null
// check.
const char* ActionText(int kind) {
  switch (kind) {
    case LiveLessonDelegate::kLiveRunning:
      return QT_TRANSLATE_NOOP("LiveLessonDelegate", "Enter live");
    case LiveLessonDelegate::kLiveSoon:
      return QT_TRANSLATE_NOOP("LiveLessonDelegate", "Soon live");
    case LiveLessonDelegate::kLiveLater:
      return QT_TRANSLATE_NOOP("LiveLessonDelegate", "live no start");
    case LiveLessonDelegate::kLiveEnded:
      return QT_TRANSLATE_NOOP("LiveLessonDelegate", "live end");
    case LiveLessonDelegate::kData:
      return QT_TRANSLATE_NOOP("LiveLessonDelegate", "Download now");
    case LiveLessonDelegate::kVideo:
    case LiveLessonDelegate::kReplay:
    case LiveLessonDelegate::kPaper:
    case LiveLessonDelegate::kArticle:
    case LiveLessonDelegate::kSpecialTest:
      return QT_TRANSLATE_NOOP("LiveLessonDelegate", "Go website study");
    default:
      return nullptr;
  }
}

// Kinds whose card has a second line under the title: videos, live lessons in each state and
// replays show a time there, kData its material type and size.
bool TwoLineKind(int kind) { return (kind >= 357 && kind <= 362) || kind == 369; }

}  // namespace

// Heights include the empty gap below the card: 10 pixels for latest, unit and lesson rows, 20 for
// chapters. The filter's 76 is one line of chips, 20 + 36 + 20. A type not named here gets 95 and
// is painted as a lesson.
int LiveLessonDelegate::RowHeight(const QString& type) {
  if (type == "latest") return 60;
  if (type == "filter") return 76;
  if (type == "chapter") return 70;
  if (type == "unit") return 60;
  if (type == "lesson") return 105;
  return 95;
}

LiveLessonDelegate::LiveLessonDelegate(QObject* parent)
    : QStyledItemDelegate(parent), now([] { return QDateTime::currentSecsSinceEpoch(); }) {}

LiveLessonDelegate::~LiveLessonDelegate() { qDeleteAll(type_items); }

// Needed before a recount, because LessonTypeAddup only adds. It frees the items that lists from
// Chips() point to, so such a list must not be kept across this call, and it sets the filter back
// to all kinds.
void LiveLessonDelegate::ClearLessonType() {
  qDeleteAll(type_items);
  type_items.clear();
  type_filter = kNoKind;
}

void LiveLessonDelegate::LessonTypeAddup(int kind) {
  if (kind == kNoKind) return;
  auto count = [this](int key) {
    // operator[] inserts a null pointer for a new key, and the reference lets the new item be
    // stored straight in the map. A kind never counted therefore has no entry, and so no chip.
    LessonTypeItem*& item = type_items[key];
    if (!item) item = new LessonTypeItem;
    ++item->count;
  };
  count(kNoKind);
  // States of one lesson share a chip: kLiveLater (360) adds one to 356, the total, and one to
  // 358. Special tests count as papers in the same way. The folding keeps the map to kinds listed
  // in kChips.
  if (kind >= kLiveSoon && kind <= kLiveEnded) kind = kLiveRunning;
  if (kind == kSpecialTest) kind = kPaper;
  count(kind);
}

// Only type "2" depends on the time and the replay flag; the other types map directly to a kind.
// Start and end are texts holding seconds since 1970, and a text that is not a number reads as 0.
int LiveLessonDelegate::judgeLessonType(const LiveLesson& lesson) const {
  const QString& type = lesson.lesson_type;
  if (type.isEmpty() || type == "0") return kNoKind;
  if (type == "1") return kVideo;
  if (type == "2") {
    const qint64 current = now();
    const qint64 start = lesson.live_start_time.toUInt();
    const qint64 end = lesson.live_end_time.toUInt();
    if (start < current && current < end) return kLiveRunning;
    // Tested after the running case and before the others: a lesson on now stays joinable even
    // with a replay set, while outside its hours a replay outranks the soon, later and ended
    // states.
    if (lesson.replay.toInt() > 0) return kReplay;
    // The hour is exclusive: a start 3599 seconds away is kLiveSoon, one 3600 seconds away is
    // kLiveLater and gets a plain caption instead of a button.
    if (current < start) return start - current < 3600 ? kLiveSoon : kLiveLater;
    return kLiveEnded;
  }
  // The position in the list is added to kPaper, so "3" gives 363, "7" gives 367 and "9" gives
  // 369. This holds only while the enum values from kPaper to kData stay consecutive and in this
  // order.
  static const QStringList kNumbered = {"3", "4", "5", "6", "7", "8", "9"};
  const int at = kNumbered.indexOf(type);
  return at >= 0 ? kPaper + at : kOther;
}

int LiveLessonDelegate::ChipKind(int btnId) {
  // Button 461 gives i = 3 and so kind 362. Numbers outside the table, such as kCloseLatest (457)
  // or kChapterBand (469), give 0, which is no kind.
  const int i = btnId - kFirstChip;
  return i >= 0 && i < int(sizeof(kChips) / sizeof(kChips[0])) ? kChips[i].kind : 0;
}

QColor LiveLessonDelegate::TextColor(Role role) const { return Color(course_expired ? kExpiredText : role); }

QColor LiveLessonDelegate::BackColor(Role role) const { return Color(course_expired ? kPage : role); }

// Shared by PaintLesson and Areas, so that a button is drawn and clickable for the same kinds.
// kLiveLater and kLiveEnded are left out because they show only a caption.
bool LiveLessonDelegate::HasActionButton(int kind) const {
  switch (kind) {
    case kVideo:
    case kLiveRunning:
    case kLiveSoon:
    case kReplay:
    case kPaper:
    case kArticle:
    case kSpecialTest:
    case kData:
      return true;
    default:
      return false;
  }
}

void LiveLessonDelegate::HideGif(int row) const {
  if (list_view) list_view->SetGifVisible(row, false);
}

// Writes text, number and width into the shared items although the method is const, since the map
// holds plain pointers. Sizing and painting both call it, so they work from the same widths and
// wrap the chips alike. The 36 added to a text's width leaves 18 pixels on each side, the radius
// of the chip's round ends.
QList<LessonTypeItem*> LiveLessonDelegate::Chips() const {
  const QFont f14 = Font(14);
  QList<LessonTypeItem*> chips;
  for (int i = 0; i < int(sizeof(kChips) / sizeof(kChips[0])); ++i) {
    LessonTypeItem* item = type_items.value(kChips[i].kind);
    if (!item) continue;
    item->text = tr(kChips[i].key).arg(item->count);
    item->btnId = kFirstChip + i;
    item->width = TextWidth(f14, item->text) + 36;
    chips.append(item);
  }
  return chips;
}

QVector<QRect> LiveLessonDelegate::PlaceChips(const QList<LessonTypeItem*>& chips, const QRect& row) {
  QVector<int> widths;
  for (const LessonTypeItem* chip : chips) widths.append(chip->width);
  return ChipRects(widths, row);
}

// The filter row is one line of chips high, and a line taller for each line
// its chips take beyond the first at the list's width.
QSize LiveLessonDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const LiveLesson lesson = RecordOf(index);
  if (!lesson.shown) {
    // The moving picture is handled by the list view, not drawn here, so it has to be hidden
    // separately when its row shrinks to nothing.
    HideGif(index.row());
    return QSize(0, 0);
  }
  if (lesson.type == "filter") {
    const QVector<QRect> chips = PlaceChips(Chips(), QRect(0, 0, RowWidth(option), RowHeight("filter")));
    // The layout rectangle starts at 0, so bottom() + 1 is the height used so far. One line of
    // chips ends at 55 and gives 76; a second line starts 46 lower and gives 122. With no chips
    // the row falls through to the plain 76.
    if (!chips.isEmpty()) return QSize(0, qMax(RowHeight("filter"), chips.last().bottom() + 1 + kChipMargin));
  }
  return QSize(0, RowHeight(lesson.type));
}

void LiveLessonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (option.rect.height() < 1) {
    HideGif(index.row());
    return;
  }
  const QString type = RecordOf(index).type;
  painter->save();
  painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  if (type == "latest")
    PaintLatestTitle(painter, option, index);
  else if (type == "filter")
    PaintFilterTitle(painter, option, index);
  else if (type == "chapter")
    PaintChapter(painter, option, index);
  else if (type == "unit")
    PaintSection(painter, option, index);
  else
    PaintLesson(painter, option, index);
  painter->restore();
}

void LiveLessonDelegate::PaintRowBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                            const LiveLesson& lesson, const QRect& card) const {
  // kRoleCount stands for no fill. Selection wins over hover, and hover over the latest mark.
  // BackColor turns each of these into the page's colour for an expired course, so its rows show
  // no highlight.
  Role fill = kRoleCount;
  if (option.state & QStyle::State_Selected)
    fill = kRowSelected;
  else if (option.state & QStyle::State_MouseOver)
    fill = kRowHover;
  else if (lesson.latest_mark == "1")
    fill = kPanel;
  if (fill != kRoleCount) painter->fillRect(card, BackColor(fill));
}

void LiveLessonDelegate::PaintLatestTitle(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  const LiveLesson lesson = RecordOf(index);
  const QRect& r = option.rect;
  FillRounded(painter, QRect(r.left(), r.top(), r.width(), r.height() - 10), 8, Color(kChip));
  DrawText(painter, QRect(r.left() + 25, r.top(), r.width() - 41, r.height() - 10), Qt::AlignLeft | Qt::AlignVCenter,
           Font(18), Color(kText), tr("latestLive"));
  // Lit needs the hovered row to be this one as well as the part to match, because the part number
  // alone is the same for each row of this type.
  const bool lit = lesson.header_button_enabled && index.data(kHoverRole).toInt() == index.row() &&
                   (index.data(kPressedPartRole).toInt() == kCloseLatest ||
                    index.data(kHoverPartRole).toInt() == kCloseLatest);
  // The 30 is the icon's 20 plus the 10 of gap below the card: in a row 60 high the icon starts at
  // 15, the middle of the 50-pixel card. Areas uses the same rectangle for the mouse.
  painter->drawPixmap(QRect(r.right() - 36, r.top() + (r.height() - 30) / 2, 20, 20),
                      QPixmap(lit ? ":/icon_tc_gb1.png" : ":/icon_tc_gb.png"));
}

void LiveLessonDelegate::PaintFilterTitle(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  HideGif(index.row());
  const QFont f14 = Font(14);
  const QList<LessonTypeItem*> chips = Chips();
  const QVector<QRect> rects = PlaceChips(chips, option.rect);
  for (int i = 0; i < chips.size(); ++i) {
    LessonTypeItem* item = chips[i];
    // Kept for Areas, which has no layout of its own for chips: a chip can be clicked only where
    // it was last painted.
    item->rect = rects[i];
    const QRect chip(item->rect.left(), item->rect.top(), item->rect.width() - 1, 35);
    FillRounded(painter, chip, 18, Color(kChip));
    DrawText(painter, chip, Qt::AlignCenter, f14, Color(kText), item->text);
  }
  // Painted after the others, over the plain chip of the chosen kind, using the rectangle and text
  // just set above. If nothing of that kind was counted, value() gives null and no chip is marked.
  if (LessonTypeItem* selected = type_items.value(type_filter)) {
    const QRect chip(selected->rect.left(), selected->rect.top(), selected->rect.width() - 1, 35);
    OutlineRounded(painter, chip, 18, Color(kChipSelectedEdge), Color(kChipSelected));
    DrawText(painter, chip, Qt::AlignCenter, f14, Color(kAccent), selected->text);
  }
}

void LiveLessonDelegate::PaintChapter(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  HideGif(index.row());
  const LiveLesson lesson = RecordOf(index);
  const QRect& r = option.rect;
  const QRect card(r.left(), r.top(), r.width(), r.height() - 20);
  PaintRowBackground(painter, option, lesson, card);
  OutlineRounded(painter, card, 6, Color(kCardEdge));
  const int n = lesson.number.toInt();
  const int picture = n % 5 + (n > 4 ? 1 : 0);
  // The dot (a 42-pixel picture, its ring 28 wide) is centred on the card,
  // not on the row with its gap below, and the title starts past its ring.
  if (picture >= 1 && picture <= 4)
    painter->drawPixmap(r.left() + 4, card.top() + (card.height() - 42) / 2,
                        QPixmap(QString(":/icon_xq+dian%1.png").arg(picture)));
  const QFont f18 = Font(18);
  const QString title = tr("num%1chapter").arg(lesson.number) + "    " + lesson.name;
  constexpr int kTitleLeft = 50;
  DrawText(painter, QRect(r.left() + kTitleLeft, card.top(), r.width() - kTitleLeft - 16, card.height()),
           Qt::AlignLeft | Qt::AlignVCenter, f18, Color(kText),
           QFontMetrics(f18).elidedText(title, Qt::ElideMiddle, r.width() - kTitleLeft - 16));
  // Here 40 is the icon's 20 plus the chapter's 20-pixel gap, so in a row 70 high the arrow starts
  // at 15 and is centred on the card. PaintSection subtracts 30 for its 10-pixel gap.
  painter->drawPixmap(QRect(r.right() - 36, r.top() + (r.height() - 40) / 2, 20, 20),
                      QPixmap(lesson.expanded ? ":/icon_xq_up.png" : ":/icon_xq_down.png"));
}

void LiveLessonDelegate::PaintSection(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  HideGif(index.row());
  const LiveLesson lesson = RecordOf(index);
  const QRect& r = option.rect;
  PaintRowBackground(painter, option, lesson, QRect(r.left(), r.top(), r.width(), r.height() - 10));
  const QFont f16 = Font(16);
  const QString title = tr("num%1unit").arg(lesson.number) + "    " + lesson.name;
  DrawText(painter, QRect(r.left() + 44, r.top(), r.width() - 44, r.height() - 10), Qt::AlignLeft | Qt::AlignVCenter,
           f16, TextColor(kText), QFontMetrics(f16).elidedText(title, Qt::ElideMiddle, r.width() - 44));
  painter->drawPixmap(QRect(r.right() - 36, r.top() + (r.height() - 30) / 2, 20, 20),
                      QPixmap(lesson.expanded ? ":/icon_xq_up.png" : ":/icon_xq_down.png"));
}

void LiveLessonDelegate::PaintLesson(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  const LiveLesson lesson = RecordOf(index);
  const QRect& r = option.rect;
  const int L = r.left(), T = r.top(), R = r.right(), W = r.width(), Hc = r.height() - 10;
  const int kind = judgeLessonType(lesson);
  const Role title_colour = (option.state & QStyle::State_Selected) ? kAccent : kText;
  PaintRowBackground(painter, option, lesson, QRect(L, T, W, Hc));

  // Numbers up to 9 get a leading zero, so "7" is drawn as "07" while "12" stays as it is.
  const QString number = lesson.number.toInt() <= 9 ? "0" + lesson.number : lesson.number;
  const QString time = kind == kVideo ? lesson.video_length : lesson.live_start_text + " - " + lesson.live_end_hhmm;
  const bool study_end = lesson.learn_status == "2";
  // Room for the "study end" badge, 60 wide with about 10 beside it; the second line's text moves
  // right by this much.
  const int S = study_end ? 70 : 0;
  const QFont f18 = Font(18), f14 = Font(14), f12 = Font(12);
  const int nw = TextWidth(Font(20), number);
  const int nh = LineHeight(f18);
  const int tw = TextWidth(f18, lesson.name);
  const int x0 = L + 88 + nw;
  // On two-line cards the title is centred in what is left after 32 pixels for the second line (a
  // 9-pixel gap and 22 of text). A 95-pixel card thus centres its title in the upper 63.
  const int O = TwoLineKind(kind) ? Hc - 32 : Hc;
  const int ny = T + (O - nh) / 2;
  const int E = W - x0 - 195;

  // An expired course's lessons are not the student's to join: nothing of
  // them is shown as live.
  if (kind == kLiveRunning && list_view && !course_expired) {
    list_view->SetGifVisible(index.row(), true);
    // The title starts at x0 + 20, so this is 15 pixels past its end. qMin uses the elided width
    // for long names, which keeps the picture beside the visible text and not where the full name
    // would end.
    list_view->MoveGif(index.row(), QPoint(x0 + 35 + qMin(tw, E), ny));
  }
  const QString icon = KindIcon(kind);
  if (!icon.isEmpty()) painter->drawPixmap(L + 25, T + (Hc - 45) / 2, QPixmap(icon));
  DrawText(painter, QRect(L + 89, T + (Hc - 45) / 2, nw, 45), Qt::AlignCenter, BoldFont(20), TextColor(kNumberText),
           number);
  DrawText(painter, QRect(x0 + 20, ny, W - x0 - 160, nh), Qt::AlignLeft | Qt::AlignVCenter, f18,
           TextColor(title_colour), QFontMetrics(f18).elidedText(lesson.name, Qt::ElideMiddle, E));
  if (TwoLineKind(kind)) {
    const int y2 = ny + nh + 9;
    if (study_end) {
      const QRect badge(x0 + 19, y2, 60, 22);
      FillRounded(painter, badge, 3, Color(kDoneBadge));
      DrawText(painter, badge, Qt::AlignCenter, f12, Color(kOnAccentText), tr("study end"));
    }
    // An expired course's lives to come (or on now) are no longer the
    // student's: their lessons stay in the list, without a time to come to.
    const bool coming_live = kind == kLiveRunning || kind == kLiveSoon || kind == kLiveLater;
    if (kind != kData) {
      if (!(course_expired && coming_live))
        DrawText(painter, QRect(x0 + 18 + S, y2, W - x0 - S - 160, 22), Qt::AlignLeft | Qt::AlignVCenter, f14,
                 TextColor(kMutedText), time);
    } else {
      const QRect tag(x0 + 18 + S, y2, 40, 22);
      OutlineRounded(painter, tag, 3, Color(kDataTag), Color(kPage));
      DrawText(painter, tag, Qt::AlignCenter, f12, Color(kDataTag), lesson.material_type);
      DrawText(painter, QRect(x0 + S + 67, y2, W - x0 - 210, 22), Qt::AlignLeft | Qt::AlignVCenter, f14,
               TextColor(kMutedText), lesson.material_size_text);
    }
  }

  // In a row of 105, Hc is 95 and the button starts 31 down. Areas gets the same 31 from (105 -
  // 42) / 2; a change to one has to be made in the other.
  const QRect A(R - 115, T + (Hc - 32) / 2, 90, 32);
  // No button or caption for an expired course. Areas leaves out the action area under the same
  // condition, so nothing invisible can be clicked.
  if (course_expired) return;
  const char* action = ActionText(kind);
  if (kind == kLiveLater || kind == kLiveEnded) {
    DrawText(painter, A, Qt::AlignCenter, f14, Color(kCaptionText), tr(action));
    return;
  }
  if (!HasActionButton(kind)) return;
  const bool lit = index.data(kHoverRole).toInt() == index.row() &&
                   (index.data(kPressedPartRole).toInt() == kAction || index.data(kHoverPartRole).toInt() == kAction);
  QColor text = Color(kAccent);
  // Disabled is tested before lit, because editorEvent records a press on a lesson's button even
  // when it is disabled; in this order the press does not light it up.
  if (!lesson.action_button_enabled) {
    FillRounded(painter, A, 16, Color(kDisabledFill));
    text = Color(kDisabledText);
  } else if (lit) {
    FillRounded(painter, A, 16, Color(kAccent));
    text = Color(kOnAccentText);
  } else {
    OutlineRounded(painter, A, 16, Color(kAccent));
  }
  DrawText(painter, A, Qt::AlignCenter, f14, text, tr(action));
}

QList<LiveLessonDelegate::Area> LiveLessonDelegate::Areas(const LiveLesson& lesson, const QRect& r) const {
  QList<Area> areas;
  if (lesson.type == "latest") {
    areas.append({kCloseLatest, QRect(r.right() - 36, r.top() + (r.height() - 30) / 2, 20, 20),
                  lesson.header_button_enabled});
  } else if (lesson.type == "filter") {
    // An item still carrying the default 456 has not been through Chips() and has no real button
    // number. One that was sized but not yet painted has a null rectangle, which contains no
    // point.
    for (const LessonTypeItem* item : type_items)
      if (item->btnId != 456) areas.append({item->btnId, item->rect, true});
  } else if (lesson.type == "chapter") {
    // The qualifier is needed because the nested struct Area hides the function of the same name
    // here. The band runs across the row at the arrow's height, from 15 to 34 in a row of 70, so a
    // click beside the arrow counts too.
    areas.append({kChapterBand, study_paint::Area(r.left() + 20, r.top() + (r.height() - 40) / 2, r.right() - 20,
                                                  r.top() + (r.height() - 40) / 2 + 19),
                  true});
  } else if (lesson.type == "unit") {
    areas.append({kUnitBand, study_paint::Area(r.left() + 20, r.top() + (r.height() - 30) / 2, r.right() - 20,
                                               r.top() + (r.height() - 30) / 2 + 19),
                  true});
  } else if (!course_expired && HasActionButton(judgeLessonType(lesson))) {
    areas.append({kAction, QRect(r.right() - 115, r.top() + (r.height() - 42) / 2, 90, 32),
                  lesson.action_button_enabled});
  }
  return areas;
}

bool LiveLessonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  const auto* mouse = dynamic_cast<QMouseEvent*>(event);
  // Hidden rows have no height and nothing to hit, and events without a mouse position cannot be
  // tested against areas; both go to the base class.
  if (option.rect.height() < 1 || !mouse) return QStyledItemDelegate::editorEvent(event, model, option, index);
  const LiveLesson lesson = RecordOf(index);
  const QList<Area> areas = Areas(lesson, option.rect);
  const bool lesson_row = lesson.type != "latest" && lesson.type != "filter" && lesson.type != "chapter" &&
                          lesson.type != "unit";
  // Lesson rows without a button leave the mouse state alone.
  if (lesson_row && areas.isEmpty()) return QStyledItemDelegate::editorEvent(event, model, option, index);

  const Area* hit = nullptr;
  // The pointer refers into areas, which is const and lives to the end of the method. Should areas
  // overlap, the last one wins.
  for (const Area& area : areas)
    if (area.rect.contains(mouse->pos())) hit = &area;
  // A unit band takes hover and press states even when its button is off;
  // the other areas take none then.
  const bool states = hit && (hit->enabled || lesson.type == "unit");
  if (event->type() == QEvent::MouseMove) {
    // Off all areas the hover is cleared. Over a disabled area other than a unit band nothing is
    // written, so the stored hover stays as it was.
    if (!hit || states) model->setData(index, states ? hit->btnId : kNoButton, kHoverRole);
    if (option.widget) const_cast<QWidget*>(option.widget)->setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
  } else if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    if (hit && (states || lesson_row)) model->setData(index, hit->btnId, kPressedPartRole);
  } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    // Cleared wherever in the row the button is released, even off the areas, so a part does not
    // stay drawn as pressed. It comes before the signal, so receivers of the click find the press
    // state already reset.
    model->setData(index, kNoButton, kPressedPartRole);
    if (hit && hit->enabled) emit ButtonClickedSignal(index, hit->btnId);
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}
