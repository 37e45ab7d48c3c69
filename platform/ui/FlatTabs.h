#pragma once

class QTabBar;

// Draws the bar's tabs as flat buttons: a framed, rounded button per tab,
// the current one filled, in the user's style otherwise. A style of its own
// for the one bar: a style sheet does the same at several milliseconds per
// start.
void DrawTabsAsFlatButtons(QTabBar *bar);
