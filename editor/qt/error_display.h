// The application-wide error display and the guard every command runs through: exceptions never
// cross the Qt event loop.
#pragma once

#include <exception>
#include <functional>

class TErrorForm;

// Shows an exception: a coded one (non-zero help context) in the error dialog with its text and
// hint from the error resource, any other in a plain error box.
void ApplicationException(const std::exception& error);

// Runs a command; the silent abort ends it quietly, any other exception goes to the error
// display. False when the command did not run to its end.
bool RunGuarded(const std::function<void()>& command);

// Shows the filled error dialog modally; tests replace it to look at the dialog instead.
extern std::function<void(TErrorForm& dialog)> ShowErrorDialog;
