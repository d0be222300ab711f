// Work that would block the GUI thread (a request to the community site) runs on a thread of
// its own; its result comes back to the GUI thread as a queued call, and is dropped when the
// window that asked for it is gone by then. The work must own everything it touches.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <thread>
#include <utility>

namespace vantorel {

template <typename Work, typename Done>
void run_in_background(QObject* context, Work work, Done done) {
  std::thread([context = QPointer<QObject>(context), work = std::move(work),
               done = std::move(done)]() mutable {
    auto result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context = std::move(context), done = std::move(done),
         result = std::move(result)]() mutable {
          if (context) done(std::move(result));
        },
        Qt::QueuedConnection);
  }).detach();
}

}  // namespace vantorel
