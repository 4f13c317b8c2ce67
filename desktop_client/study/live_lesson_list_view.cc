/*
 * Keeps one animated label per row number. CreateGitWidget has to run first, since SetGifVisible
 * and MoveGif ignore rows that have no label yet.
 */
#include "study/live_lesson_list_view.h"

#include <QLabel>
#include <QMovie>

void LessonListViewInterface::SetGifVisible(int, bool) {}

void LessonListViewInterface::MoveGif(int, const QPoint&) {}

LiveLessonListView::LiveLessonListView(QWidget* parent) : LessonListViewInterface(parent) {}

void LiveLessonListView::CreateGitWidget(int count) {
  if (count <= 0 || count <= gif_labels.size()) return;
  // Starts at the current size, so 3 labels and a count of 5 add rows 3 and 4 only.
  for (int row = gif_labels.size(); row < count; ++row) {
    auto* movie = new QMovie(":/icon_live_move.gif", QByteArray(), this);
    auto* label = new QLabel(viewport());
    label->setFixedSize(20, 20);
    label->setMovie(movie);
    movie->start();
    label->show();
    gif_labels.append(label);
  }
}

void LiveLessonListView::SetGifVisible(int row, bool visible) {
  if (row < 0 || row >= gif_labels.size()) return;
  gif_labels[row]->setVisible(visible);
}

void LiveLessonListView::MoveGif(int row, const QPoint& pos) {
  if (row < 0 || row >= gif_labels.size()) return;
  // pos.x() is relative to the row's left edge, but pos.y() is taken as a viewport coordinate.
  gif_labels[row]->move(visualRect(model() ? model()->index(row, 0) : QModelIndex()).left() + pos.x(), pos.y());
}

void LiveLessonListView::HideAllGif() {
  for (QLabel* label : gif_labels) label->hide();
}
