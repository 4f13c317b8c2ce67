// Painting course cards offscreen: 200 cards of the stand-in's mixed course
// fixture (lives, badges, veils, wrapped titles), against a baseline of the
// same rows painted as plain text by Qt's own delegate.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include "study/live_course_delegate.h"
#include "study/live_course_model.h"
#include "study/study_record_reader.h"
#include "study/study_resources.h"

namespace {

// Rows per timed pass, both for the cards and for the plain rows, so the two benchmarks divide by
// the same count.
constexpr int kCards = 200;
constexpr int kWidth = 1080;

// A file that does not open gives an empty array, and so does text that is not JSON or lacks
// "courses", because each step of the chain falls back to an empty value.
QJsonArray FixtureCourses() {
  QFile file(COURSE_FIXTURES_PATH);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object().value("courses").toArray();
}

// The 200 records, the model over them and a delegate that knows the model.
class CardSet {
 public:
  // The fixture is repeated until there are 200 records: with 30 courses, record 31 would be read
  // from course 1 again. An empty fixture leaves the list empty instead of dividing by zero. Every
  // seventh record, from 0 to 196, is read with "1" as its second argument, 29 in all.
  CardSet() : model(nullptr), delegate(nullptr) {
    const QJsonArray fixture = FixtureCourses();
    for (int i = 0; i < kCards && !fixture.isEmpty(); ++i)
      records.append(study_records::ReadLiveCourse(fixture[i % fixture.size()].toObject(), i % 7 == 0 ? "1" : ""));
    model.no_more = true;
    model.UpdateData(records);
  }
  // The set owns its records, and the model was handed the same pointers, so neither may be
  // painted from once the set is gone.
  ~CardSet() { DeleteCourses(&records); }

  QList<LiveCourse*> records;
  LiveCourseModel model;
  LiveCourseDelegate delegate;
};

// Each row is measured with sizeHint and then painted at the top left of one canvas, over the row
// before it, so both calls are timed and no scrolling or layout is. Opening and closing the
// painter is timed too, once per 200 rows.
void PaintRows(benchmark::State& state, QAbstractItemModel* model, QAbstractItemDelegate* delegate) {
  QImage canvas(kWidth, 260, QImage::Format_ARGB32_Premultiplied);
  QStyleOptionViewItem option;
  option.state = QStyle::State_Enabled;
  for (auto _ : state) {
    QPainter painter(&canvas);
    for (int row = 0; row < kCards; ++row) {
      const QModelIndex index = model->index(row, 0);
      option.rect = QRect(0, 0, kWidth, delegate->sizeHint(option, index).height());
      delegate->paint(&painter, option, index);
    }
  }
  // The rate counts 200 cards for each iteration and is then inverted into seconds per card: a
  // pass of 10 ms shows as 50 µs.
  state.counters["time_per_card"] =
      benchmark::Counter(kCards, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CourseCardPaint(benchmark::State& state) {
  CardSet cards;
  // A first pass lets the wrapped titles mark their records, as the view's
  // first paint does.
  QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, kWidth, 157);
  cards.delegate.editorEvent(&move, &cards.model, option, cards.model.index(0, 0));
  QImage warm(kWidth, 260, QImage::Format_ARGB32_Premultiplied);
  QPainter warm_painter(&warm);
  for (int row = 0; row < kCards; ++row) cards.delegate.paint(&warm_painter, option, cards.model.index(row, 0));
  warm_painter.end();
  PaintRows(state, &cards.model, &cards.delegate);
}
BENCHMARK(BM_CourseCardPaint)->Unit(benchmark::kMillisecond);

void BM_PlainRowPaintBaseline(benchmark::State& state) {
  CardSet cards;
  QStandardItemModel plain;
  // The plain rows carry the same titles as the cards, and the model takes ownership of each item
  // appended.
  for (const LiveCourse* course : cards.records) plain.appendRow(new QStandardItem(course->title));
  QStyledItemDelegate delegate;
  PaintRows(state, &plain, &delegate);
}
BENCHMARK(BM_PlainRowPaintBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

// Kept outside the namespace because Q_INIT_RESOURCE declares a function and cannot be used inside
// one.
static void InitClientPictures() { Q_INIT_RESOURCE(vorlin); }

int main(int argc, char** argv) {
  // Qt reads this variable while QApplication is constructed, so it has to be set first. A
  // platform chosen by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitClientPictures();
  InitStudyResources();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
