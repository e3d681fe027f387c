// The application's title: the main window's caption and every box's title.
#pragma once

#include <QString>

QString ApplicationTitle();
