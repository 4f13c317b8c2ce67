// The evaluations tab of the course details page: the paged list with its
// star filter and counts, and the evaluation form.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QScrollBar>
#include <QTextEdit>

#include "quarn/log_handler.h"
#include "quarn/style_controls.h"
#include "shell/client_constants.h"
#include "study/live_evaluation_model.h"
#include "study/study_image_cache.h"
#include "study/study_record_reader.h"
#include "study/study_roles.h"
#include "study/vesk_study_widget.h"

namespace {

// Sent to the service as the page limit and also used to recognise the last page: a reply with
// fewer rows than this ends the list.
constexpr int kEvaluationPageSize = 5;

// The star-filter chips: at least kChipMinWidth wide, wider for a text that
// needs it (kChipPadding keeps it clear of the chip's rounded ends), in rows
// as wide as their bar.
constexpr int kChipMinWidth = 100;
constexpr int kChipHeight = 34;
constexpr int kChipPadding = 17;
constexpr int kChipGap = 10;

// The filter buttons' texts by count key; button id = index + 1.
const char* const kFilterTexts[] = {QT_TRANSLATE_NOOP("VeskStudyWidget", "all star(%1)"),
                                    QT_TRANSLATE_NOOP("VeskStudyWidget", "star1(%1)"),
                                    QT_TRANSLATE_NOOP("VeskStudyWidget", "star2(%1)"),
                                    QT_TRANSLATE_NOOP("VeskStudyWidget", "star3(%1)"),
                                    QT_TRANSLATE_NOOP("VeskStudyWidget", "star4(%1)"),
                                    QT_TRANSLATE_NOOP("VeskStudyWidget", "star5(%1)")};

// The caller owns the new object; once it is in m_evaluations, FreeEvaluations deletes it. Missing
// fields become empty strings.
LiveEvaluation* ReadEvaluation(const QJsonObject& json) {
  auto* evaluation = new LiveEvaluation;
  auto text = [&json](const char* key) { return json.value(QLatin1String(key)).toString(); };
  evaluation->user_name = text("user_name");
  evaluation->star = text("star");
  evaluation->is_hot = text("is_hot");
  evaluation->content = text("content");
  evaluation->add_time = text("add_time");
  evaluation->lesson_title = text("lesson_title");
  evaluation->lesson_id = text("lesson_id");
  evaluation->reply_content = text("reply_content");
  evaluation->reply_time = text("reply_time");
  evaluation->add_date_text = study_records::UnixTimeText(evaluation->add_time, "yyyy-MM-dd");
  evaluation->reply_date_text = study_records::UnixTimeText(evaluation->reply_time, "yyyy-MM-dd");
  evaluation->largeavatar = study_records::WithoutQuery(text("largeavatar"));
  return evaluation;
}

}  // namespace

void VeskStudyWidget::FreeEvaluations() {
  // The model works on the same objects, so it is emptied before they are deleted; the other order
  // would leave it with dangling pointers.
  m_evaluationModel->UpdateData({});
  qDeleteAll(m_evaluations);
  m_evaluations.clear();
}

// Starts the list again from page one with the current filter. The token is read after
// StartSequence and travels with the request, so RecvLoadAppraisalList can drop replies that
// belong to an earlier sequence.
void VeskStudyWidget::OnLoadHomePageEvaluate() {
  m_evaluationList.page_size = kEvaluationPageSize;
  m_evaluationList.StartSequence();
  m_evaluationModel->no_more = false;
  m_evaluationListView->verticalScrollBar()->setValue(0);
  GetAppraisalList(m_courseId, m_starFilter, 1, m_evaluationList.token);
}

void VeskStudyWidget::OnStarGroupClicked(int id) {
  // Chip 4 gives the filter "3"; chip 1 gives an empty one, which means all ratings.
  m_starFilter = id >= 2 && id <= 6 ? QString::number(id - 1) : QString();
  OnLoadHomePageEvaluate();
}

void VeskStudyWidget::OnEvaluateListViewButtonClicked(const QModelIndex&, int button) {
  if (button != 457 || !m_evaluationList.CanLoadMore()) return;
  // The next page keeps the token, because it continues the same sequence with the same filter.
  ++m_evaluationList.page;
  GetAppraisalList(m_courseId, m_starFilter, m_evaluationList.page, m_evaluationList.token);
}

