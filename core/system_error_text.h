#pragma once
// The user's text of a system error (an errno value): Russian for the causes a user meets with
// files, the system's own text for any other.

#include <string>

std::string SystemErrorText(int error);
