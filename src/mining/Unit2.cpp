#include "mining/Unit2.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <utility>
#include <vector>

#include "account/core/community_site.h"
#include "account/core/session.h"
#include "app/background.h"
#include "app/choice_box.h"
#include "app/core/host_settings.h"
#include "app/desktop_seam.h"
#include "app/file_error_message.h"
#include "app/link_label.h"
#include "app/qt_text.h"
#include "app/share_time.h"
#include "app/window_layout.h"
#include "mining/core/search_service.h"
#include "mining/keyword_list_view.h"
#include "mining/run/forum_post.h"
#include "mining/status_label.h"
#include "mining/steady_progress_bar.h"

namespace vantorel {
namespace {

constexpr int kClientWidth = 831;
constexpr int kClientHeight = 531;
constexpr int kRowHeight = 18;
constexpr int kSerialWidth = 150;
constexpr int kKeywordWidth = 430;
constexpr int kCountWidth = 200;
constexpr int kSourceWidth = 80;
constexpr int kParentWidth = 200;
constexpr int kDepthWidth = 50;
// How often rows added by pages are shown while a crawl runs.
constexpr int kPublishMs = 100;
// Showings at the walk's ticks may come this much sooner than kPublishMs after the last, as the
// ticks are not exactly on time.
constexpr int kTickSlackMs = 10;

QFrame* make_panel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* frame = place(new QFrame(parent), name, left, top, width, height);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame->setLineWidth(1);
  return frame;
}

struct StatusPanel {
  int width;
  QString text;
};

// A status bar of sunken panels named "panel0", "panel1", ... from the left. As with the
// desktop's own status bars, the last panel reaches to the right end of the bar whatever its
// width, so a single panel spans the whole bar.
QFrame* make_status_bar(QWidget* parent, const char* name, int left, int top, int width, int height,
                        std::initializer_list<StatusPanel> panels, Qt::Alignment alignment) {
  auto* bar = place(new QFrame(parent), name, left, top, width, height);
  int x = 0;
  int i = 0;
  std::vector<QWidget*> labels;
  for (const StatusPanel& p : panels) {
    const bool last = i + 1 == static_cast<int>(panels.size());
    const int w = last ? width - x : p.width;
    auto* label = new StatusLabel(p.text, bar);
    label->setObjectName(QStringLiteral("panel%1").arg(i));
    label->setGeometry(x, 2, w - (last ? 0 : 2), height - 2);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setIndent(2);
    label->setTextFormat(Qt::PlainText);
    // Filled with the bar's own background, so that a new text repaints the panel alone, not
    // the window, panel and bar behind it.
    label->setAutoFillBackground(true);
    labels.push_back(label);
    x += p.width;
    ++i;
  }
  fit_row(labels);
  // Of fixed size, so that a new text asks no layout of the bar.
  for (QWidget* label : labels) label->setFixedSize(label->size());
  return bar;
}

// Starts or stops a timer as the crawl says. A changed period restarts a running timer; an
// unchanged one leaves its countdown alone.
void mirror_timer(QTimer& timer, bool on, int period) {
  if (timer.interval() != period) timer.setInterval(period);
  if (on && !timer.isActive()) timer.start();
  if (!on && timer.isActive()) timer.stop();
}

// The window's crawl driver: through the program's fetch service when there is one. Pages are
// handed to the window's thread as queued calls.
CrawlRun make_run(FetchService* service, const std::string& baiduhost, QObject* window,
                  CrawlRun::ReadInputs inputs) {
  CrawlRun::Post post = [window](std::function<void()> task) {
    QMetaObject::invokeMethod(window, std::move(task), Qt::QueuedConnection);
  };
  return service ? CrawlRun(*service, baiduhost, std::move(post), std::move(inputs))
                 : CrawlRun(baiduhost, std::move(post), std::move(inputs));
}

}  // namespace

