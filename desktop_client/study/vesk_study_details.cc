// The course details page of the study page: header, facts, tabs, the
// evaluation form and the room-entrance button.
#include <QButtonGroup>
#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

#include "quarn/live_colors.h"
#include "quarn/live_page_loading_widget.h"
#include "quarn/log_handler.h"
#include "quarn/style_controls.h"
#include "shell/appearance.h"
#include "shell/client_constants.h"
#include "study/expired_mark.h"
#include "study/lesson_tree.h"
#include "study/live_evaluation_delegate.h"
#include "study/live_evaluation_model.h"
#include "study/live_lesson_delegate.h"
#include "study/live_lesson_list_view.h"
#include "study/live_lesson_model.h"
#include "study/study_image_cache.h"
#include "study/study_record_reader.h"
#include "study/vesk_quick_button.h"
#include "study/vesk_study_widget.h"

namespace {

// The page's side margins and the header row's top margin.
constexpr int kPageSideMargin = 40;
// Used by the header's layout and by QuickButtonHome, which works out the middle of the title from
// it, so both move together when it changes.
constexpr int kHeaderTop = 20;

// The limit is also written out in the counter's texts, "0/200" at creation and "%1/200" on each
// edit, so a new value has to be put there too.
constexpr int kEvaluationMaxLength = 200;

// A label in the table's colour `role`, in each appearance shown.
TextLabel* StyledLabel(const QString& text, int pixel_size, appearance::Role role, bool bold, QWidget* parent) {
  auto* label = new TextLabel(text, parent);
  label->SetTextStyle(pixel_size, appearance::Hex(role), kDefaultFontFamily, bold);
  // The callback captures the role and not the colour, so each run looks up the colour that the
  // current appearance gives this role.
  appearance::Follow(label, [label, role] { label->SetTextColor(appearance::Hex(role)); });
  return label;
}

// A label on the page's own background: its colour comes from the
// appearance's sheet under `name`, so it follows the dark appearance as the
// background does (a colour of its own would outrank the sheet).
TextLabel* PageLabel(const QString& text, int pixel_size, bool bold, const char* name, QWidget* parent) {
  auto* label = new TextLabel(text, parent);
  QFont font = label->font();
  font.setFamily(kDefaultFontFamily);
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  label->setFont(font);
  label->setObjectName(name);
  return label;
}

// A fact: its value above its caption, pushed to the bottom.
QWidget* FactColumn(const QString& caption, TextLabel** value, bool with_rule, QWidget* parent) {
  // The value label is handed back through `value` for later texts, while the returned widget
  // holds value, caption and rule together, so hiding it removes the whole fact from the row.
  auto* outer = new QWidget(parent);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch();
  *value = PageLabel(QString(), 14, true, "detailsFactValue", outer);
  column->addWidget(*value);
  column->addSpacing(2);
  column->addWidget(PageLabel(caption, 14, false, "detailsFactCaption", outer));
  // A widget takes just one layout. Without a rule the column itself becomes that layout; with
  // one, a row is installed on the widget and the column is nested in it beside the line.
  if (!with_rule) {
    outer->setLayout(column);
    return outer;
  }
  auto* row = new QHBoxLayout(outer);
  row->setContentsMargins(30, 0, 0, 0);
  row->setSpacing(0);
  auto* rule = new ColorVLine(appearance::Hex(appearance::kFactRule), outer);
  appearance::Follow(rule, [rule] { rule->SetColor(appearance::Hex(appearance::kFactRule)); });
  rule->setFixedSize(1, 45);
  row->addWidget(rule, 0, Qt::AlignBottom);
  row->addSpacing(30);
  row->addLayout(column);
  return outer;
}

}  // namespace

