#include "editor/qt/menu_mnemonics.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <vector>

namespace {

// The letters of one menu or bar: each item's plain caption and what shows it.
class TMenuLetters : public QObject {
  public:
    explicit TMenuLetters(QWidget* container)
        : QObject(container), showsKeys_(qobject_cast<QMenu*>(container) != nullptr) {
        for (QAction* action : container->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            if (QMenu* submenu = action->menu()) {
                // The submenu's own entry belongs to this menu alone: it carries the marker.
                items_.push_back({action, nullptr, action->text()});
                AddMnemonics(submenu);
                continue;
            }
            auto* shown = new QAction(container);
            container->insertAction(action, shown);
            container->removeAction(action);
            items_.push_back({shown, action, action->text()});
            connect(shown, &QAction::triggered, action, &QAction::trigger);
            connect(shown, &QAction::hovered, action, &QAction::hover);
            const size_t item = items_.size() - 1;
            connect(action, &QAction::changed, this, [this, item] { Follow(item); });
            Mirror(items_.back());
        }
        Letter();
    }

  private:
    struct TItem {
        QAction* shown;
        QAction* source;  // null for a submenu's entry
        QString caption;
    };

    void Mirror(const TItem& item) {
        const QAction* source = item.source;
        item.shown->setEnabled(source->isEnabled());
        item.shown->setVisible(source->isVisible());
        item.shown->setCheckable(source->isCheckable());
        item.shown->setChecked(source->isChecked());
        item.shown->setStatusTip(source->statusTip());
        item.shown->setToolTip(source->toolTip());
    }

    void Follow(size_t index) {
        TItem& item = items_[index];
        Mirror(item);
        if (item.caption != item.source->text() || keys_[index] != Key(item)) {
            item.caption = item.source->text();
            Letter();
        }
    }

    QString Key(const TItem& item) const {
        return showsKeys_ && item.source != nullptr
                   ? item.source->shortcut().toString(QKeySequence::NativeText)
                   : QString();
    }

    // Letters go in menu order, so a changed caption may move the letters after it.
    void Letter() {
        QString taken;
        keys_.assign(items_.size(), QString());
        for (size_t i = 0; i < items_.size(); ++i) {
            QString text = WithMnemonic(items_[i].caption, taken);
            keys_[i] = Key(items_[i]);
            if (!keys_[i].isEmpty()) {
                text += QLatin1Char('\t') + keys_[i];  // shown where the menu shows keys
            }
            items_[i].shown->setText(text);
        }
    }

    bool showsKeys_;  // a menu shows each item's key beside it; a bar shows none
    std::vector<TItem> items_;
    std::vector<QString> keys_;  // the key each item shows
};

}  // namespace

QString WithMnemonic(const QString& caption, QString& taken) {
    auto isFree = [&taken](QChar ch) {
        return ch.isLetterOrNumber() && !taken.contains(ch.toUpper());
    };
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i) {
        const bool wordStart = i == 0 || !caption[i - 1].isLetterOrNumber();
        if (wordStart && isFree(caption[i])) {
            chosen = i;
        }
    }
    for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i) {
        if (isFree(caption[i])) {
            chosen = i;
        }
    }
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (i == chosen) {
            text += QLatin1Char('&');
            taken += caption[i].toUpper();
        }
        text += caption[i];
        if (caption[i] == QLatin1Char('&')) {
            text += QLatin1Char('&');
        }
    }
    return text;
}

QString MenuCaption(const QString& text) {
    QString caption;
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    const QString shown = tab < 0 ? text : text.left(tab);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == QLatin1Char('&')) {
            if (i + 1 < shown.size() && shown[i + 1] == QLatin1Char('&')) {
                caption += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        caption += shown[i];
    }
    return caption;
}

void AddMnemonics(QMenu* menu) {
    new TMenuLetters(menu);
}

void AddMnemonics(QMenuBar* bar) {
    new TMenuLetters(bar);
    auto* key = new QShortcut(QKeySequence(Qt::Key_F10), bar->window());
    QObject::connect(key, &QShortcut::activated, bar, [bar] {
        for (QAction* entry : bar->actions()) {
            if (entry->menu() != nullptr && entry->isEnabled() && entry->isVisible()) {
                bar->setActiveAction(entry);
                return;
            }
        }
    });
}