class TForm2::CrawlView final : public CrawlObserver {
 public:
  explicit CrawlView(TForm2& form) : form_(form) { form_.crawl().subscribe(*this); }
  ~CrawlView() override { form_.crawl().unsubscribe(*this); }
  CrawlView(const CrawlView&) = delete;
  CrawlView& operator=(const CrawlView&) = delete;

  void row_added(std::int32_t) override {
    form_.rows_came_ = true;
    form_.unsaved_ = true;
  }
  void count_set(std::int32_t row) override {
    form_.model_.count_changed(row);
    form_.unsaved_ = true;
  }
  void status_changed(const CrawlStatus&) override { form_.show_status(); }
  // Asked outside the crawl's call, so that the box's own event loop never runs inside it.
  void service_refuses(ServiceRefusal why) override {
    if (why == ServiceRefusal::verification) {
      QTimer::singleShot(0, &form_, &TForm2::ask_about_refusal);
    }
  }

 private:
  TForm2& form_;
};

TForm2::TForm2(QWidget* parent) : TForm2(host_settings().baiduhost, parent) {}

TForm2::TForm2(std::string baiduhost, QWidget* parent)
    : TForm2(std::move(baiduhost), host_settings().communityhost, parent) {}

TForm2::TForm2(std::string baiduhost, std::string communityhost, QWidget* parent)
    : TForm2(nullptr, std::move(baiduhost), std::move(communityhost), parent) {}

TForm2::TForm2(FetchService& service, QWidget* parent)
    : TForm2(&service, host_settings().baiduhost, host_settings().communityhost, parent) {}

TForm2::TForm2(FetchService* service, std::string baiduhost, std::string communityhost,
               QWidget* parent)
    : QWidget(parent),
      baiduhost_(std::move(baiduhost)),
      communityhost_(std::move(communityhost)),
      IdHTTP1(std::make_shared<ForumClient>()),
      run_(make_run(service, baiduhost_, this,
                    [this] {
                      return CrawlRun::Inputs{chk1->isChecked(), to_gbk(edt1->text())};
                    })),
      model_(run_.crawl().table()),
      crawl_session_(run_, CrawlJournal::for_window(run_.crawl()), [this] {
        return CrawlSession::Inputs{to_gbk(edt1->text()), chk4->isChecked()};
      }) {
  run_.crawl().set_suggest_host(host_settings().suggesthost);
  run_.on_page = [this](const PageOutcome& outcome) { show_page(outcome); };
  view_ = std::make_unique<CrawlView>(*this);
  crawl_session_.on_journal_error = [this](const std::string& reason) {
    report_journal_error(reason);
  };
  run_.on_share = [this](const KeywordTable& table, std::string_view seed) { share(table, seed); };
  run_.on_browser_failed = [this](const std::string& why) {
    report_error(QStringLiteral("浏览器启动失败：%1").arg(from_error_text(why)));
    sync();
  };
  build();
  sync();
  show_status();
}

TForm2::~TForm2() = default;

