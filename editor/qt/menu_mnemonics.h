// Menus driven from the keyboard: every menu bar entry and menu item shows a mnemonic letter
// taken from its caption, unique within its menu, as a desktop's menus are reached with Alt and a
// letter. The window's actions keep their captions as they are, so the tool bar, the buttons and
// every reader of a caption see the plain text: a menu shows a stand-in for each action, which
// mirrors it (caption with the marker, shortcut, enabled and ticked states, hints) and triggers it.
#pragma once

#include <QString>

class QMenu;
class QMenuBar;

// The caption with the mnemonic marker "&" before its first letter or digit not taken yet, the
// first letters of its words before the others, compared without regard to case; an "&" of the
// caption itself is doubled. The letter chosen joins taken; no marker when every one is taken.
QString WithMnemonic(const QString& caption, QString& taken);
// The caption a user reads in a menu text: markers removed, "&&" read as "&", the shortcut after
// a tab left out.
QString MenuCaption(const QString& text);

// The menu's items and those of its submenus get their letters.
void AddMnemonics(QMenu* menu);
// The bar's entries and all their menus get their letters, and F10 opens the first menu that is
// enabled, as Linux desktops do.
void AddMnemonics(QMenuBar* bar);
