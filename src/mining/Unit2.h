// The main window: seed box, options, Start/Stop, the delay slider, the keyword list and the
// status bar. Its handlers pass each event to the crawl and then show the crawl's state; the
// mining itself lives in the core.
#pragma once

#include <QWidget>

#include <string>

#include "mining/core/crawl.h"
#include "mining/keyword_table_model.h"
#include "mining/page_dispatcher.h"
#include "net/forum_client.h"
#include "net/get_pool.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QTableView;
class QTimer;

namespace vantorel {

struct Session;

class TForm2 : public QWidget, public CrawlHost {
  Q_OBJECT
 public:
  // Searches go to the host of the settings.
  explicit TForm2(QWidget* parent = nullptr);
  // Searches go to `baiduhost` ("host" or "host:port").
  explicit TForm2(std::string baiduhost, QWidget* parent = nullptr);
  ~TForm2() override;

  Crawl& crawl() { return crawl_; }
  // The export dialog that Save shows.
  void set_export_window(QWidget* form3) { form3_ = form3; }
  // The signed-in profile the title shows, and the login window that activation hides and
  // closing closes.
  void set_login(Session* session, QWidget* form1) {
    session_ = session;
    form1_ = form1;
  }
  const Session* session() const { return session_; }

  // CrawlHost: one search request, answered later through getstr on this thread.
  void gotourl(Tmyhttpget request) override;

  // CrawlHost: the forum share at completion; blocks until the post is made or has failed.
  void share(const KeywordTable& table, std::string_view seed) override;

  // The page handler: merges a page of one of our requests into the table and shows it.
  void getstr(Tmyhttpget request, std::string body);

 public slots:
  void btn1Click();
  void btn2Click();
  void Timer1Timer();
  void tmr1Timer();
  void TrackBar1Change();
  void FormActivate();
  void lv1ColumnClick(int column);
  void N1Click();
  void N6Click();
  void N2Click();
  void N3Click();
  void btn3Click();
  void edt1Click();

 protected:
  bool event(QEvent* e) override;
  // FormCloseQuery
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void build();
  void sync();
  void show_progress();
  // The selected row, or -1.
  std::int32_t selected_row() const;
  void open_lookup(std::string (*address)(std::string_view host, std::string_view keyword),
                   const std::string& host);

  std::string baiduhost_;
  Crawl crawl_;
  KeywordTableModel model_;
  PageDispatcher dispatcher_;
  // The client of the forum post, kept as long as the window so that cookies the site sets
  // are sent with later posts of the run.
  ForumClient IdHTTP1;
  // Declared last, so destroyed first: its thread ends before anything a page reaches is gone.
  GetPool pool_;

  QFrame* pnl1 = nullptr;
  QFrame* stat1 = nullptr;
  QLabel* lbl1 = nullptr;
  QLineEdit* edt1 = nullptr;
  QCheckBox* chk1 = nullptr;
  QCheckBox* chk2 = nullptr;
  QCheckBox* chk3 = nullptr;
  QCheckBox* chk4 = nullptr;
  QPushButton* btn1 = nullptr;
  QPushButton* btn2 = nullptr;
  QPushButton* btn3 = nullptr;
  QLabel* lbl2 = nullptr;
  QLabel* lbl3 = nullptr;
  QSlider* TrackBar1 = nullptr;
  QLabel* lbl4 = nullptr;
  QLabel* bsSkinLinkLabel1 = nullptr;
  QFrame* pnl2 = nullptr;
  QFrame* stat2 = nullptr;
  QTableView* lv1 = nullptr;
  QProgressBar* pb1 = nullptr;
  QFrame* stat3 = nullptr;
  QLabel* stat3_status = nullptr;  // panel 1
  QLabel* stat3_delay = nullptr;   // panel 2
  QMenu* PopupMenu1 = nullptr;
  QAction* N6 = nullptr;
  QAction* N2 = nullptr;
  QAction* N3 = nullptr;
  QAction* N1 = nullptr;
  QWidget* form3_ = nullptr;
  Session* session_ = nullptr;
  QWidget* form1_ = nullptr;
  QTimer* Timer1 = nullptr;
  QTimer* tmr1 = nullptr;
};

}  // namespace vantorel
