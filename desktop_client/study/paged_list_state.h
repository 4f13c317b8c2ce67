#ifndef STUDY_PAGED_LIST_STATE_H_
#define STUDY_PAGED_LIST_STATE_H_

#include <QString>

// The paging of a list that grows by "Load more": a sequence token that lets
// late replies of an older sequence be recognised, the page last asked for
// (from 1), a loading flag and an all-loaded flag set by the first short page.
// GUI thread only.
struct PagedListState {
  QString token;
  int page = 1;
  int page_size = 20;
  bool all_loaded = false;
  bool loading = false;

  // A new sequence from page 1 under a new token.
  void StartSequence();
  bool IsCurrent(const QString& reply_token) const { return reply_token == token; }
  // "Load more" is refused while a request is out or once the list is complete.
  bool CanLoadMore() const { return !all_loaded && !loading; }
  // Applies the number of records a reply brought for `reply_page`: an empty
  // later page steps the page back, a short page completes the list.
  void ApplyPage(int reply_page, int count);
};

#endif  // STUDY_PAGED_LIST_STATE_H_
