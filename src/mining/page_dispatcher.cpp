/*
 * Carries a page to this object's thread as a queued call, which runs the handler when that
 * thread's event loop reaches it.
 */
#include "mining/page_dispatcher.h"

#include <memory>
#include <utility>

namespace vantorel {

PageDispatcher::PageDispatcher(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

GetPool::Delivery PageDispatcher::delivery() {
  return [this](Tmyhttpget request, std::string body) {
    // Copies of the queued call share this one page, so its body is moved and not copied.
    auto page =
        std::make_shared<std::pair<Tmyhttpget, std::string>>(std::move(request), std::move(body));
    QMetaObject::invokeMethod(
        this, [this, page] { handler_(std::move(page->first), std::move(page->second)); },
        Qt::QueuedConnection);
  };
}

}  // namespace vantorel
