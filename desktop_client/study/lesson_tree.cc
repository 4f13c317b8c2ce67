/*
 * Turns a course reply into records linked by ids and derives the flat rows of a list from them.
 * Load parses three levels, keeps the records that can be opened and fills lessons_by_id_, through
 * which the other methods follow child_ids. FilterLesson picks the rows and writes each row_index;
 * ToggleExpanded reports changes in those indexes, so it needs a FilterLesson call first. The
 * lists and maps hold plain pointers to records in owned_, which Clear moves to retired_ and
 * DropRetired frees.
 */
#include "study/lesson_tree.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>

#include "study/live_lesson_delegate.h"
#include "study/study_record_reader.h"

namespace {

// A missing key or a value that is not a JSON string, such as a number, gives an empty string.
QString Text(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

// The range test relies on the numeric order of the kinds: one added between kVideo and kPaper is
// kept without a change here.
bool Retained(int kind) {
  return (kind >= LiveLessonDelegate::kVideo && kind <= LiveLessonDelegate::kPaper) ||
         kind == LiveLessonDelegate::kSpecialTest || kind == LiveLessonDelegate::kData;
}

}  // namespace

LessonTree::LessonTree(LiveLessonDelegate* delegate) : delegate_(delegate) {
  // The headers are members and not in owned_, so their addresses and their shown state outlast
  // Clear.
  latest_header_.type = "latest";
  filter_header_.type = "filter";
}

LessonTree::~LessonTree() = default;

void LessonTree::Clear() {
  latest_lessons_.clear();
  chapters_.clear();
  lessons_by_id_.clear();
  // Moving the pointer leaves the record at its address, so rows a list still holds stay valid.
  for (auto& record : owned_) retired_.push_back(std::move(record));
  owned_.clear();
  delegate_->ClearLessonType();
}

void LessonTree::DropRetired() { retired_.clear(); }

LiveLesson* LessonTree::NewRecord(const QJsonObject& json) {
  owned_.push_back(std::make_unique<LiveLesson>());
  LessonJsonToStruct(json, owned_.back().get());
  return owned_.back().get();
}

bool LessonTree::Enter(LiveLesson* record, QMap<QString, LiveLesson*>& table) {
  // An empty id counts like any other, so only the first record without an id gets in.
  if (table.contains(record->id)) return false;
  table.insert(record->id, record);
  return true;
}

void LessonTree::Load(const QJsonObject& data) {
  Clear();
  for (const QJsonValue& value : data.value("latest_live_array").toArray()) {
    LiveLesson* record = NewRecord(value.toObject());
    // The mark saves these records in the last step of Load. They never enter the table, so a
    // lesson may appear both here and in the tree, as two records.
    record->latest_mark = "1";
    latest_lessons_.append(record);
  }
  // Each level keeps what it can open; a record that repeats an id met
  // earlier in the reply is skipped.
  QMap<QString, LiveLesson*> table;
  QList<LiveLesson*> kept;
  // Must run after the record's children have been handled, because a record without a kind is
  // judged by child_ids, which lists kept children only. A unit whose lessons were all refused
  // thus has no children and is refused too.
  auto keep = [&](LiveLesson* record, QStringList* parent_ids) {
    if (!IsDealLesson(record->id, table)) return false;
    if (parent_ids) parent_ids->append(record->id);
    lessons_by_id_.insert(record->id, record);
    kept.append(record);
    return true;
  };
  for (const QJsonValue& chapter_json : data.value("lessons").toArray()) {
    LiveLesson* chapter = NewRecord(chapter_json.toObject());
    if (!Enter(chapter, table)) continue;
    for (const QJsonValue& unit_json : chapter_json.toObject().value("list").toArray()) {
      LiveLesson* unit = NewRecord(unit_json.toObject());
      if (!Enter(unit, table)) continue;
      for (const QJsonValue& lesson_json : unit_json.toObject().value("list").toArray()) {
        LiveLesson* lesson = NewRecord(lesson_json.toObject());
        if (!Enter(lesson, table)) continue;
        if (keep(lesson, &unit->child_ids)) delegate_->LessonTypeAddup(delegate_->judgeLessonType(*lesson));
      }
      keep(unit, &chapter->child_ids);
    }
    if (keep(chapter, nullptr)) chapters_.append(chapter);
  }
  // Records that were not kept go now; the kept ones and the latest entries stay.
  std::vector<std::unique_ptr<LiveLesson>> still_owned;
  for (auto& record : owned_) {
    if (record->latest_mark == "1" || kept.contains(record.get())) still_owned.push_back(std::move(record));
  }
  // This frees the refused records. The table still points at them, so it must not be read after
  // this.
  owned_ = std::move(still_owned);
}

bool LessonTree::IsDealLesson(const QString& id, QMap<QString, LiveLesson*>& records) const {
  const LiveLesson* record = records.value(id);
  if (!record) return false;
  const int kind = delegate_->judgeLessonType(*record);
  if (Retained(kind)) return true;
  // A record with a kind of its own that is not retained is refused whatever its children are.
  if (kind != LiveLessonDelegate::kNoKind) return false;
  for (const QString& child : record->child_ids)
    if (IsDealLesson(child, records)) return true;
  return false;
}

// Two filters stand for groups: kPaper also admits kSpecialTest, and kLiveRunning admits the kinds
// up to kLiveEnded.
bool LessonTree::PassesFilter(int own_kind, int filter) const {
  if (filter == LiveLessonDelegate::kPaper)
    return own_kind == LiveLessonDelegate::kPaper || own_kind == LiveLessonDelegate::kSpecialTest;
  if (filter == LiveLessonDelegate::kLiveRunning)
    return own_kind >= LiveLessonDelegate::kLiveRunning && own_kind <= LiveLessonDelegate::kLiveEnded;
  return own_kind == filter;
}

void LessonTree::LessonAddListView(QList<LiveLesson*>& rows, LiveLesson* record, int kind) const {
  if (kind == LiveLessonDelegate::kNoKind) {
    rows.append(record);
    return;
  }
  const int own = delegate_->judgeLessonType(*record);
  // A record without a kind is a container and gets a row only if something below it passes.
  const bool passes = own == LiveLessonDelegate::kNoKind ? HasChildLessonAddListView(record->child_ids, kind)
                                                          : PassesFilter(own, kind);
  if (passes) rows.append(record);
}

bool LessonTree::HasChildLessonAddListView(const QStringList& child_ids, int kind) const {
  for (const QString& id : child_ids) {
    const LiveLesson* record = lessons_by_id_.value(id);
    if (!record) continue;
    const int own = delegate_->judgeLessonType(*record);
    if (own != LiveLessonDelegate::kNoKind && PassesFilter(own, kind)) return true;
    if (!record->child_ids.isEmpty() && HasChildLessonAddListView(record->child_ids, kind)) return true;
  }
  return false;
}

// Collapsed records keep their rows and are hidden by shown alone, so toggling moves no index.
QList<LiveLesson*> LessonTree::FilterLesson(int kind) {
  QList<LiveLesson*> rows;
  if (!latest_lessons_.isEmpty() && latest_header_.shown) {
    latest_header_.row_index = rows.size();
    rows.append(&latest_header_);
    for (LiveLesson* latest : latest_lessons_) {
      latest->row_index = rows.size();
      rows.append(latest);
    }
  }
  if (!chapters_.isEmpty()) {
    filter_header_.row_index = rows.size();
    rows.append(&filter_header_);
  }
  for (LiveLesson* chapter : chapters_) {
    // Set before the filter decides, so a record left out has the index the next added row will
    // get. With the filter header at 0 and a chapter at 1, a unit left out gets 2, and so does the
    // next unit that is added.
    chapter->row_index = rows.size();
    LessonAddListView(rows, chapter, kind);
    for (const QString& unit_id : chapter->child_ids) {
      LiveLesson* unit = lessons_by_id_.value(unit_id);
      if (!unit) continue;
      unit->row_index = rows.size();
      LessonAddListView(rows, unit, kind);
      for (const QString& lesson_id : unit->child_ids) {
        LiveLesson* lesson = lessons_by_id_.value(lesson_id);
        if (!lesson) continue;
        lesson->row_index = rows.size();
        LessonAddListView(rows, lesson, kind);
      }
    }
  }
  return rows;
}

void LessonTree::SetItemVisible(const QStringList& ids, bool visible, bool parent_expanded, int& last_row) {
  for (const QString& id : ids) {
    LiveLesson* record = lessons_by_id_.value(id);
    if (!record) continue;
    // When a chapter opens, its units show, but the lessons of a collapsed unit stay hidden
    // because that unit's own expanded flag is passed down. The flags are not changed, so
    // reopening a chapter restores its units as they were.
    record->shown = visible && parent_expanded;
    last_row = qMax(last_row, record->row_index);
    if (!record->child_ids.isEmpty()) SetItemVisible(record->child_ids, visible, record->expanded, last_row);
  }
}

QPair<int, int> LessonTree::ToggleExpanded(const QString& id) {
  LiveLesson* record = lessons_by_id_.value(id);
  if (!record) return {-1, -1};
  record->expanded = !record->expanded;
  // Starting from its own row gives (n, n) for a record without children. A chapter at row 2 with
  // a unit at 3 and lessons at 4 and 5 gives (2, 5).
  int last = record->row_index;
  SetItemVisible(record->child_ids, record->expanded, record->expanded, last);
  return {record->row_index, last};
}

int LessonTree::HideLatest() {
  // Neither Clear nor Load sets this back, so FilterLesson also omits the block for later replies
  // unless a caller sets it through LatestHeader.
  latest_header_.shown = false;
  for (LiveLesson* latest : latest_lessons_) latest->shown = false;
  return latest_lessons_.size();
}

void LessonTree::LessonJsonToStruct(const QJsonObject& item, LiveLesson* record) {
  record->id = Text(item, "id");
  record->name = Text(item, "name");
  record->type = Text(item, "type");
  record->number = Text(item, "number");
  record->lesson_type = Text(item, "lesson_type");
  record->media_id = Text(item, "media_id");
  record->live_start_time = Text(item, "live_start_time");
  record->live_end_time = Text(item, "live_end_time");
  const QDateTime start = QDateTime::fromTime_t(record->live_start_time.toUInt());
  // The year is left out for the current year: "03-05 14:30" instead of "2020-03-05 14:30". An
  // empty time reads as 0, the start of Unix time.
  record->live_start_text = start.toString(start.date().year() == QDate::currentDate().year() ? "MM-dd hh:mm"
                                                                                               : "yyyy-MM-dd hh:mm");
  record->live_end_hhmm = study_records::UnixTimeText(record->live_end_time, "hh:mm");
  record->live_status = Text(item, "live_status");
  record->is_free = Text(item, "is_free");
  record->in_pack = Text(item, "in_pack");
  record->replay = Text(item, "replay");
  record->learn_status = Text(item, "learn_status");
  record->video_length = Text(item, "video_length");
  record->video_size = Text(item, "video_size");
  record->handout_id = Text(item, "handout_id");
  record->material_size = Text(item, "material_size");
  record->material_size_text = FileSizeIntToSizeString(record->material_size);
  record->material_type = Text(item, "material_type");
  record->answer_id = Text(item, "answer_id");
  record->old_or_new = Text(item, "old_or_new");
  record->exam_type = Text(item, "exam_type");
}

QString LessonTree::FileSizeIntToSizeString(const QString& bytes) {
  // Text that is no number, or exceeds an unsigned int, reads as 0 and gives an empty string. So
  // does any size up to 1024; 1536 gives "1.50KB", and 1048576 is still "1024.00KB".
  const double n = bytes.toUInt();
  if (n >= 1073741825.0) return QString::asprintf("%.2fGB", n / 1073741824.0);
  if (n >= 1048577.0) return QString::asprintf("%.2fMB", n / 1048576.0);
  if (n >= 1025.0) return QString::asprintf("%.2fKB", n / 1024.0);
  return QString();
}

int LessonTree::ListHeight(const QList<LiveLesson>& rows) {
  int height = 0;
  for (const LiveLesson& row : rows)
    if (row.shown) height += LiveLessonDelegate::RowHeight(row.type);
  // Hidden rows add nothing, and an empty list still gets 800.
  return qMax(height, 800);
}