void VeskStudyWidget::GetAppraisalList(const QString& course_id, const QString& star, int page,
                                       const QString& token) {
  m_evaluationList.loading = true;
  // Runs before the request is sent, so rows of a former filter do not stay in view while the new
  // ones are on their way.
  ClearAppraisalList(star, page);
  SendCourseGet("app_appraisal_v1/appraisal_get_list/?",
                {{"php_new_vs", "2"},
                 {"course_id", course_id},
                 {"page", QString::number(page)},
                 {"limit", QString::number(kEvaluationPageSize)},
                 {"star", star, true}},
                [this, star, page, token](const course_service::Reply& reply) {
                  m_evaluationList.loading = false;
                  // ClearAppraisalList set the flag for the time of the request. It goes back to
                  // the list's own state here, also after a failure, so a further page can be
                  // asked for again.
                  m_evaluationModel->no_more = m_evaluationList.all_loaded;
                  switch (reply.outcome) {
                    case course_service::Outcome::kFailed:
                      ShowFailure(reply.failure);
                      break;
                    case course_service::Outcome::kLoginAgain:
                      emit LoginAgainSignal();
                      break;
                    case course_service::Outcome::kSuccess:
                    // A refused reply is read like a successful one: a body without a list counts
                    // as zero rows, which on page one brings up the "No evaluation" notice.
                    case course_service::Outcome::kRefused:
                      RecvLoadAppraisalList(reply.body, star, page, token);
                      break;
                  }
                  UpdateListLoading(m_evaluationListView, m_evaluationLoading, false, m_evaluations.size());
                });
  UpdateListLoading(m_evaluationListView, m_evaluationLoading, true, m_evaluations.size());
}

void VeskStudyWidget::ClearAppraisalList(const QString& star, int page) {
  // Only a first page replaces the rows; later pages are appended to those already shown.
  if (page == 1) FreeEvaluations();
  m_evaluationModel->no_more = true;
  m_evaluationModel->UpdateData(m_evaluations);
  m_evaluationListView->show();
  if (page == 1 && star.isEmpty()) m_starFilterBar->show();
  m_noEvaluation->hide();
}

void VeskStudyWidget::RecvLoadAppraisalList(const QJsonObject& reply, const QString& star, int page,
                                            const QString& token) {
  if (!m_evaluationList.IsCurrent(token)) return;
  if (page == 1) FreeEvaluations();
  const QJsonObject data = reply.value("data").toObject();
  // Counts are taken from the first unfiltered page alone. A filtered reply leaves the chips'
  // numbers as they were.
  const bool counts = page == 1 && star.isEmpty();
  if (counts) {
    m_starCounts.clear();
    m_starCounts.insert("total", data.value("total").toString());
    const QJsonObject grade = data.value("star_grade").toObject();
    for (const char* key : {"1", "2", "3", "4", "5"}) m_starCounts.insert(key, grade.value(key).toString());
    UpdataBtnStarAppraisal();
  }
  const QJsonArray list = data.value("list").toArray();
  m_evaluationList.ApplyPage(page, list.size());
  // Five rows leave the flag as it is, four or fewer set it, so the end is known without asking
  // for an empty page.
  if (list.size() < kEvaluationPageSize) m_evaluationModel->no_more = true;
  for (const QJsonValue& value : list) {
    LiveEvaluation* evaluation = ReadEvaluation(value.toObject());
    evaluation->portrait_file = m_portraits->FileFor(evaluation->largeavatar);
    DownloadUserImg(evaluation->portrait_file, evaluation->largeavatar);
    m_evaluations.append(evaluation);
  }
  m_evaluationModel->UpdateData(m_evaluations);
  m_evaluationListView->setVisible(!m_evaluations.isEmpty());
  // A filter that finds nothing must not hide the chips, or there would be no way back to another
  // rating. They go only when the unfiltered list is empty.
  if (counts) m_starFilterBar->setVisible(!m_evaluations.isEmpty());
  m_noEvaluation->setVisible(m_evaluations.isEmpty());
  m_evaluationListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_evaluationListView->verticalScrollBar()->setSingleStep(5);
}

void VeskStudyWidget::UpdataBtnStarAppraisal() {
  // The first chip is checked because this runs for unfiltered replies. setChecked does not emit
  // idClicked, so no new request follows.
  for (int id = 1; id <= 6; ++id) m_starFilterGroup->button(id)->setChecked(id == 1);
  for (auto it = m_starCounts.cbegin(); it != m_starCounts.cend(); ++it) {
    // "total" belongs to chip 1 and "3" to chip 4. The range check below guards both the button
    // lookup and the index into kFilterTexts.
    const int id = it.key() == "total" ? 1 : it.key().toInt() + 1;
    if (id < 1 || id > 6) continue;
    m_starFilterGroup->button(id)->setText(tr(kFilterTexts[id - 1]).arg(it.value()));
  }
  // Comes after the texts, since the chips' widths depend on them.
  PlaceStarFilters();
}

