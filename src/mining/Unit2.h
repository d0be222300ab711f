// The main window: seed box, options, Start/Stop, the delay slider, the keyword list and the
// status bar. Its handlers pass each event to the crawl and then show the crawl's state; the
// mining itself lives in the core.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <string>

#include "mining/core/table_columns.h"
#include "mining/keyword_table_model.h"
#include "mining/run/crawl_run.h"
#include "mining/run/crawl_session.h"
#include "mining/settings_dialog.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;

namespace vantorel {

class ForumClient;
class KeywordListView;
class SteadyProgressBar;
struct Session;

class TForm2 : public QWidget {
  Q_OBJECT
 public:
  // Searches go to the host of the settings.
  explicit TForm2(QWidget* parent = nullptr);
  // Searches go to `baiduhost` ("host" or "host:port"), shares to the settings' community host.
  explicit TForm2(std::string baiduhost, QWidget* parent = nullptr);
  // Searches go to `baiduhost`, shares to `communityhost`.
  TForm2(std::string baiduhost, std::string communityhost, QWidget* parent = nullptr);
  // Searches go to the settings' host through the program's fetch service, which outlives
  // the window.
  explicit TForm2(FetchService& service, QWidget* parent = nullptr);
  ~TForm2() override;

  Crawl& crawl() { return run_.crawl(); }
  // "浏览器模式" (a choice of the settings dialog, off by default): the crawls that Start makes
  // load their results pages in a visible browser window, where the user passes a
  // verification page.
  void set_browser_mode(bool on) { choices_.browser = on; }
  bool browser_mode() const { return choices_.browser; }
  // The export dialog that Save shows: it becomes a dialog of this window.
  void set_export_window(QWidget* form3);
  // The signed-in profile the title shows, and the login window that activation hides and
  // closing closes.
  void set_login(Session* session, QWidget* form1) {
    session_ = session;
    form1_ = form1;
  }
  const Session* session() const { return session_; }
  // The list's columns the user has shown, in their order on the screen.
  std::vector<TableColumn> shown_columns() const;
  // What "设置…" set for the next Start.
  const StartChoices& start_choices() const { return choices_; }

  // The page handler: hands a page of one of our requests to the crawl and shows the result.
  void getstr(Tmyhttpget request, std::string body);

 public slots:
  // Start: empties the table and requests the seed.
  void btn1Click();
  // Stop: ends the walk and the expansion.
  void btn2Click();
  // Walk tick: requests the next row; runs a held-back expansion tick after it.
  void Timer1Timer();
  // Expansion tick: requests the seed with the next suffix, after the walk tick when both are due.
  void tmr1Timer();
  // Delay slider moved: new timer periods and panel 2.
  void TrackBar1Change();
  // Window activated: hides the login window and shows the profile in the title.
  void FormActivate();
  // Header click: sorts by serial or count once the crawl is complete.
  void lv1ColumnClick(int column);
  // "删除关键词": removes the selected row once the crawl is complete.
  void N1Click();
  // "到百度搜索": opens the selected keyword's search page.
  void N6Click();
  // "到谷歌搜索": opens the selected keyword in the second search service.
  void N2Click();
  // "到百度指数": opens the selected keyword's index page.
  void N3Click();
  // "导入浏览器 Cookie…": asks for a file exported from a browser and imports the search
  // service's cookies it holds into the fetch service; says how many, or what is wrong.
  void N7Click();
  // "设置…": the walk's limits and choices for the next Start, in a dialog of their own.
  void N8Click();
  // Save: shows the export dialog once the crawl is complete.
  void btn3Click();
  // Click in the seed box: selects the whole seed.
  void edt1Click();
  // Once, when the window is first shown: offers the table of a journal left unsaved.
  void offer_restore();
  // The table was saved (the export dialog's `exported`): its journal is removed, once its
  // crawl has ended.
  void journal_saved();
  // FormCloseQuery: whether the program may end now; with a table not saved since it last
  // changed, the user is asked first (No, the default, keeps the program open).
  bool FormCloseQuery();
  // The service answered three pauses in a row with its verification page: the user chooses
  // to wait on, to bring the browser's cookies, or to stop.
  void ask_about_refusal();

 signals:
  // "导入浏览器 Cookie…" was chosen when the service kept refusing.
  void cookies_wanted();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  TForm2(FetchService* service, std::string baiduhost, std::string communityhost, QWidget* parent);
  void build();
  void sync();
  void report_journal_error(const std::string& what);
  // After a page: its new rows go to the list.
  void show_page(const PageOutcome& outcome);
  // The crawl's status in panel 1, with the share's note while a post is in flight.
  void show_status();
  // Shows the rows pages have added since the last time, and the progress.
  void publish_rows();
  // Shows them at the walk's next tick when that comes within kPublishMs and about kPublishMs
  // after the last showing, so that the tick's repaint shows them with its status; otherwise
  // now when the last showing is kPublishMs old, else when it will be.
  void publish_soon();
  // At the walk's tick: shows the rows that waited for it.
  void publish_at_tick();
  // The bar does not show the crawl's progress yet.
  bool progress_pending() const;
  void show_progress();
  // The forum share at completion: the post is made off the GUI thread, and until it is done
  // the status says so and Start stays disabled, as the crawl's end waits for the share.
  void share(const KeywordTable& table, std::string_view seed);
  // The selected row, or -1.
  std::int32_t selected_row() const;
  void open_lookup(std::string (*address)(std::string_view host, std::string_view keyword),
                   const std::string& host);

  std::string baiduhost_;
  std::string communityhost_;
  // The client of the forum post, kept as long as the window so that cookies the site sets
  // are sent with later posts of the run; shared with the post in flight.
  std::shared_ptr<ForumClient> IdHTTP1;
  // A forum post is in flight.
  bool sharing_ = false;
  CrawlRun run_;
  KeywordTableModel model_;
  // Start, the ticks and the journal of the table, so a crash loses nothing (see
  // window_journal_path).
  CrawlSession crawl_session_;
  // The crawl's events as the window shows them: counts to the model, the status to panel 1,
  // new rows to the list at the next showing.
  class CrawlView;
  std::unique_ptr<CrawlView> view_;
  bool rows_came_ = false;
  bool restore_offered_ = false;
  // The table holds rows that no export has written since they came.
  bool unsaved_ = false;
  QTimer* journal_timer_ = nullptr;
  QTimer* publish_timer_ = nullptr;
  bool publish_at_tick_ = false;  // rows wait for the walk's next tick
  // Since rows and progress were last shown; not valid before the first time.
  QElapsedTimer shown_at_;

  QFrame* pnl1 = nullptr;
  QFrame* stat1 = nullptr;
  QLabel* lbl1 = nullptr;
  QLineEdit* edt1 = nullptr;
  QCheckBox* chk1 = nullptr;
  QCheckBox* chk2 = nullptr;
  QCheckBox* chk3 = nullptr;
  QCheckBox* chk4 = nullptr;
  QCheckBox* chk5 = nullptr;  // "下拉词": the search box's suggestions too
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
  KeywordListView* lv1 = nullptr;
  SteadyProgressBar* pb1 = nullptr;
  QFrame* stat3 = nullptr;
  QLabel* stat3_status = nullptr;  // panel 1
  QLabel* stat3_delay = nullptr;   // panel 2
  QMenu* PopupMenu1 = nullptr;
  QAction* N6 = nullptr;
  QAction* N7 = nullptr;
  QAction* N8 = nullptr;
  StartChoices choices_;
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