void TForm2::build() {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Vantorel 1.0"));
  setWindowFlags(kFixedWindowFlags);
  setFont(window_font());
  setFixedSize(kClientWidth, kClientHeight);
  center_on_screen(*this);

  pnl1 = make_panel(this, "pnl1", 0, 0, 831, 89);
  stat1 = make_status_bar(pnl1, "stat1", 1, 1, 829, 19, {{50, QStringLiteral("设置")}},
                          Qt::AlignHCenter);
  lbl1 = place(new QLabel(QStringLiteral("关键词："), pnl1), "lbl1", 8, 31, 48, 12);
  // The seed box gives up 56 pixels of its width to the suggestions' box, so that all the
  // crawl's boxes stand side by side in one row.
  edt1 = place(new QLineEdit(QStringLiteral("工具"), pnl1), "edt1", 56, 28, 97, 20);
  auto check = [this](const char* name, const QString& text, int left, int width) {
    auto* box = place(new QCheckBox(text, pnl1), name, left, 32, width, 17);
    box->setChecked(true);
    return box;
  };
  chk1 = check("chk1", QStringLiteral("结果必须包含关键词"), 160, 129);
  chk2 = check("chk2", QStringLiteral("启用联想词"), 288, 81);
  // Beside the expansion, the other widening of the crawl: the search box's suggestions of
  // every keyword asked for. Off unless ticked; read at Start.
  chk5 = check("chk5", QStringLiteral("下拉词"), 372, 57);
  chk5->setChecked(false);
  chk3 = check("chk3", QStringLiteral("自动滚动"), 432, 73);
  chk4 = check("chk4", QStringLiteral("分享到论坛"), 504, 97);
  btn1 = place(new QPushButton(QStringLiteral("开始"), pnl1), "btn1", 601, 28, 75, 25);
  btn2 = place(new QPushButton(QStringLiteral("停止"), pnl1), "btn2", 678, 28, 75, 25);
  btn3 = place(new QPushButton(QStringLiteral("保存"), pnl1), "btn3", 752, 28, 75, 25);
  lbl2 = place(new QLabel(QStringLiteral("延时设置"), pnl1), "lbl2", 8, 63, 48, 12);
  lbl3 = place(new QLabel(QStringLiteral("快"), pnl1), "lbl3", 64, 64, 12, 12);
  TrackBar1 = place(new QSlider(Qt::Horizontal, pnl1), "TrackBar1", 80, 61, 633, 20);
  TrackBar1->setRange(CrawlSettings::kMinDelay, CrawlSettings::kMaxDelay);
  TrackBar1->setValue(CrawlSettings::kDefaultDelay);
  lbl4 = place(new QLabel(QStringLiteral("慢"), pnl1), "lbl4", 717, 64, 12, 12);
  bsSkinLinkLabel1 =
      place(new LinkLabel(QStringLiteral("访问官方主页"), pnl1,
                          [this] { open_address(community::home_address(communityhost_), this); }),
            "bsSkinLinkLabel1", 744, 64, 72, 14);
  // The captions fit with whatever fonts the desktop has.
  fit_row({lbl1, edt1, chk1, chk2, chk5, chk3, chk4, btn1, btn2, btn3});
  fit_row({lbl2, lbl3, TrackBar1, lbl4, bsSkinLinkLabel1});

  pnl2 = make_panel(this, "pnl2", 0, 89, 831, 442);
  stat2 = make_status_bar(pnl2, "stat2", 1, 1, 829, 19, {{50, QStringLiteral("长尾关键词列表")}},
                          Qt::AlignHCenter);
  lv1 = place(new KeywordListView(pnl2), "lv1", 1, 20, 829, 385);
  lv1->setModel(&model_);
  // Fixed, equal row heights: the view never measures rows, which keeps a million of them cheap.
  lv1->setRowHeight(kRowHeight);
  lv1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lv1->horizontalHeader()->setHighlightSections(false);
  lv1->horizontalHeader()->resizeSection(KeywordTableModel::kSerial, kSerialWidth);
  lv1->horizontalHeader()->resizeSection(KeywordTableModel::kKeyword, kKeywordWidth);
  lv1->horizontalHeader()->resizeSection(KeywordTableModel::kCount, kCountWidth);
  // A row's path, after the design's columns: hidden until the header's menu shows them.
  lv1->set_optional_columns({{KeywordTableModel::kSource, kSourceWidth},
                             {KeywordTableModel::kParent, kParentWidth},
                             {KeywordTableModel::kDepth, kDepthWidth}});
  lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
  lv1->setSelectionMode(QAbstractItemView::SingleSelection);
  lv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lv1->setShowGrid(true);
  pb1 = place(new SteadyProgressBar(pnl2), "pb1", 1, 405, 829, 17);
  pb1->setTextVisible(false);
  pb1->setRange(0, 1);
  pb1->setValue(0);
  stat3 = make_status_bar(pnl2, "stat3", 1, 422, 829, 19,
                          {{65, QStringLiteral("当前状态：")}, {600, QString()}, {50, QString()}},
                          Qt::AlignLeft);
  stat3_status = stat3->findChild<QLabel*>(QStringLiteral("panel1"));
  stat3_delay = stat3->findChild<QLabel*>(QStringLiteral("panel2"));

  // The suffix table and the seen-keyword set are held by the crawl, so the two hidden
  // controls that stored them (memo mmo1, combo box cbb1) have no widget here.

  setTabOrder(edt1, TrackBar1);
  setTabOrder(TrackBar1, chk1);
  setTabOrder(chk1, chk2);
  setTabOrder(chk2, chk5);
  setTabOrder(chk5, btn1);
  setTabOrder(btn1, btn2);
  setTabOrder(btn2, btn3);
  setTabOrder(btn3, chk3);
  setTabOrder(chk3, chk4);
  setTabOrder(chk4, lv1);

  PopupMenu1 = new QMenu(lv1);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  auto item = [this](const char* name, const QString& caption, void (TForm2::*handler)()) {
    QAction* action = PopupMenu1->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  N6 = item("N6", QStringLiteral("到百度搜索"), &TForm2::N6Click);
  N2 = item("N2", QStringLiteral("到谷歌搜索"), &TForm2::N2Click);
  N3 = item("N3", QStringLiteral("到百度指数"), &TForm2::N3Click);
  N1 = item("N1", QStringLiteral("删除关键词"), &TForm2::N1Click);
  PopupMenu1->addSeparator();
  N7 = item("N7", QStringLiteral("导入浏览器 Cookie…"), &TForm2::N7Click);
  N8 = item("N8", QStringLiteral("设置…"), &TForm2::N8Click);
  // A walk by suggestions alone needs them: without "下拉词" it is off.
  connect(chk5, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) choices_.suggest_only = false;
  });
  // The Delete key on the list runs the same command, with the same refusal.
  N1->setShortcut(QKeySequence::Delete);
  N1->setShortcutContext(Qt::WidgetShortcut);
  lv1->addAction(N1);
  lv1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lv1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // A right click also selects the row under the pointer, as a list does.
    if (const QModelIndex at = lv1->indexAt(pos); at.isValid()) lv1->selectRow(at.row());
    PopupMenu1->popup(lv1->viewport()->mapToGlobal(pos));
  });
  lv1->horizontalHeader()->setSectionsClickable(true);
  connect(lv1->horizontalHeader(), &QHeaderView::sectionClicked, this, &TForm2::lv1ColumnClick);
  connect(btn3, &QPushButton::clicked, this, &TForm2::btn3Click);
  edt1->installEventFilter(this);
  // Enter in the seed box starts, as the button would; a double-click on a row looks it up.
  connect(edt1, &QLineEdit::returnPressed, this, [this] {
    if (btn1->isEnabled()) btn1->click();
  });
  connect(lv1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
    lv1->selectRow(at.row());
    N6Click();
  });

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  tmr1 = new QTimer(this);
  tmr1->setObjectName(QStringLiteral("tmr1"));

  connect(btn1, &QPushButton::clicked, this, &TForm2::btn1Click);
  connect(btn2, &QPushButton::clicked, this, &TForm2::btn2Click);
  connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
  connect(tmr1, &QTimer::timeout, this, &TForm2::tmr1Timer);
  publish_timer_ = new QTimer(this);
  publish_timer_->setObjectName(QStringLiteral("publish_timer"));
  publish_timer_->setSingleShot(true);
  connect(publish_timer_, &QTimer::timeout, this, &TForm2::publish_rows);
  // The journal is made durable once a second, whatever the timers do.
  journal_timer_ = new QTimer(this);
  journal_timer_->setObjectName(QStringLiteral("journal_timer"));
  journal_timer_->setInterval(1000);
  connect(journal_timer_, &QTimer::timeout, this, [this] { crawl_session_.sync(); });
  journal_timer_->start();
  // Connected after the initial position is set: building the window is no delay change.
  connect(TrackBar1, &QSlider::valueChanged, this, &TForm2::TrackBar1Change);
}

