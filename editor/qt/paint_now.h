// Painting a window before the user-interface thread blocks: a device command that waits for a
// terminal or PIN pad without running the event loop would otherwise leave a window it has just
// shown blank (or the part a closed box uncovered unpainted) until the device answers.
#pragma once

class QWidget;

// Paints the widget's window now. A window shown but not yet on screen is waited for, at most
// exposeWaitMs, running the event loop without user input (nothing the user does is taken
// meanwhile); a hidden window is left alone.
void PaintNow(QWidget* widget, int exposeWaitMs = 2000);
