#include "editor/qt/no_current_row.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QItemSelectionModel>

namespace {

class TNoCurrentRowFilter : public QObject {
  public:
    explicit TNoCurrentRowFilter(QAbstractItemView* view) : QObject(view), view_(view) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The view picks a row of its own on focus only while nobody has set its current index
        // since its last reset: setting "none" now keeps none.
        if (watched == view_ && event->type() == QEvent::FocusIn &&
            view_->selectionModel() != nullptr && !view_->currentIndex().isValid() &&
            !view_->selectionModel()->hasSelection()) {
            view_->setCurrentIndex(QModelIndex());
        }
        return false;
    }

  private:
    QAbstractItemView* view_;
};

}  // namespace

void KeepNoCurrentRowOnFocus(QAbstractItemView* view) {
    view->installEventFilter(new TNoCurrentRowFilter(view));
}