void TForm2::share(const KeywordTable& table, std::string_view seed) {
  // The texts are made here, from the table as it is now; the post owns copies of them.
  std::optional<SharePost> post =
      share_post(table, seed, share_time_text(QDateTime::currentDateTime()));
  if (!post) return;
  sharing_ = true;
  show_status();
  run_in_background(
      this,
      [client = IdHTTP1, host = communityhost_,
       user = session_ ? session_->entry(1) : std::string(), post = std::move(*post)] {
        sendpost(*client, host, user, post.subject, post.message);
        return true;
      },
      [this](bool) {
        sharing_ = false;
        show_status();
        sync();
      });
}

void TForm2::report_journal_error(const std::string& what) {
  report_error(QStringLiteral("关键词表的备份写不进去，程序崩溃时表会丢失：") +
               from_error_text(what));
}

void TForm2::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!restore_offered_) {
    restore_offered_ = true;
    QTimer::singleShot(0, this, &TForm2::offer_restore);
  }
}

void TForm2::offer_restore() {
  const std::int32_t rows = crawl_session_.journal().rows_left();
  if (rows == 0 || crawl_session_.journal().open()) return;
  if (!ask_question(this,
                    QStringLiteral("上次的关键词表没有保存（%1 行），是否恢复？").arg(rows))) {
    // Declined, the table is still kept aside: the answer may have been a slip.
    try {
      crawl_session_.journal().set_aside(std::time(nullptr));
    } catch (const JournalError& e) {
      report_journal_error(e.what());
    }
    return;
  }
  JournalReplay replay;
  try {
    // A stopped crawl stays stopped: nothing is asked until Start.
    model_.reset([&] { replay = crawl_session_.resume(false); });
  } catch (const JournalError& e) {
    report_journal_error(e.what());
    return;
  }
  unsaved_ = true;
  if (!replay.complete) {
    // An unfinished crawl goes on where it was, with the settings it was started with; a
    // stopped one shows them.
    const CrawlSettings& settings = replay.settings;
    edt1->setText(from_gbk(settings.seed));
    chk1->setChecked(settings.filter);
    chk2->setChecked(settings.expansion);
    chk5->setChecked(settings.suggest || settings.suggest_only);
    choices_ = StartChoices{settings.limits, settings.suggest_only, choices_.browser};
    {
      const QSignalBlocker quiet(TrackBar1);
      TrackBar1->setValue(settings.delay);
    }
    crawl().change_delay(settings.delay);
    stat3_delay->setText(from_gbk(delay_text(settings.delay)));
  }
  sync();
}

