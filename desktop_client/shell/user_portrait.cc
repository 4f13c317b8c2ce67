/*
 * Points the label at the cache file for App's portrait address, then at the address itself,
 * before starting the load.
 */
#include "shell/user_portrait.h"

#include <QFileInfo>

#include "quarn/round_image_label.h"
#include "quarn/url_sign.h"
#include "shell/application.h"

void ShowUserPortrait(RoundImageLabel* label) {
  if (!App || !label || App->head_portrait.isEmpty()) return;
  label->SetLocalFile(App->cache_folder + md5(App->head_portrait) + "." + QFileInfo(App->head_portrait).suffix());
  label->SetUrl(App->head_portrait);
  label->Load();
}
