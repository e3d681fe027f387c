#pragma once

class QAbstractItemView;

// A list or tree without a current row keeps none when it takes the keyboard focus, as a list
// box does: Qt would make its first row current without selecting it, so the first Down would
// select the second row. Without a current row the first Down (or Home) selects the first one.
void KeepNoCurrentRowOnFocus(QAbstractItemView* view);