void TForm2::journal_saved() {
  // The file holds every row the table has: the list shows them too.
  publish_rows();
  unsaved_ = false;
  crawl_session_.saved();
}

void TForm2::ask_about_refusal() {
  if (crawl().end() != CrawlEnd::running || crawl().results_pages_left()) return;
  QStringList choices{QStringLiteral("继续等待"), QStringLiteral("导入浏览器 Cookie…"),
                      QStringLiteral("停止")};
  // With the suggestions asked, the crawl can go on by them alone.
  const bool suggest = crawl().settings().suggest;
  if (suggest) choices.insert(2, QStringLiteral("只用下拉词继续"));
  const int choice = choose_action(
      this,
      QStringLiteral("搜索服务连续三次要求安全验证，其间没有给出结果页。"
                     "可以继续等待，导入浏览器中登录过百度的 Cookie 后继续，%1或者停止查询。")
          .arg(suggest ? QStringLiteral("只用下拉词继续，") : QString()),
      choices);
  if (choice < 0) return;
  const QString taken = choices[choice];
  if (taken == QStringLiteral("导入浏览器 Cookie…")) {
    emit cookies_wanted();
    N7Click();
  }
  if (taken == QStringLiteral("只用下拉词继续")) {
    crawl().leave_results_pages();
    sync();
  }
  if (taken == QStringLiteral("停止")) btn2Click();
}

