/*
 * Checks that a page handed to a PageDispatcher's delivery reaches its handler on the GUI thread,
 * later than the call and not after the dispatcher is gone. The first test runs the whole path: a
 * local HTTP server answers, GetPool calls back on its own thread, the callback passes the page to
 * the delivery, and the GUI event loop runs the handler. The other two call the delivery on the
 * GUI thread and process events by hand.
 */
#include "mining/page_dispatcher.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include "support/http_server.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "net/get_pool.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;

constexpr int kWaitMs = 10000;

// Serves one GBK page at /page.
struct HttpServer : testing::LocalHttpServer {
  HttpServer()
      : LocalHttpServer([](httplib::Server& server) {
          server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            // Six raw bytes, three two-byte characters; the test later compares them unchanged, so
            // no conversion may happen on the way.
            res.set_content("\xB9\xD8\xBC\xFC\xB4\xCA", "text/html; charset=gb2312");
          });
        }) {}
};

struct Handled {
  Tmyhttpget request;
  std::string body;
  QThread* thread = nullptr;
};

TEST(PageDispatcher, RunsTheHandlerOnTheGuiThreadWithThePoolsPage) {
  HttpServer server;
  std::optional<Handled> handled;
  PageDispatcher dispatcher([&](Tmyhttpget request, std::string body) {
    handled = Handled{std::move(request), std::move(body), QThread::currentThread()};
  });
  // Atomic because the pool's thread writes it and the GUI thread reads it.
  std::atomic<bool> delivered_off_gui = false;
  {
    const GetPool::Delivery hop = dispatcher.delivery();
    GetPool pool([&](Tmyhttpget request, std::string body) {
      // The pool calls from its own thread; the dispatcher has to hop from there.
      delivered_off_gui = QThread::currentThread() != qApp->thread();
      hop(std::move(request), std::move(body));
    });
    pool.gotourl({server.url("/page"), "3", 9, 17});
    // qWaitFor keeps the event loop running, which the handler needs; a plain sleep would block
    // it. A timeout must end the test here, because the checks below dereference handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.has_value(); }, kWaitMs));
  }

  EXPECT_TRUE(delivered_off_gui);
  EXPECT_EQ(handled->thread, qApp->thread());
  EXPECT_EQ(handled->request.tagstr, "3");
  EXPECT_EQ(handled->request.generation, 9u);
  EXPECT_EQ(handled->request.serial, 17);
  EXPECT_EQ(handled->request.url, server.url("/page"));
  EXPECT_EQ(handled->body, "\xB9\xD8\xBC\xFC\xB4\xCA");
}

TEST(PageDispatcher, RunsTheHandlerLaterEvenWhenCalledOnTheGuiThread) {
  int calls = 0;
  PageDispatcher dispatcher([&](Tmyhttpget, std::string) { ++calls; });
  dispatcher.delivery()({"http://127.0.0.1/", "-1", 1, 0}, "page");
  EXPECT_EQ(calls, 0);  // never inside the caller's own call
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
}

TEST(PageDispatcher, DropsAPageThatArrivesAfterItIsGone) {
  int calls = 0;
  auto dispatcher = std::make_unique<PageDispatcher>([&](Tmyhttpget, std::string) { ++calls; });
  dispatcher->delivery()({"http://127.0.0.1/", "-1", 1, 0}, "page");
  // No events have been processed yet, so the page is still waiting when its dispatcher is
  // destroyed.
  dispatcher.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv) {
  // Test discovery runs this without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
