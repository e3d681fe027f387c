#include "editor/qt/paint_now.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Ends the loop at the window's first paint, once that paint is done and shown (the quit takes
// effect when the repaint it belongs to has ended), or when the window is hidden meanwhile.
class TFirstPaint : public QObject {
  public:
    explicit TFirstPaint(QEventLoop& loop) : loop_(loop) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint || event->type() == QEvent::Hide) {
            loop_.quit();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QEventLoop& loop_;
};

}  // namespace

void PaintNow(QWidget* widget, int exposeWaitMs) {
    QWidget* window = widget->window();
    if (!window->isVisible()) {
        return;
    }
    const QWindow* handle = window->windowHandle();
    if (handle != nullptr && handle->isExposed()) {
        window->repaint();
        return;
    }
    QEventLoop loop;
    TFirstPaint watch(loop);
    window->installEventFilter(&watch);
    QTimer::singleShot(exposeWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    window->removeEventFilter(&watch);
}