void TForm2::btn1Click() {
  // Start empties the table: one not yet saved is emptied only when the user says so.
  const std::int32_t rows = crawl().table().row_count();
  if (unsaved_ && rows > 0 &&
      !ask_question(
          this,
          QStringLiteral("当前关键词表尚未保存（%1 行），开始新的查询将清空它。是否继续？")
              .arg(rows),
          DefaultAnswer::no)) {
    return;
  }
  // The browser mode needs Chromium and chromedriver: without them no crawl starts.
  if (choices_.browser) {
    if (const std::optional<std::string> missing = browser_unavailable(true)) {
      report_error(QStringLiteral("浏览器模式无法使用：%1").arg(from_error_text(*missing)));
      return;
    }
    run_.browser = BrowserSetup{.visible = true, .baiduhost = baiduhost_};
  } else {
    run_.browser.reset();
  }
  unsaved_ = false;
  std::string seed;
  model_.reset([&] {
    seed = crawl_session_.start(CrawlSettings{
        to_gbk(edt1->text()), TrackBar1->value(), chk2->isChecked(), chk1->isChecked(),
        chk5->isChecked(), chk5->isChecked() && choices_.suggest_only, choices_.limits});
  });
  edt1->setText(from_gbk(seed));
  sync();
}

void TForm2::btn2Click() {
  crawl_session_.stop();
  sync();
}

void TForm2::Timer1Timer() {
  crawl_session_.walk_tick();
  publish_at_tick();
  sync();
}

void TForm2::tmr1Timer() {
  // The two timers fall due together: the expansion then runs after the walk, and its status
  // stays up until the next walk tick.
  crawl_session_.expansion_tick(Timer1->isActive() &&
                                Timer1->remainingTime() <= Timer1->interval() / 4);
  sync();
}

void TForm2::TrackBar1Change() {
  crawl().change_delay(TrackBar1->value());
  stat3_delay->setText(from_gbk(delay_text(TrackBar1->value())));
  sync();
}

void TForm2::FormActivate() {
  if (form1_) form1_->hide();
  lv1->setShowGrid(true);
  lv1->horizontalHeader()->show();
  if (session_) setWindowTitle(from_gbk(signed_in_caption(*session_)));
}

bool TForm2::FormCloseQuery() {
  const std::int32_t rows = crawl().table().row_count();
  if (!unsaved_ || rows == 0) return true;
  // The journal stays either way: a table kept in it is offered back at the next start.
  const QString kept = crawl_session_.journal().open()
                           ? QStringLiteral("它留在备份里，下次启动时可以恢复。")
                           : QStringLiteral("它没有备份，退出后就没有了。");
  return ask_question(
      this,
      QStringLiteral("当前关键词表尚未保存（%1 行）。%2是否仍要退出程序？").arg(rows).arg(kept),
      DefaultAnswer::no);
}

void TForm2::closeEvent(QCloseEvent* e) {
  // The login window is the main form: closing it ends the program, once the question about
  // an unsaved table (asked there) is answered Yes.
  const bool ends = form1_ ? form1_->close() : FormCloseQuery();
  if (!ends) {
    e->ignore();
    return;
  }
  QWidget::closeEvent(e);
}

void TForm2::hideEvent(QHideEvent* e) {
  // The export dialog belongs to this window: hidden with it (not when the desktop minimises
  // it, which the dialog follows by itself).
  if (!e->spontaneous() && form3_) form3_->hide();
  QWidget::hideEvent(e);
}

void TForm2::set_export_window(QWidget* form3) {
  form3_ = form3;
  // A dialog of this window: in front of it, modal to it, hidden with it.
  if (form3_ && form3_->parentWidget() != this) form3_->setParent(this, form3_->windowFlags());
}

bool TForm2::event(QEvent* e) {
  // A window manager can hand the activation back to this window after it was hidden (when
  // the tray menu closes over it, for one): that is no activation the user sees, and taken as
  // one it would hide the login window that was just shown.
  if (e->type() == QEvent::WindowActivate && isVisible()) FormActivate();
  return QWidget::event(e);
}

bool TForm2::eventFilter(QObject* watched, QEvent* e) {
  // After the click has placed the caret, the whole seed is selected.
  if (watched == edt1 && e->type() == QEvent::MouseButtonRelease) {
    QTimer::singleShot(0, this, &TForm2::edt1Click);
  }
  return QWidget::eventFilter(watched, e);
}

