/*
 * Moves paging along: with page_size 20, an empty page 3 returns page to 2 and completes the list.
 */
#include "study/paged_list_state.h"

#include <QUuid>

void PagedListState::StartSequence() {
  token = QUuid::createUuid().toString();
  page = 1;
  all_loaded = false;
}

void PagedListState::ApplyPage(int reply_page, int count) {
  if (reply_page > 1 && count < 1) --page;
  if (count < page_size) all_loaded = true;
}