// Builds the page once and fills the member pointers that the reply handlers and tab slots use
// without checking them, so it has to run before any course is requested. The order inside matters
// as well: m_detailsContent must exist before BuildEvaluationPage, which makes its page a child of
// it.
QWidget* VeskStudyWidget::CreateCourseDetailsWidget() {
  auto* page = new QWidget(this);
  // Its arrow comes from the appearance's sheet: dark on the light page,
  // light on the dark one.
  auto* back = new ImageButton(page);
  back->setObjectName("detailsBack");
  back->setFixedSize(9, 16);
  connect(back, &QPushButton::clicked, this, &VeskStudyWidget::OnGobackCourseHome);
  // Created without a parent; adding it to the page's layout at the end of this method hands over
  // its ownership.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, kHeaderTop, 0, 12);
  header->setSpacing(0);
  header->addWidget(back);
  header->addSpacing(12);
  // Its colour comes from the appearance's sheet: the header stands on the
  // page's own background, dark in the dark appearance.
  auto* title = PageLabel(tr("Course Details"), 16, true, "detailsTitle", page);
  header->addWidget(title);
  header->addStretch();

  m_detailsScroll = new QScrollArea(page);
  m_detailsScroll->verticalScrollBar()->setObjectName("pptScrollBar");
  // Its background, and that of its content, come from the appearance's sheet.
  m_detailsScroll->setObjectName("detailsScroll");
  m_detailsScroll->setFrameShape(QFrame::NoFrame);
  // The content does not follow the viewport's size. ResizeDetailsContent sets its size by hand
  // from the height of the list on the chosen tab, so the page scrolls as a whole.
  m_detailsScroll->setWidgetResizable(false);
  m_detailsScroll->installEventFilter(this);
  // No parent is needed here, since setWidget makes the scroll area the owner.
  m_detailsContent = new StyleWidget("WhiteWidget", nullptr);
  m_detailsScroll->setWidget(m_detailsContent);

  // Info block: picture with its marks, then title, subtitle and facts.
  auto* info = new QWidget(m_detailsContent);
  auto* picture_column = new QWidget(info);
  m_coursePicture = new ImageLabel(picture_column);
  m_coursePicture->setFixedSize(225, 127);
  // Both marks are children of the picture, so they are drawn over it and move with it. The
  // expired mark has the picture's own size and has to be resized along with it.
  m_expiredMark = new ExpiredMark(m_coursePicture);
  m_expiredMark->setFixedSize(225, 127);
  m_expiredMark->hide();
  m_liveMark = new TextLabel(m_coursePicture);
  m_liveMark->setFixedSize(73, 20);
  m_liveMark->move(10, 10);
  m_liveMark->setPixmap(QPixmap(":/kc_zbz.png"));
  auto* live_text = StyledLabel(tr("Live broadcast"), 12, appearance::kOnAccentText, false, m_liveMark);
  // The text takes the right 53 of the mark's 73 pixels, which keeps the left 20 of the background
  // picture uncovered.
  live_text->setFixedSize(53, 20);
  live_text->move(20, 0);
  live_text->setAlignment(Qt::AlignCenter);
  m_liveMark->hide();
  auto* picture_layout = new QVBoxLayout(picture_column);
  picture_layout->setContentsMargins(0, 3, 0, 35);
  picture_layout->setSpacing(0);
  picture_layout->addWidget(m_coursePicture);
  picture_layout->addStretch();

  auto* text_column = new QWidget(info);
  m_courseTitle = PageLabel(QString(), 18, false, "detailsCourseTitle", text_column);
  m_courseSubtitle = PageLabel(QString(), 14, false, "detailsCourseSubtitle", text_column);
  for (TextLabel* label : {m_courseTitle, m_courseSubtitle}) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->installEventFilter(this);
  }
  m_courseTitle->setMaximumHeight(52);
  m_courseSubtitle->setMaximumHeight(40);
  auto* text_layout = new QVBoxLayout(text_column);
  text_layout->setContentsMargins(0, 0, 0, 0);
  text_layout->setSpacing(0);
  text_layout->addWidget(m_courseTitle);
  text_layout->addSpacing(5);
  text_layout->addWidget(m_courseSubtitle);
  text_layout->addSpacing(5);
  // BuildFacts creates its widget under the study widget; adding it to this layout moves it under
  // the text column.
  text_layout->addWidget(BuildFacts());
  text_layout->addStretch();
  auto* info_layout = new QHBoxLayout(info);
  info_layout->setContentsMargins(0, 22, 0, 0);
  info_layout->setSpacing(0);
  info_layout->addWidget(picture_column);
  info_layout->addSpacing(25);
  info_layout->addWidget(text_column, 1);

  // Tabs.
  auto* tab_bar = new QWidget(m_detailsContent);
  m_arrangeTab = new StyleButton(tr("course arrange"), tab_bar);
  m_evaluateTab = new StyleButton(tr("course evaluate"), tab_bar);
  m_courseInfoTabGroup = new QButtonGroup(this);
  auto* tab_layout = new QHBoxLayout(tab_bar);
  tab_layout->setContentsMargins(0, 0, 0, 0);
  tab_layout->setSpacing(40);
  // The ids follow the order of the loop: 1 is the lessons tab and 2 the evaluations tab.
  // OnGroupCourseInfoClicked switches on these numbers, so a tab inserted in front would shift
  // their meaning.
  int id = 1;
  for (StyleButton* tab : {m_arrangeTab, m_evaluateTab}) {
    tab->setObjectName("btnCourse_v2");
    tab->setCheckable(true);
    tab->setFixedSize(65, 35);
    // A QButtonGroup is exclusive by default, so checking one tab unchecks the other.
    // ResizeDetailsContent relies on this when it asks the lessons tab alone which list is in
    // view.
    m_courseInfoTabGroup->addButton(tab, id++);
    tab_layout->addWidget(tab);
  }
  tab_layout->addStretch();
  connect(m_courseInfoTabGroup, &QButtonGroup::idClicked, this, &VeskStudyWidget::OnGroupCourseInfoClicked);

  // Lessons page.
  m_lessonsPage = new QWidget(m_detailsContent);
  m_lessonListView = new LiveLessonListView(m_lessonsPage);
  m_lessonListView->setMinimumHeight(800);
  SetUpStudyList(m_lessonListView);
  m_lessonModel = new LiveLessonModel(this);
  m_lessonDelegate = new LiveLessonDelegate(this);
  m_lessonDelegate->list_view = m_lessonListView;
  m_lessonListView->setModel(m_lessonModel);
  m_lessonListView->setItemDelegate(m_lessonDelegate);
  m_lessonListView->installEventFilter(this);
  // Qt delivers an item view's mouse, wheel and paint events to its viewport and the key and focus
  // events to the view itself, so the filter is needed on both to see them all.
  m_lessonListView->viewport()->installEventFilter(this);
  connect(m_lessonDelegate, &LiveLessonDelegate::ButtonClickedSignal, this,
          &VeskStudyWidget::OnLessonListViewButtonClicked);
  // As a child of the viewport, the loading widget lies over the rows and leaves the header and
  // tabs usable.
  m_lessonLoading = new LivePageLoadingWidget(m_lessonListView->viewport());
  m_lessonTree = new LessonTree(m_lessonDelegate);
  auto* lessons_layout = new QVBoxLayout(m_lessonsPage);
  lessons_layout->setContentsMargins(0, 20, 0, 30);
  lessons_layout->setSpacing(0);
  lessons_layout->addWidget(m_lessonListView, 1);

  m_evaluationPage = BuildEvaluationPage();

  auto* content_layout = new QVBoxLayout(m_detailsContent);
  content_layout->setContentsMargins(0, 0, 20, 0);
  content_layout->setSpacing(0);
  content_layout->addWidget(info);
  content_layout->addWidget(tab_bar);
  // Both pages stand in the same layout, and the code that switches tabs shows one and hides the
  // other. A hidden widget takes no room in a layout, so the visible page moves up under the tabs.
  content_layout->addWidget(m_lessonsPage, 1);
  content_layout->addWidget(m_evaluationPage, 1);
  content_layout->addStretch();

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(kPageSideMargin, 0, kPageSideMargin, 0);
  layout->setSpacing(0);
  layout->addLayout(header);
  auto* rule = new ColorHLine(appearance::Hex(appearance::kRule), page);
  appearance::Follow(rule, [rule] { rule->SetColor(appearance::Hex(appearance::kRule)); });
  layout->addWidget(rule);
  layout->addWidget(m_detailsScroll, 1);

  // The pill is a child of the study widget and not of the scrolled content, so it stays in place
  // while the page scrolls, and its dragging is limited by the study widget's edges. Its
  // coordinates, here and in QuickButtonHome, are those of the study widget.
  m_quickButton = new VeskQuickButton(this);
  m_quickButton->setFixedSize(148, 36);
  m_quickButton->setObjectName("LiveEntrance");
  m_quickButton->move(600, 300);
  m_quickButton->hide();
  connect(m_quickButton, &VeskQuickButton::mouseClicked, this, [this](const QString& cid, const QString& lesson_id) {
    // The pill knows the lesson by its id alone, so the other fields keep their defaults in this
    // temporary record.
    LiveLesson lesson;
    lesson.id = lesson_id;
    GetLessonInfo(LiveLessonDelegate::kLiveRunning, cid, lesson, "0");
  });
  return page;
}

