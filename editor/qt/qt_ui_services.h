// The user-interface services on Qt: message boxes, the input box and file dialogs, all plain
// text; the open and save dialogs take the editor's "description|patterns" filters and 1-based
// index and match patterns without regard to case.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

#include "editor/model/ui_services.h"

class TQtUiServices : public IUiServices {
  public:
    TDialogResult MessageBox(const std::string& text, TMessageKind kind, unsigned buttons) override;
    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& text) override;
    bool ExecuteOpenDialog(TFileDialog& dialog) override;
    bool ExecuteSaveDialog(TFileDialog& dialog) override;
    void Beep(TBeepKind kind) override;
};

// One entry of a dialog's filter: the text the user sees, as the editor gives it, and the
// patterns that match names (without regard to case).
struct TNameFilter {
    QString label;       // "Файлы XML (*.xml)"
    QStringList patterns;  // "*.[xX][mM][lL]"
    QString plainFirst;  // the first pattern as given: "*.xml"
};

// The entries of a filter string "Файлы XML (*.xml)|*.xml|...".
std::vector<TNameFilter> NameFiltersOf(const std::string& filter);
// A glob pattern that matches without regard to letter case.
QString CaselessPattern(const QString& pattern);
// The width a window needs for its title to show whole in the title bar, beside the icon and
// the buttons there.
constexpr int kTitleBarButtonsWidth = 160;
int TitleBarWidth(const QWidget& window);
// The answer a box without a user gives: No when offered, else Cancel when offered, else OK: a
// run without a user never agrees to anything it was asked about.
TDialogResult UnattendedAnswer(unsigned buttons);
