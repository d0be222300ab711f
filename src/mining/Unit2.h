// The main window: seed box, options, Start/Stop, the delay slider, the keyword list and the
// status bar. Its handlers pass each event to the crawl and then show the crawl's state; the
// mining itself lives in the core.
#pragma once

#include <QWidget>

#include <string>

#include "mining/crawl.h"
#include "mining/keyword_table_model.h"
#include "mining/page_dispatcher.h"
#include "net/get_pool.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTableView;
class QTimer;

namespace vantorel {

class TForm2 : public QWidget, public CrawlHost {
  Q_OBJECT
 public:
  // Searches go to the host of the settings.
  explicit TForm2(QWidget* parent = nullptr);
  // Searches go to `baiduhost` ("host" or "host:port").
  explicit TForm2(std::string baiduhost, QWidget* parent = nullptr);
  ~TForm2() override;

  Crawl& crawl() { return crawl_; }

  // CrawlHost: one search request, answered later through getstr on this thread.
  void gotourl(Tmyhttpget request) override;

  // The page handler: merges a page of one of our requests into the table and shows it.
  void getstr(Tmyhttpget request, std::string body);

 public slots:
  void btn1Click();
  void btn2Click();
  void Timer1Timer();
  void tmr1Timer();
  void TrackBar1Change();
  void FormActivate();

 protected:
  bool event(QEvent* e) override;

 private:
  void build();
  void sync();
  void show_progress();

  Crawl crawl_;
  KeywordTableModel model_;
  PageDispatcher dispatcher_;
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
  QTimer* Timer1 = nullptr;
  QTimer* tmr1 = nullptr;
};

}  // namespace vantorel