// Gives the pill's resting corner in the study widget's coordinates. It only computes the point
// and leaves the move to the caller; the details page and the pill must already exist.
QPoint VeskStudyWidget::QuickButtonHome() const {
  // Level with the page title, at the header's right end: the header holds
  // nothing else there, so the button covers no heading, row or button of the
  // page however far its lists scroll. The user may drag it elsewhere.
  const QWidget* title = m_detailsPage->findChild<QWidget*>("detailsTitle");
  // With a title 22 pixels high the middle is 20 + 11 = 31, so a pill 36 high starts at y = 13. In
  // a window 1000 wide its x is 1000 - 40 - 148 = 812. The outer qMax keeps the corner at 0 when
  // the window is too narrow for that.
  const int title_middle = kHeaderTop + (title ? title->sizeHint().height() : 0) / 2;
  return QPoint(qMax(0, width() - kPageSideMargin - m_quickButton->width()),
                qMax(0, title_middle - m_quickButton->height() / 2));
}

// Creates the value labels that RecvLoadLessonDetail fills. The three columns kept as members are
// those it shows or hides per course; the class hour stands first, hence without a rule, and only
// its value is kept.
QWidget* VeskStudyWidget::BuildFacts() {
  auto* facts = new QWidget(this);
  auto* layout = new QHBoxLayout(facts);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FactColumn(tr("class hour"), &m_classHourValue, false, facts));
  m_startColumn = FactColumn(tr("curricula time"), &m_startValue, true, facts);
  m_validUntilColumn = FactColumn(tr("valid until"), &m_validUntilValue, true, facts);
  m_validityColumn = FactColumn(tr("validity"), &m_validityValue, true, facts);
  layout->addWidget(m_startColumn);
  layout->addWidget(m_validUntilColumn);
  layout->addWidget(m_validityColumn);
  layout->addStretch(30);
  auto* service = new ImageButton(facts);
  service->SetImage("icon_xq_qfw", "icon_xq_qfw1", QString(), QString());
  service->setFixedSize(56, 56);
  // The list is read at the click and not when the button is made, so the signal carries the
  // groups of the course loaded last.
  connect(service, &QPushButton::clicked, this, [this] { emit ShowServiceGroupSignal(m_serviceGroups); });
  layout->addWidget(service);
  return facts;
}

