#ifndef SHELL_USER_PORTRAIT_H_
#define SHELL_USER_PORTRAIT_H_

class RoundImageLabel;

// Shows the user's portrait in `label`: the cached copy in the cache folder
// (md5 of the address plus its suffix), fetched from the address when
// missing. An empty portrait address leaves the label as it is.
void ShowUserPortrait(RoundImageLabel* label);

#endif  // SHELL_USER_PORTRAIT_H_
