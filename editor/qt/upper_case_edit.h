#pragma once

class QLineEdit;

// Shows the field's text in upper case, caret kept, without running its change handlers again.
void ShowInUpperCase(QLineEdit* edit);
