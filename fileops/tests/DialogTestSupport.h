// Helpers of the dialog tests: answering a modal dialog from inside its own
// event loop, and keeping a picture of it for a look by eye.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>

namespace qv::test {

// Polls for the first visible top-level window of type T (that is `ready`,
// when given) and runs `act` on it once. Fails the test when none opened
// within `timeoutMs`.
template <class T>
void WhenOpens(std::function<void(T*)> act, std::function<bool(T*)> ready = {}, int timeoutMs = 5000) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act, ready, waited, timeoutMs] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<T*>(w); d && d->isVisible() && (!ready || ready(d))) {
        timer->stop();
        timer->deleteLater();
        act(d);
        return;
      }
    if ((*waited += 5) > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no " << T::staticMetaObject.className() << " opened";
    }
  });
  timer->start();
}

// With QUORVA_GRAB_DIR set, saves the widget's picture there as name.png.
inline void Grab(QWidget* w, const QString& name) {
  const char* dir = std::getenv("QUORVA_GRAB_DIR");
  if (!dir || !*dir) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace qv::test