void TForm2::edt1Click() { edt1->selectAll(); }

std::int32_t TForm2::selected_row() const {
  const QModelIndexList rows = lv1->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TForm2::lv1ColumnClick(int column) {
  if (crawl().table().querydone != 1) {
    show_message(this, QStringLiteral("排序操作需等待查询完毕才能执行！"));
    return;
  }
  if (column == KeywordTableModel::kKeyword) return;
  // The model reset clears the selection: the selected row is selected again where the sort
  // put it, so that the popup commands still act on it.
  const std::int32_t selected = selected_row();
  const std::int32_t serial = selected < 0 ? -1 : crawl().table().row(selected).serial;
  // A count without digits gives the sort up before anything moves; no message. The view
  // hears of the new order once, by the model's reset.
  model_.reset([&] { crawl().sort_rows(column); });
  if (serial < 0) return;
  if (const std::int32_t at = crawl().table().index_of_serial(serial); at >= 0) lv1->selectRow(at);
}

void TForm2::N1Click() {
  if (crawl().table().querydone != 1) {
    show_message(this, QStringLiteral("删除关键词操作需等待查询完毕才能执行！"));
    return;
  }
  const std::int32_t row = selected_row();
  if (row < 0) return;
  model_.remove_row(row, [&] { crawl().delete_row(row); });
  unsaved_ = true;
}

void TForm2::open_lookup(std::string (*address)(std::string_view, std::string_view),
                         const std::string& host) {
  const std::int32_t row = selected_row();
  if (row < 0) return;
  // The user acts on the table: rows a running crawl has brought since the last showing come too.
  publish_rows();
  open_address(address(host, crawl().table().keyword(row)), this);
}

void TForm2::N6Click() { open_lookup(search_lookup_address, baiduhost_); }

void TForm2::N7Click() {
  const std::optional<QString> file =
      choose_open_file(this, QStringLiteral("选择从浏览器导出的 Cookie 文件"));
  if (!file) return;
  CookieImport found;
  try {
    found = run_.fetch().import_cookies(file->toStdString(), baiduhost_);
  } catch (const FileError& e) {
    show_message(
        this, QStringLiteral("无法读取 Cookie 文件 %1：%2").arg(*file, system_reason(e.error())));
    return;
  }
  const QString domain = QString::fromStdString(service_cookie_domain(baiduhost_));
  switch (found.fault) {
    case CookieImportFault::not_cookies:
      show_message(this, QStringLiteral("这个文件既不是 cookies.txt，也不是一行 Cookie。"));
      return;
    case CookieImportFault::no_cookie:
      show_message(this, QStringLiteral("这个文件里没有 %1 的 Cookie。").arg(domain));
      return;
    case CookieImportFault::none:
      break;
  }
  show_message(this, QStringLiteral("已导入 %1 的 Cookie %2 个。")
                         .arg(domain)
                         .arg(static_cast<qulonglong>(found.lines.size())));
}
void TForm2::N8Click() {
  auto* dialog = new SettingsDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->set_choices(choices_);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    choices_ = dialog->choices();
    // A walk by suggestions alone asks them: the box that asks them is ticked with it.
    if (choices_.suggest_only) chk5->setChecked(true);
  });
  dialog->open();
}

std::vector<TableColumn> TForm2::shown_columns() const {
  std::vector<TableColumn> columns;
  for (const int c : lv1->shown_columns())
    columns.push_back(kTableColumns[static_cast<std::size_t>(c)]);
  return columns;
}

void TForm2::N2Click() { open_lookup(google_lookup_address, host_settings().googlehost); }
void TForm2::N3Click() { open_lookup(baiduindex_lookup_address, host_settings().baiduindexhost); }