// Stacks the form, the filter chips, the list and the "No evaluation" notice. The last two are
// alternatives: RecvLoadAppraisalList shows the list when there are rows and the notice when there
// are none.
QWidget* VeskStudyWidget::BuildEvaluationPage() {
  auto* page = new QWidget(m_detailsContent);

  auto* input = new QWidget(page);
  auto* star_row = new StyleWidget("starWidget", input);
  star_row->setFixedHeight(42);
  auto* star_layout = new QHBoxLayout(star_row);
  star_layout->setContentsMargins(20, 5, 20, 5);
  star_layout->setSpacing(0);
  star_layout->addWidget(StyledLabel(tr("Leave your valuable score"), 14, appearance::kText, false, star_row));
  for (int i = 0; i < 5; ++i) {
    auto* star = new ImageCheckButton(star_row);
    star->SetImage("icon_xx1", "icon_xx");
    star->setFixedSize(20, 20);
    connect(star, &QPushButton::clicked, this, &VeskStudyWidget::OnSelectStarClicked);
    // The position in m_stars is the rating: OnSelectStarClicked takes the index plus one as the
    // number of stars, so they must be appended from left to right.
    m_stars.append(star);
    star_layout->addSpacing(10);
    star_layout->addWidget(star);
  }
  star_layout->addStretch();

  m_evaluationText = new QTextEdit(input);
  m_evaluationText->setObjectName("txtEvaluate");
  m_evaluationText->setAcceptRichText(false);
  m_evaluationText->setMaximumHeight(90);
  m_evaluationText->setPlaceholderText(tr("Leaving your opinion will help us do better~"));
  live_colors::FollowHint(m_evaluationText);
  // The layout is set on the text box itself, so the counter lies inside it, and the stretch above
  // pushes it to the bottom edge.
  auto* text_layout = new QVBoxLayout(m_evaluationText);
  text_layout->setContentsMargins(0, 0, 0, 0);
  text_layout->setSpacing(0);
  text_layout->addStretch();
  m_evaluationCounter = StyledLabel("0/200", 14, appearance::kSecondaryText, false, m_evaluationText);
  m_evaluationCounter->setAlignment(Qt::AlignRight);
  text_layout->addWidget(m_evaluationCounter);
  connect(m_evaluationText, &QTextEdit::textChanged, this, &VeskStudyWidget::OnEvaluationTextChanged);

  auto* send_row = new QHBoxLayout;
  send_row->setContentsMargins(0, 0, 0, 0);
  send_row->setSpacing(0);
  m_anonymous = new CheckBox(tr("Anonymous evaluation"), input);
  m_anonymous->setObjectName("btnAnonymous");
  auto* send = new StyleButton(tr("evaluation"), input);
  send->setObjectName("btnEvaluation");
  send->setFixedSize(70, 34);
  connect(send, &QPushButton::clicked, this, &VeskStudyWidget::OnAddAppraisalClicked);
  send_row->addWidget(m_anonymous);
  send_row->addStretch(10);
  send_row->addWidget(send);

  auto* input_layout = new QVBoxLayout(input);
  input_layout->setContentsMargins(0, 12, 0, 30);
  input_layout->setSpacing(0);
  input_layout->addWidget(star_row);
  input_layout->addWidget(m_evaluationText);
  input_layout->addSpacing(20);
  input_layout->addLayout(send_row);

  // The chips are placed by PlaceStarFilters, from their texts' widths.
  m_starFilterBar = new QWidget(page);
  m_starFilterGroup = new QButtonGroup(this);
  // Chip 1 stands for all evaluations and chips 2 to 6 for one to five stars. They start without a
  // text; UpdataBtnStarAppraisal writes it once the counts have arrived.
  for (int i = 1; i <= 6; ++i) {
    auto* filter = new StyleButton(QString(), m_starFilterBar);
    filter->setObjectName("btnSelStar");
    filter->setCheckable(true);
    m_starFilterGroup->addButton(filter, i);
  }
  m_starFilterBar->installEventFilter(this);
  // Each appearance's sheet gives the chips their font.
  appearance::Follow(m_starFilterBar, [this] { PlaceStarFilters(); });
  connect(m_starFilterGroup, &QButtonGroup::idClicked, this, &VeskStudyWidget::OnStarGroupClicked);

  m_evaluationListView = new QListView(page);
  // The same 800 is the least height CalculateEvaluationListViewHeight returns, so the content is
  // sized to hold the list even with few rows.
  m_evaluationListView->setMinimumHeight(800);
  SetUpStudyList(m_evaluationListView);
  m_evaluationModel = new LiveEvaluationModel(this);
  m_evaluationDelegate = new LiveEvaluationDelegate(this);
  m_evaluationListView->setModel(m_evaluationModel);
  m_evaluationListView->setItemDelegate(m_evaluationDelegate);
  m_evaluationListView->installEventFilter(this);
  m_evaluationListView->viewport()->installEventFilter(this);
  m_evaluationListView->hide();
  connect(m_evaluationDelegate, &LiveEvaluationDelegate::ButtonClickedSignal, this,
          &VeskStudyWidget::OnEvaluateListViewButtonClicked);
  m_evaluationLoading = new LivePageLoadingWidget(m_evaluationListView->viewport());

  m_noEvaluation = new StyleWidget("WhiteWidget", page);
  m_noEvaluation->setMinimumHeight(800);
  auto* empty_layout = new QVBoxLayout(m_noEvaluation);
  empty_layout->setContentsMargins(0, 70, 0, 0);
  empty_layout->setSpacing(0);
  auto* empty_image = new ImageLabel(m_noEvaluation);
  empty_image->SetImage("img_zwpj");
  empty_image->setFixedSize(100, 90);
  empty_layout->addWidget(empty_image, 0, Qt::AlignHCenter);
  empty_layout->addSpacing(20);
  auto* empty_text = PageLabel(tr("No evaluation"), 14, false, "detailsEmptyText", m_noEvaluation);
  empty_text->setAlignment(Qt::AlignCenter);
  empty_layout->addWidget(empty_text);
  empty_layout->addStretch();

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 12, 0, 30);
  layout->setSpacing(0);
  layout->addWidget(input);
  layout->addWidget(m_starFilterBar);
  layout->addSpacing(25);
  layout->addWidget(m_evaluationListView, 1);
  layout->addWidget(m_noEvaluation, 0, Qt::AlignTop | Qt::AlignHCenter);
  layout->addStretch();
  return page;
}

