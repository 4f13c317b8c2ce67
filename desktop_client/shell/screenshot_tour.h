#ifndef SHELL_SCREENSHOT_TOUR_H_
#define SHELL_SCREENSHOT_TOUR_H_

class VeskMainWidget;

// When VORLIN_SCREENSHOT_DIR names a folder, walks the window through the
// login page, the messaging badge and the chat window, the demo lesson's live
// room, the main page in light and dark appearance, the help page and the
// settings page with an upgrade being downloaded and then offered, saving a
// screenshot of each there, then quits. Used by scripts/run.sh on
// machines without a display; does nothing otherwise. Logs in with
// VORLIN_DEMO_USER / VORLIN_DEMO_PASSWORD (the stand-in's fixture account by
// default).
// True when the tour started.
bool StartScreenshotTourIfAsked(VeskMainWidget* window);

#endif  // SHELL_SCREENSHOT_TOUR_H_