void TForm2::btn3Click() {
  // A stopped crawl's table can be saved too: it is the user's work.
  if (crawl().table().querydone != 1 && crawl().end() != CrawlEnd::stopped) {
    show_message(this, QStringLiteral("保存操作需等待查询完毕才能执行！"));
    return;
  }
  if (!form3_) return;
  form3_->show();
  form3_->raise();
  form3_->activateWindow();
}

void TForm2::getstr(Tmyhttpget request, std::string body) {
  run_.handle(request, PageReply{true, std::move(body), {}});
}

void TForm2::show_page(const PageOutcome& outcome) {
  (void)outcome;  // its counts and rows came as the crawl's events
  // Each notice costs the view the same whatever it carries, and the bar repaints whole at
  // every change of its range: new rows and the progress are shown together at most every
  // kPublishMs, the first rows at once; with the walk's tick when it comes within that span,
  // so that its repaint and theirs are one.
  const bool rows = std::exchange(rows_came_, false);
  if (rows && model_.rowCount() == 0) {
    publish_rows();
  } else if (rows || progress_pending()) {
    publish_soon();
  }
  // A page can change more than the list: a pause, or the end of a crawl with nothing to walk.
  sync();
}

bool TForm2::progress_pending() const {
  const Progress& p = run_.crawl().progress;
  return pb1->minimum() != p.minimum || pb1->maximum() != std::max(p.minimum, p.maximum) ||
         pb1->value() != p.position;
}

void TForm2::publish_soon() {
  if (publish_timer_->isActive() || publish_at_tick_) return;
  const qint64 since = shown_at_.isValid() ? shown_at_.elapsed() : kPublishMs;
  // The walk's tick sets a new status: when it comes within a showing's span, and not much
  // before the next showing is due, the rows wait for it and are repainted with the status.
  // (A coarse timer may fall due a little later than its period, just after it ticked.)
  const int tick_in = Timer1->isActive() ? Timer1->remainingTime() : -1;
  if (tick_in >= 0 && tick_in <= kPublishMs + kTickSlackMs &&
      since + tick_in >= kPublishMs - kTickSlackMs) {
    publish_at_tick_ = true;
  } else if (since >= kPublishMs) {
    publish_rows();
  } else {
    publish_timer_->start(static_cast<int>(kPublishMs - since));
  }
}

void TForm2::publish_at_tick() {
  if (std::exchange(publish_at_tick_, false)) publish_rows();
}

void TForm2::publish_rows() {
  publish_timer_->stop();
  publish_at_tick_ = false;
  shown_at_.start();
  const int shown = model_.rowCount();
  model_.rows_appended();
  if (chk3->isChecked() && model_.rowCount() > shown) lv1->scrollToBottom();
  show_progress();
}

void TForm2::sync() {
  const Crawl& c = crawl();
  // A crawl that has ended shows all its rows at once.
  if (c.end() != CrawlEnd::running) {
    publish_rows();
  } else if (progress_pending()) {
    publish_soon();
  }
  mirror_timer(*Timer1, c.walk_timer_on, c.walk_period);
  mirror_timer(*tmr1, c.expansion_timer_on, c.expansion_period);
  // Rows that wait for a tick that no longer comes in time (a pause, a longer delay) wait for
  // their own showing.
  if (publish_at_tick_ &&
      (!Timer1->isActive() || Timer1->remainingTime() > kPublishMs + kTickSlackMs)) {
    publish_at_tick_ = false;
    publish_soon();
  }
  btn1->setEnabled(c.start_enabled && !sharing_);
  // The walk and the filter read the seed box at every tick: it holds still while a crawl runs.
  edt1->setReadOnly(c.end() == CrawlEnd::running);
}

void TForm2::show_status() {
  const QString status = from_gbk(status_text(crawl().status()));
  stat3_status->setText(sharing_ ? status + QStringLiteral("，正在分享到论坛…") : status);
}

void TForm2::show_progress() {
  // The crawl's empty range is 0 of 0 to 1; 0 to 0 would make the bar a busy indicator.
  const Progress& p = crawl().progress;
  pb1->show_progress(p.minimum, p.maximum, p.position);
}

}  // namespace vantorel