// Counts the text without the blanks around it, so "  ab " shows 2/200. The size is in UTF-16
// units, which makes a character outside the basic plane, such as most emoji, count as two.
void VeskStudyWidget::OnEvaluationTextChanged() {
  const QString text = m_evaluationText->toPlainText().trimmed();
  if (text.size() > kEvaluationMaxLength) {
    // Without the blocker, setPlainText would emit textChanged and enter this slot again. It also
    // puts the cursor back at the start, so the cursor is moved to the end for further typing.
    const QSignalBlocker blocker(m_evaluationText);
    m_evaluationText->setPlainText(text.left(kEvaluationMaxLength));
    m_evaluationText->moveCursor(QTextCursor::End);
  }
  // `text` still holds the uncut string here: for 205 characters qMin turns the count into the 200
  // that were kept.
  m_evaluationCounter->setText(QString("%1/200").arg(qMin(text.size(), kEvaluationMaxLength)));
}

void VeskStudyWidget::GetCourseInfo(const QString& course_id) {
  // A later request makes replies to earlier ones stale: the page shows the
  // course asked for last.
  const QString token = m_courseInfoToken = QUuid::createUuid().toString();
  emit ShowLoadingSignal(tr("geting course info"));
  SendCourseGet("app_course_v1/course_get_info_3/?", {{"php_new_vs", "2"}, {"id", course_id}},
                [this, token, course_id](const course_service::Reply& reply) {
                  // Comes before the token check, so the reply to an outdated request also ends
                  // the loading state that its own request announced.
                  emit HideLoadingSignal();
                  if (token != m_courseInfoToken) return;
                  if (!Accept(reply)) return;
                  // Set only for an accepted reply, so a failed request leaves the former course
                  // in place. It must come before the next call, which may load evaluations by
                  // m_courseId.
                  m_courseId = course_id;
                  RecvLoadLessonDetail(reply.body);
                });
}

