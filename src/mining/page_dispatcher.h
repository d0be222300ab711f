// Hands pages from the network thread to the GUI thread: the delivery it gives out may be
// called on any thread and runs the handler later on the thread that owns this object.
#pragma once

#include <QObject>

#include <functional>
#include <string>

#include "mining/core/myhttpget.h"
#include "net/get_pool.h"

namespace vantorel {

class PageDispatcher : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(Tmyhttpget request, std::string body)>;

  explicit PageDispatcher(Handler handler, QObject* parent = nullptr);

  // The pool's delivery. The pool must be destroyed before this object.
  GetPool::Delivery delivery();

 private:
  Handler handler_;
};

}  // namespace vantorel