// A chip is as wide as its text needs in the font its sheet gives it; the
// chips follow each other in rows as wide as the bar, so none covers another
// or leaves the page however narrow it is.
void VeskStudyWidget::PlaceStarFilters() {
  // In a bar 300 wide, chips of 100 start at x = 0 and 110; the third would end at 320, so it
  // opens a row at y = 44. Six such chips fill three rows, and the bar becomes 88 + 34 = 122 high.
  const int width = m_starFilterBar->width();
  int x = 0, y = 0;
  for (int id = 1; id <= 6; ++id) {
    QAbstractButton* chip = m_starFilterGroup->button(id);
    // The sheet's font is applied when a widget is polished. Without this call, a chip not yet
    // shown could be measured in another font.
    chip->ensurePolished();
    // A text 60 pixels wide needs 94 and gets the minimum of 100; one of 90 gets 124.
    const int chip_width = qMax(kChipMinWidth, chip->fontMetrics().horizontalAdvance(chip->text()) + 2 * kChipPadding);
    // The test for x > 0 lets a chip wider than the whole bar stay in the row it opens, instead of
    // leaving an empty row above it.
    if (x > 0 && x + chip_width > width) {
      x = 0;
      y += kChipHeight + kChipGap;
    }
    chip->setGeometry(x, y, chip_width, kChipHeight);
    x += chip_width + kChipGap;
  }
  m_starFilterBar->setFixedHeight(y + kChipHeight);
}

// The rows' heights as the list lays them out, at its width.
int VeskStudyWidget::CalculateEvaluationListViewHeight() const {
  if (m_evaluations.isEmpty()) return 800;
  int height = 0;
  for (int row = 0; row < m_evaluationModel->rowCount(); ++row) height += m_evaluationListView->sizeHintForRow(row);
  return qMax(height, 800);
}

// Finds the rating from the star that sent the signal: the third star checks the first three and
// stores "3". Called from other code, it finds no star as the sender, index -1 becomes 0, and the
// choice is cleared; the reset after sending relies on this.
void VeskStudyWidget::OnSelectStarClicked() {
  const int chosen = m_stars.indexOf(qobject_cast<ImageCheckButton*>(sender())) + 1;
  for (int i = 0; i < m_stars.size(); ++i) m_stars[i]->setChecked(chosen > 0 && i < chosen);
  m_selectedStar = chosen > 0 ? QString::number(chosen) : QString();
}

void VeskStudyWidget::OnAddAppraisalClicked() {
  const QString content = m_evaluationText->toPlainText().trimmed();
  // A rating is required, while the text may be empty.
  if (m_selectedStar.isEmpty()) {
    emit ShowToastSignal(tr("Please click on the little star"), 0);
    return;
  }
  AddAppraisal(m_courseId, m_selectedStar, m_anonymous->isChecked() ? "1" : "0", content);
}

void VeskStudyWidget::AddAppraisal(const QString& course_id, const QString& star, const QString& anonymous,
                                   const QString& content) {
  QMap<QString, QString> form{{"course_id", course_id}, {"star", star},          {"anonymous", anonymous},
                              {"client_type", "ios"},   {"php_new_vs", "2"},     {"type", kClientType}};
  // Added before SignForm, which must get the form with its last field in place. An empty text is
  // left out altogether.
  if (!content.isEmpty()) form.insert("content", content);
  course_service::SignForm(&form);
  course_service::SendPost(this, m_courseServiceBase + "app_appraisal_v1/appraisal_add/?", form,
                           [this](bool ok, const QByteArray& body) {
                             const course_service::Reply reply = course_service::ReadReply(ok, body);
                             // On a failure the method ends before the form is cleared, so the
                             // student's text and stars remain for another try.
                             if (reply.outcome != course_service::Outcome::kSuccess) {
                               Accept(reply);
                               return;
                             }
                             emit ShowToastSignal(reply.body.value("infos").toString(), 0);
                             // Clearing the text emits textChanged, which sets the counter back to
                             // 0/200.
                             m_evaluationText->clear();
                             m_anonymous->setChecked(false);
                             OnSelectStarClicked();
                           });
}