// Fills the page from the reply and chooses its form by source_id: "1" opens a web address and
// leaves the page as it was, "2" shows the evaluations alone, and other values show both tabs,
// starting with the lessons.
void VeskStudyWidget::RecvLoadLessonDetail(const QJsonObject& reply) {
  const QJsonObject data = reply.value("data").toObject();
  // QJsonValue::toString gives an empty string for a missing key and also for a number, so these
  // fields count only when the service sends them as strings.
  auto text = [&data](const char* key) { return data.value(QLatin1String(key)).toString(); };
  const QString id = text("id");
  const QString source_id = text("source_id");
  const QString course_validity = text("course_validity");
  const QString start_time = text("first_course_start_time");
  const bool expired = study_records::ExpiredText(data.value("is_expired")) == "1";
  if (source_id == "1") {
    const QString wx_url = text("wx_url_buy").trimmed();
    if (wx_url.isEmpty())
      emit ShowToastSignal(tr("The wx_url address is empty"), 0);
    else
      OpenPage(wx_url);
    return;
  }
  // An expired course's validity says so, whatever term or end it carries.
  const bool valid_until = !expired && course_validity.toInt() > 0;
  // Just one of these two columns is visible. A course that has not expired and has a positive
  // course_validity shows its end date; "0", an empty text or an expired course leads to the
  // validity column instead.
  m_validUntilColumn->setVisible(valid_until);
  m_validityColumn->setVisible(!valid_until);
  m_startColumn->setVisible(!start_time.trimmed().isEmpty());
  m_lessonDelegate->course_expired = expired;
  // Nothing of an expired course's lives is offered: no mark, no entrance.
  if (expired) {
    m_liveMark->hide();
    m_quickButton->hide();
  }
  m_detailsScroll->verticalScrollBar()->setValue(0);
  if (source_id == "2") {
    m_arrangeTab->setChecked(false);
    m_arrangeTab->hide();
    // Checking a tab from code does not emit idClicked, so OnGroupCourseInfoClicked does not run,
    // and the loading and the page switch are done by hand below.
    m_evaluateTab->setChecked(true);
    // Cleared before the load, which sends m_starFilter with its request; otherwise the filter
    // chosen for the former course would apply to this one.
    m_starFilter.clear();
    OnLoadHomePageEvaluate();
    m_lessonsPage->hide();
    m_evaluationPage->show();
    OnSelectStarClicked();
  } else {
    // An expired course's lives come no more for the student: its lesson
    // list has no latest lives band at all.
    m_lessonTree->LatestHeader()->shown = !expired;
    m_lessonListView->scrollToTop();
    m_arrangeTab->show();
    m_arrangeTab->setChecked(true);
    m_evaluateTab->setChecked(false);
    m_lessonsPage->show();
    m_evaluationPage->hide();
    OnSelectStarClicked();
    // Asks for the lessons with the id from the reply's data, not with the one the request was
    // made with.
    GetCourseInfoList(id);
  }
  // The switch to the details happens only here, after an accepted reply, so a failed request
  // leaves the page in view as it was.
  m_courseHome->hide();
  m_detailsPage->show();

  const QString image = text("image");
  // The file is looked up by the address without its query, so a changing query does not lead to a
  // new file, while the download gets the full address.
  const QString file = m_courseImages->FileFor(study_records::WithoutQuery(image));
  DownloadCourseImg(file, image);
  m_coursePicture->setPixmap(StudyImageCache::ReadPicture(file, ":/kc_def_card.png"));

  m_courseTitle->SetFullText(text("title"));
  // The label's height is capped, so a long title may not fit; the tooltip holds all of it.
  m_courseTitle->setToolTip(text("title"));
  m_courseSubtitle->SetFullText(text("subtitle"));
  m_courseSubtitle->setToolTip(text("subtitle"));
  m_classHourValue->setText(text("lesson_num"));
  m_startValue->setText(start_time);
  // Both validity texts are written whichever column is visible; the choice was made above by
  // setVisible.
  m_validUntilValue->setText(study_records::UnixTimeText(course_validity, "yyyy-MM-dd"));
  m_validityValue->setText(expired ? ExpiredMark::Word()
                                   : tr("Learning as you go %1 days").arg(text("course_monthly")));
  m_expiredMark->setVisible(expired);
  // Emptied first, so that a course without a group does not offer the one of the course shown
  // before.
  m_serviceGroups.clear();
  const QString group = text("qq_group").trimmed();
  if (!group.isEmpty()) m_serviceGroups.append(group);
}

// Returning to the lessons only swaps the pages. Going to the evaluations drops the star filter
// and loads from page one again, which also happens when the tab is clicked while already open.
void VeskStudyWidget::OnGroupCourseInfoClicked(int id) {
  if (id == 1) {
    m_lessonsPage->show();
    m_evaluationPage->hide();
  } else if (id == 2) {
    m_starFilter.clear();
    OnLoadHomePageEvaluate();
    m_lessonsPage->hide();
    m_evaluationPage->show();
  }
}

// Does for the lessons tab what a click on it would do, as setChecked alone does not switch the
// pages, and clears the rating begun in the form.
void VeskStudyWidget::OnToggleCourseDirectoryClicked() {
  m_arrangeTab->setChecked(true);
  m_evaluateTab->setChecked(false);
  m_lessonsPage->show();
  m_evaluationPage->hide();
  OnSelectStarClicked();
}

void VeskStudyWidget::ResizeDetailsContent(int width) {
  // The lessons tab's check decides which list is measured, so the tab must be set before this is
  // called. The fixed addition makes room for what stands around the list: with no evaluations the
  // height is 800 + 600 = 1400.
  const int height = m_arrangeTab->isChecked() ? CalculateLessonListViewHeight() + 300
                                               : CalculateEvaluationListViewHeight() + 600;
  m_detailsContent->resize(width - 10, height);
}

void VeskStudyWidget::OpenPage(const QString& url) {
  // Addresses come from the service: only web pages are handed to the
  // browser, never a local file or another program's scheme.
  const QUrl parsed(url, QUrl::TolerantMode);
  // QUrl turns the scheme into lower case, so "HTTP" passes as well. An address without a scheme
  // has an empty one and is refused with the same message as an empty address.
  if (parsed.scheme() != "http" && parsed.scheme() != "https") {
    emit ShowToastSignal(tr("The wx_url address is empty"), 0);
    create_log("refused to open a non-web address");
    return;
  }
  QDesktopServices::openUrl(parsed);
}
