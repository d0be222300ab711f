#include "mining/Unit2.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "account/core/community_site.h"
#include "app/core/host_settings.h"
#include "app/desktop_seam.h"
#include "export/Unit3.h"
#include "mining/core/page_reader.h"
#include "mining/keyword_list_view.h"
#include "mining/keyword_table_model.h"
#include "mining/steady_progress_bar.h"
#include "program/windows.h"
#include "support/child.h"
#include "support/desktop_recorder.h"
#include "support/http_server.h"
#include "support/search_service.h"
#include "support/serp_page.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::child;
using testing::SearchNode;
using testing::SearchService;
using testing::serp_page;

// An upper limit, not a delay: qWaitFor returns as soon as its condition holds, so the full 20
// seconds are spent only when a test is about to fail.
constexpr int kCrawlWaitMs = 20000;

// The button test covers both push buttons and check boxes, since both derive from
// QAbstractButton. A widget of another kind yields a placeholder text, so a wrong table entry
// fails the comparison instead of crashing.
QString caption(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  return QStringLiteral("<no caption>");
}

// Goes through the bar first because panel names repeat: each of the three bars has its own
// "panel0". The text is read anew on each call, so the function can serve as a wait condition.
QString panel_text(const QWidget& form, const char* bar, const char* panel) {
  return child<QLabel>(*child(form, bar), panel)->text();
}

// ---------------------------------------------------------------------------------------------
// Layout

struct Place {
  const char* name;
  const char* parent;
  // Relative to the parent widget, as QWidget::geometry() reports it, not to the window.
  QRect geometry;
  const char* caption;  // nullptr: a control without one
  // Empty means that the state isn't checked, which differs from an expected false. An entry that
  // sets it must name a QCheckBox, because the loop dereferences the cast without testing it.
  std::optional<bool> checked;
};

TEST(MainWindowLayout, EveryControlSitsAtItsPlaceWithItsCaption) {
  TForm2 form("127.0.0.1:9");
  const Place places[] = {
      {"pnl1", "Form2", {0, 0, 831, 89}, nullptr, {}},
      {"stat1", "pnl1", {1, 1, 829, 19}, nullptr, {}},
      {"lbl1", "pnl1", {8, 31, 48, 12}, "关键词：", {}},
      {"edt1", "pnl1", {56, 28, 97, 20}, "工具", {}},
      {"chk1", "pnl1", {160, 32, 129, 17}, "结果必须包含关键词", true},
      {"chk2", "pnl1", {288, 32, 81, 17}, "启用联想词", true},
      {"chk5", "pnl1", {372, 32, 57, 17}, "下拉词", false},
      {"chk3", "pnl1", {432, 32, 73, 17}, "自动滚动", true},
      {"chk4", "pnl1", {504, 32, 97, 17}, "分享到论坛", true},
      {"btn1", "pnl1", {601, 28, 75, 25}, "开始", {}},
      {"btn2", "pnl1", {678, 28, 75, 25}, "停止", {}},
      {"btn3", "pnl1", {752, 28, 75, 25}, "保存", {}},
      {"lbl2", "pnl1", {8, 63, 48, 12}, "延时设置", {}},
      {"lbl3", "pnl1", {64, 64, 12, 12}, "快", {}},
      {"TrackBar1", "pnl1", {80, 61, 633, 20}, nullptr, {}},
      {"lbl4", "pnl1", {717, 64, 12, 12}, "慢", {}},
      {"bsSkinLinkLabel1", "pnl1", {744, 64, 72, 14}, "访问官方主页", {}},
      {"pnl2", "Form2", {0, 89, 831, 442}, nullptr, {}},
      {"stat2", "pnl2", {1, 1, 829, 19}, nullptr, {}},
      {"lv1", "pnl2", {1, 20, 829, 385}, nullptr, {}},
      {"pb1", "pnl2", {1, 405, 829, 17}, nullptr, {}},
      {"stat3", "pnl2", {1, 422, 829, 19}, nullptr, {}},
  };
  // The two rows of options are fitted to their captions with the fonts at hand: their
  // controls keep their tops and heights and may only move right of their design places.
  const std::set<std::string> fitted = {"lbl1", "edt1", "chk1", "chk2",      "chk5",
                                        "chk3", "chk4", "btn1", "btn2",      "btn3",
                                        "lbl2", "lbl3", "lbl4", "TrackBar1", "bsSkinLinkLabel1"};
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    const QWidget* w = child(form, p.name);
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(p.parent));
    if (fitted.contains(p.name)) {
      EXPECT_EQ(w->y(), p.geometry.y());
      EXPECT_EQ(w->height(), p.geometry.height());
      EXPECT_GE(w->x(), p.geometry.x());
    } else {
      EXPECT_EQ(w->geometry(), p.geometry);
    }
    if (p.caption) {
      EXPECT_EQ(caption(w), QString::fromUtf8(p.caption));
    }
    if (p.checked) {
      EXPECT_EQ(qobject_cast<const QCheckBox*>(w)->isChecked(), *p.checked);
    }
  }
}

TEST(MainWindowLayout, StatusBarsShowTheirPanels) {
  TForm2 form("127.0.0.1:9");
  struct Panel {
    const char* bar;
    const char* panel;
    // In the coordinates of the bar, so 0 is the bar's own left edge.
    int left;
    const char* text;
    Qt::Alignment alignment;
  };
  const Panel panels[] = {
      {"stat1", "panel0", 0, "设置", Qt::AlignHCenter},
      {"stat2", "panel0", 0, "长尾关键词列表", Qt::AlignHCenter},
      {"stat3", "panel0", 0, "当前状态：", Qt::AlignLeft},
      {"stat3", "panel1", 65, "给我一个关键词，我还你十万个关键词！！！", Qt::AlignLeft},
      {"stat3", "panel2", 665, "", Qt::AlignLeft},  // the delay: empty until the slider moves
  };
  for (const Panel& p : panels) {
    SCOPED_TRACE(std::string(p.bar) + "." + p.panel);
    const auto* label = child<QLabel>(*child(form, p.bar), p.panel);
    EXPECT_EQ(label->x(), p.left);
    EXPECT_EQ(label->text(), QString::fromUtf8(p.text));
    // A label's alignment also carries a vertical flag, so the horizontal one is tested as a bit
    // rather than for equality.
    EXPECT_TRUE(label->alignment() & p.alignment);
  }
  // The last panel of a bar reaches its right end, so a single panel spans the bar.
  for (const char* bar : {"stat1", "stat2", "stat3"}) {
    SCOPED_TRACE(bar);
    const QWidget* b = child(form, bar);
    const auto panels_of = b->findChildren<QLabel*>();
    // The rightmost label is the one with the greatest x. The iterator is dereferenced at once, so
    // each bar must have at least one label.
    const auto* last = *std::max_element(panels_of.begin(), panels_of.end(),
                                         [](auto* l, auto* r) { return l->x() < r->x(); });
    // QRect::right() is left plus width minus one: in a bar 829 pixels wide the last panel must
    // end at 828.
    EXPECT_EQ(last->geometry().right(), b->width() - 1);
  }
}

TEST(MainWindowLayout, WindowSliderListAndProgressBarAsBuilt) {
  TForm2 form("127.0.0.1:9");
  EXPECT_EQ(form.windowTitle(), "Vantorel 1.0");
  EXPECT_EQ(form.size(), QSize(831, 531));
  EXPECT_EQ(form.minimumSize(), QSize(831, 531));
  EXPECT_EQ(form.maximumSize(), QSize(831, 531));
  EXPECT_EQ(form.font().pixelSize(), 12);
  EXPECT_EQ(form.font().families().value(0), "宋体");

  const auto* slider = child<QSlider>(form, "TrackBar1");
  EXPECT_EQ(slider->orientation(), Qt::Horizontal);
  EXPECT_EQ(slider->minimum(), 100);
  EXPECT_EQ(slider->maximum(), 10000);
  EXPECT_EQ(slider->value(), 500);

  const auto* lv1 = child<KeywordListView>(form, "lv1");
  // The design's three columns are all that shows; a row's path follows them, hidden.
  const char* captions[] = {"序号", "关键词", "百度收录量", "来源", "上级关键词", "层级"};
  const int widths[] = {150, 430, 200, 0, 0, 0};
  ASSERT_EQ(lv1->model()->columnCount(), 6);
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(lv1->model()->headerData(c, Qt::Horizontal).toString(),
              QString::fromUtf8(captions[c]));
    EXPECT_EQ(lv1->columnWidth(c), widths[c]);
  }
  EXPECT_EQ(lv1->shown_columns(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(lv1->horizontalHeader()->length(), 780);
  EXPECT_EQ(lv1->model()->rowCount(), 0);
  EXPECT_FALSE(lv1->horizontalHeader()->isHidden());
  EXPECT_EQ(lv1->rowHeight(), 18);
  EXPECT_TRUE(lv1->showGrid());
  EXPECT_EQ(lv1->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(lv1->selectionMode(), QAbstractItemView::SingleSelection);

  // Shown empty, not as a busy indicator.
  const auto* pb1 = child<QProgressBar>(form, "pb1");
  EXPECT_EQ(pb1->minimum(), 0);
  EXPECT_EQ(pb1->maximum(), 1);
  EXPECT_EQ(pb1->value(), 0);

  EXPECT_FALSE(child<QTimer>(form, "Timer1")->isActive());
  EXPECT_FALSE(child<QTimer>(form, "tmr1")->isActive());
  EXPECT_TRUE(child<QPushButton>(form, "btn1")->isEnabled());
}

TEST(MainWindowLayout, TabOrderRunsThroughTheOptionsThenTheList) {
  TForm2 form("127.0.0.1:9");
  std::vector<QString> order;
  QWidget* start = child(form, "edt1");
  QWidget* w = start;
  do {
    if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
      order.push_back(w->objectName());
    w = w->nextInFocusChain();
  } while (w != start);
  const std::vector<QString> expected = {"edt1", "TrackBar1", "chk1", "chk2", "chk5", "btn1",
                                         "btn2", "btn3",      "chk3", "chk4", "lv1"};
  EXPECT_EQ(order, expected);
}

TEST(MainWindowLayout, LinkLabelOpensTheCommunityHomePage) {
  testing::DesktopRecorder browser;
  TForm2 form("127.0.0.1:9");
  auto* link = child<QLabel>(form, "bsSkinLinkLabel1");
  EXPECT_TRUE(link->font().underline());
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

  const QColor normal = link->palette().color(QPalette::WindowText);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(link, &enter);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(link, &leave);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), normal);

  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(10, 7));
  ASSERT_EQ(browser.opened.size(), 1u);
  EXPECT_EQ(browser.opened[0].first, community::home_address(host_settings().communityhost));
  EXPECT_EQ(browser.opened[0].second, &form);
}

TEST(MainWindowLayout, ActivationPutsTheListIntoReportStyle) {
  TForm2 form("127.0.0.1:9");
  auto* lv1 = child<KeywordListView>(form, "lv1");
  lv1->setShowGrid(false);
  lv1->horizontalHeader()->hide();
  form.show();  // only a window on screen is activated
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&form, &activate);
  EXPECT_TRUE(lv1->showGrid());
  EXPECT_FALSE(lv1->horizontalHeader()->isHidden());
}

// ---------------------------------------------------------------------------------------------
// Crawl control wiring

TEST(MainWindowCrawl, StartLowersTheSeedAndRunsTheTimersStopEndsThem) {
  struct Case {
    bool expansion;
  };
  // With expansion off only the walk timer may start. The second case shows that tmr1 depends on
  // chk2 and not just on Start.
  for (const Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.expansion);
    SearchService service({});
    TForm2 form(service.host());
    auto* edt1 = child<QLineEdit>(form, "edt1");
    auto* btn1 = child<QPushButton>(form, "btn1");
    auto* timer1 = child<QTimer>(form, "Timer1");
    auto* tmr1 = child<QTimer>(form, "tmr1");
    child<QCheckBox>(form, "chk2")->setChecked(c.expansion);
    edt1->setText(QStringLiteral("GongJu工具Ａ"));

    // QTest passes the click straight to the button, so its handler has finished by the time the
    // next checks run.
    QTest::mouseClick(btn1, Qt::LeftButton);

    EXPECT_EQ(edt1->text(), QStringLiteral("gongju工具Ａ"));  // full-width letters stay
    EXPECT_FALSE(btn1->isEnabled());
    EXPECT_TRUE(timer1->isActive());
    EXPECT_EQ(timer1->interval(), 500);
    EXPECT_EQ(tmr1->isActive(), c.expansion);
    // Twice the walk period: the slider stands at 500, so Timer1 gets 500 and tmr1 1000. The
    // interval is set even when expansion is off and the timer stays stopped.
    EXPECT_EQ(tmr1->interval(), 1000);
    // The request goes out asynchronously, so the test must run the event loop until the service
    // has seen it. front() would be invalid on an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.queries().empty(); }, 5000));
    EXPECT_EQ(service.queries().front(), "gongju工具Ａ");

    QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
    EXPECT_FALSE(timer1->isActive());
    EXPECT_FALSE(tmr1->isActive());
    EXPECT_TRUE(btn1->isEnabled());
    EXPECT_EQ(panel_text(form, "stat3", "panel1"), "停止查询！！");
  }
}

TEST(MainWindowCrawl, SliderSetsBothPeriodsAndTheDelayPanel) {
  TForm2 form("127.0.0.1:9");
  auto* slider = child<QSlider>(form, "TrackBar1");
  auto* timer1 = child<QTimer>(form, "Timer1");
  auto* tmr1 = child<QTimer>(form, "tmr1");
  // Both ends of the range and a value between them. Each differs from the one before, starting
  // from 500, because QSlider signals only a real change. Position 700 must give periods of 700
  // and 1400.
  for (const int position : {700, 100, 10000}) {
    SCOPED_TRACE(position);
    slider->setValue(position);
    EXPECT_EQ(panel_text(form, "stat3", "panel2"), QStringLiteral("延时：%1毫秒").arg(position));
    EXPECT_EQ(timer1->interval(), position);
    EXPECT_EQ(tmr1->interval(), 2 * position);
    EXPECT_FALSE(timer1->isActive());  // stopped timers take the period and stay stopped
    EXPECT_FALSE(tmr1->isActive());
  }
}

TEST(MainWindowCrawl, OnlyAChangedPeriodRestartsARunningTimer) {
  // The first walk tick is ten seconds away: the crawl runs throughout.
  SearchService service({{"工具", {{"工具a"}, ""}}});
  TForm2 form(service.host());
  auto* slider = child<QSlider>(form, "TrackBar1");
  auto* timer1 = child<QTimer>(form, "Timer1");
  // Set before Start, so that the first countdown already begins at 10000.
  slider->setValue(10000);
  QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
  ASSERT_TRUE(timer1->isActive());
  QTest::qWait(2000);

  // Margins allow for the 5 % by which the system may shift a timer's wake-up.
  // A tick on an empty table changes no period: the countdown goes on.
  form.Timer1Timer();
  EXPECT_TRUE(timer1->isActive());
  // After two seconds about 8000 of the 10000 ms remain. A restarted timer would stand near 10000
  // again, so 9000 separates the two outcomes.
  EXPECT_LT(timer1->remainingTime(), 9000);

  // A new period starts the countdown afresh.
  slider->setValue(9000);
  EXPECT_TRUE(timer1->isActive());
  // A fresh countdown has nearly 9000 left. One that had kept the two elapsed seconds would have
  // about 7000 of the new period, or 8000 of the old.
  EXPECT_GT(timer1->remainingTime(), 8000);
  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
}

// The search graph of the crawl below: the seed's page brings three keywords (a fourth lacks
// the seed and is passed over), two of those bring one more each.
std::map<std::string, SearchNode> tool_graph() {
  // Each entry maps a keyword to the related keywords on its page and the count shown there. 工具栏
  // is listed on two pages but may become only one row, so the table ends with 3 + 1 + 1 = 5 rows.
  // The seed has no row, so its own count of 1,000 appears nowhere.
  return {
      {"工具", {{"工具箱", "扳手", "工具栏", "工具车"}, "1,000"}},
      {"工具箱", {{"工具箱品牌", "工具栏"}, "2,340,000"}},
      {"工具栏", {{"工具栏设置"}, "88,800"}},
      {"工具车", {{}, "56,700"}},
      {"工具箱品牌", {{}, "1,200"}},
      {"工具栏设置", {{}, "345"}},
  };
}

TEST(MainWindowCrawl, ACrawlRunsToCompletionOnRealTimers) {
  SearchService service(tool_graph());
  TForm2 form(service.host());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  child<QSlider>(form, "TrackBar1")->setValue(100);
  auto* btn1 = child<QPushButton>(form, "btn1");
  auto* lv1 = child<KeywordListView>(form, "lv1");
  const QAbstractItemModel& model = *lv1->model();

  QTest::mouseClick(btn1, Qt::LeftButton);
  ASSERT_FALSE(btn1->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return btn1->isEnabled(); }, kCrawlWaitMs));

  EXPECT_EQ(panel_text(form, "stat3", "panel1"), "查询完毕！！");
  EXPECT_EQ(panel_text(form, "stat3", "panel2"), "延时：100毫秒");
  EXPECT_FALSE(child<QTimer>(form, "Timer1")->isActive());
  EXPECT_FALSE(child<QTimer>(form, "tmr1")->isActive());
  EXPECT_EQ(form.crawl().table().querydone, 1);
  EXPECT_EQ(service.queries().front(), "工具");

  // Pages still in flight at completion may set the counts of rows before the last.
  auto all_counted = [&] {
    for (int r = 0; r < model.rowCount(); ++r)
      if (model.index(r, 2).data().toString() == "0") return false;
    return true;
  };
  ASSERT_TRUE(QTest::qWaitFor(all_counted, 5000));

  ASSERT_EQ(model.rowCount(), 5);
  std::map<QString, QString> counts;
  for (int r = 0; r < model.rowCount(); ++r) {
    EXPECT_EQ(model.index(r, 0).data().toString(), QString::number(r + 1));
    counts[model.index(r, 1).data().toString()] = model.index(r, 2).data().toString();
  }
  // The seed's page gives the first rows in page order; the later two come from two pages.
  EXPECT_EQ(model.index(0, 1).data().toString(), "工具箱");
  EXPECT_EQ(model.index(1, 1).data().toString(), "工具栏");
  EXPECT_EQ(model.index(2, 1).data().toString(), "工具车");
  const std::map<QString, QString> expected = {{"工具箱", "2340000"},
                                               {"工具栏", "88800"},
                                               {"工具车", "56700"},
                                               {"工具箱品牌", "1200"},
                                               {"工具栏设置", "345"}};
  EXPECT_EQ(counts, expected);

  // Five rows, the walk on the last: range 1 to 4 at 4.
  const auto* pb1 = child<QProgressBar>(form, "pb1");
  EXPECT_EQ(pb1->minimum(), 1);
  EXPECT_EQ(pb1->maximum(), 4);
  EXPECT_EQ(pb1->value(), 4);

  if (const char* path = std::getenv("VANTOREL_SCREENSHOT"); path && *path) {
    lv1->selectRow(1);
    QTest::qWait(50);
    ASSERT_TRUE(form.grab().save(QString::fromLocal8Bit(path)));
  }
}

// "下拉词" is off as the window opens; ticked, Start asks for the seed's suggestions too and
// the crawl adds and walks them; unticked, not one suggestion is asked for.
TEST(MainWindowCrawl, TheSuggestionBoxTickedMakesStartAskForSuggestions) {
  for (const bool ticked : {false, true}) {
    SCOPED_TRACE(ticked ? "ticked" : "unticked");
    SearchService service({{"工具", {{"工具箱"}, "", {"工具 推荐"}}},
                           {"工具箱", {{}, "3", {}}},
                           {"工具 推荐", {{}, "4", {}}}});
    TForm2 form(service.host());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    child<QSlider>(form, "TrackBar1")->setValue(100);
    child<QCheckBox>(form, "chk2")->setChecked(false);  // the walk's keywords alone
    auto* chk5 = child<QCheckBox>(form, "chk5");
    EXPECT_FALSE(chk5->isChecked());
    if (ticked) QTest::mouseClick(chk5, Qt::LeftButton);
    ASSERT_EQ(chk5->isChecked(), ticked);
    auto* btn1 = child<QPushButton>(form, "btn1");
    QTest::mouseClick(btn1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return btn1->isEnabled(); }, kCrawlWaitMs));
    EXPECT_EQ(form.crawl().end(), CrawlEnd::completed);
    const QAbstractItemModel& model = *child<KeywordListView>(form, "lv1")->model();
    if (ticked) {
      ASSERT_EQ(model.rowCount(), 2);
      EXPECT_EQ(model.index(1, 1).data().toString(), "工具 推荐");
      EXPECT_EQ(service.suggestion_queries(),
                (std::vector<std::string>{"工具", "工具箱", "工具 推荐"}));
    } else {
      EXPECT_EQ(model.rowCount(), 1);
      EXPECT_TRUE(service.suggestion_queries().empty());
    }
  }
}

TEST(MainWindowCrawl, ASeedPageWithoutNewRowsEndsTheCrawlAndSaysWhy) {
  SearchService service({{"工具", {{"工具箱"}, "1"}}, {"工具箱", {{}, "2"}}});
  TForm2 form(service.host());
  child<QSlider>(form, "TrackBar1")->setValue(100);
  auto* btn1 = child<QPushButton>(form, "btn1");
  QTest::mouseClick(btn1, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return btn1->isEnabled(); }, kCrawlWaitMs));
  // The first crawl must have ended normally with its one row in the table, or the second Start
  // would have nothing to ask about.
  ASSERT_EQ(panel_text(form, "stat3", "panel1"), "查询完毕！！");

  // The same seed again: its page holds only keywords this run has seen. The table was not
  // saved: Start asks first, and goes on with Yes.
  std::vector<QString> questions;
  // Installs an answer in place of the dialog and keeps the previous asker. A real dialog would
  // block the test.
  const QuestionAsker old_asker = set_ask_question([&](QWidget*, const QString& text) {
    questions.push_back(text);
    return true;
  });
  QTest::mouseClick(btn1, Qt::LeftButton);
  // Put back right after the click, during which the question is asked. The lambda refers to the
  // local vector, so it mustn't stay installed beyond this test.
  set_ask_question(old_asker);
  EXPECT_EQ(questions,
            std::vector<QString>{"当前关键词表尚未保存（1 行），开始新的查询将清空它。是否继续？"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return btn1->isEnabled(); }, kCrawlWaitMs));
  // Start empties the table but not the record of keywords already seen, so 工具箱 is refused the
  // second time and the crawl ends without a single row.
  EXPECT_EQ(panel_text(form, "stat3", "panel1"),
            "没有新关键词：本次运行中已出现过的关键词不再加入");
  EXPECT_FALSE(child<QTimer>(form, "Timer1")->isActive());
  EXPECT_FALSE(child<QTimer>(form, "tmr1")->isActive());
}

// What reaches each widget of the status bar while the walk goes from keyword to keyword.
class BarEvents : public QObject {
 public:
  explicit BarEvents(QWidget& bar) {
    bar.installEventFilter(this);
    for (QWidget* w : bar.findChildren<QWidget*>()) w->installEventFilter(this);
  }
  std::map<QString, int> paints;
  int layout_requests = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints[watched->objectName()];
    if (event->type() == QEvent::LayoutRequest) ++layout_requests;
    return false;
  }
};

// The keywords the walk asks show in the status panel, which repaints alone (not its bar nor
// its neighbours) and asks no layout of the bar, and looks as a label of its font and text.
TEST(MainWindowCrawl, EachWalkStatusRepaintsItsPanelAloneAndLooksAsALabel) {
  SearchService service({{"工具", {{"工具箱", "工具包"}, "1"}},
                         {"工具箱", {{"工具箱子"}, "2"}},
                         {"工具包", {{}, "3"}}});
  service.delay("工具箱子", std::chrono::seconds(3));
  TForm2 form(service.host());
  child<QSlider>(form, "TrackBar1")->setValue(100);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QWidget* bar = child(form, "stat3");
  auto* status = child<QLabel>(*bar, "panel1");
  BarEvents events(*bar);
  std::set<QString> shown;
  QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
  for (int sample = 0; sample < 100; ++sample) {
    QTest::qWait(5);
    if (status->text().startsWith(QStringLiteral("正在查询...."))) shown.insert(status->text());
  }
  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_GE(events.paints["panel1"], static_cast<int>(shown.size()));
  EXPECT_EQ(events.paints["stat3"] + events.paints["panel0"] + events.paints["panel2"], 0);
  EXPECT_EQ(events.layout_requests, 0);

  QLabel label(status->text());
  label.setFont(status->font());
  label.setFrameStyle(status->frameStyle());
  label.setAlignment(status->alignment());
  label.setIndent(status->indent());
  label.setAutoFillBackground(true);
  label.setPalette(status->palette());
  label.resize(status->size());
  EXPECT_TRUE(status->grab().toImage() == label.grab().toImage());
}

TEST(MainWindowCrawl, TheExpansionsStatusShowsBetweenWalkTicks) {
  // The last row's page is slow to come, so the walk and the expansion both keep going.
  SearchService service({{"工具", {{"工具a", "工具b"}, ""}}});
  // Longer than the sampling below, which takes about 1.5 seconds, so the crawl can't finish while
  // the texts are being counted.
  service.delay("工具b", std::chrono::seconds(3));
  TForm2 form(service.host());
  child<QSlider>(form, "TrackBar1")->setValue(200);
  QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
  int expanding = 0;
  int querying = 0;
  for (int sample = 0; sample < 150; ++sample) {
    QTest::qWait(10);
    const QString text = panel_text(form, "stat3", "panel1");
    // A sample showing neither text counts for neither side, so the two sums may stay below 150.
    expanding += text.startsWith(QStringLiteral("正在联想....")) ? 1 : 0;
    querying += text.startsWith(QStringLiteral("正在查询....")) ? 1 : 0;
  }
  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
  // Each shows for about half of the time; a quarter is a margin for a busy machine.
  EXPECT_GT(expanding, 150 / 4);
  // Integer division makes the limit 37, so at least 38 of the 150 samples must show each text.
  EXPECT_GT(querying, 150 / 4);
}

TEST(MainWindowCrawl, ABlockedPagePausesTheCrawlWhichStopStillEnds) {
  SearchService service({{"工具", {{"工具a", "工具b"}, ""}}});
  service.block_next(1);
  TForm2 form(service.host());
  auto* btn1 = child<QPushButton>(form, "btn1");
  QTest::mouseClick(btn1, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return panel_text(form, "stat3", "panel1").startsWith("搜索服务要求安全验证"); },
      kCrawlWaitMs));
  // Blocked is told from empty: what was read and met comes with the pause.
  EXPECT_EQ(panel_text(form, "stat3", "panel1"),
            "搜索服务要求安全验证，暂停 60 秒后继续；已读结果页 0 个，遇到安全验证 1 次");
  EXPECT_FALSE(btn1->isEnabled());
  EXPECT_TRUE(child<QTimer>(form, "Timer1")->isActive());
  EXPECT_EQ(child<KeywordListView>(form, "lv1")->model()->rowCount(), 0);
  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
  EXPECT_TRUE(btn1->isEnabled());
  EXPECT_EQ(panel_text(form, "stat3", "panel1"), "停止查询！！");
}

// A service that answers pause after pause with its verification page: at the third pause in a
// row the window asks, through its real box, what to do; each choice does what it says.
TEST(MainWindowCrawl, AServiceThatKeepsAskingForVerificationIsAskedAbout) {
  for (const QString& choice : {QStringLiteral("停止"), QStringLiteral("导入浏览器 Cookie…"),
                                QStringLiteral("继续等待"), QStringLiteral("只用下拉词继续")}) {
    SCOPED_TRACE(choice.toStdString());
    SearchService service({{"工具", {{"工具a", "工具b"}, "", {"工具c"}}}});
    service.block_next(1'000'000);
    testing::DesktopRecorder desktop;  // the cookie file's dialog, cancelled
    TForm2 form(service.host());
    form.crawl().first_pause_seconds = 1;
    // The last choice is offered when the suggestions are asked.
    const bool suggest = choice == QStringLiteral("只用下拉词继续");
    child<QCheckBox>(form, "chk5")->setChecked(suggest);
    QSignalSpy wanted(&form, &TForm2::cookies_wanted);
    QString asked;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !asked.isEmpty()) return;
      asked = box->text();
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == choice) button->click();
      }
    });
    clicker.start(20);
    QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 30'000));
    EXPECT_TRUE(asked.contains(QStringLiteral("连续三次要求安全验证"))) << asked.toStdString();
    QTest::qWait(50);
    EXPECT_EQ(form.crawl().end() == CrawlEnd::stopped, choice == QStringLiteral("停止"));
    EXPECT_EQ(wanted.count(), choice == QStringLiteral("导入浏览器 Cookie…") ? 1 : 0);
    EXPECT_EQ(desktop.open_captions.size(),
              choice == QStringLiteral("导入浏览器 Cookie…") ? 1u : 0u);
    EXPECT_EQ(child<QPushButton>(form, "btn1")->isEnabled(), choice == QStringLiteral("停止"));
    EXPECT_EQ(form.crawl().results_pages_left(), suggest);
    if (suggest) {
      // The walk goes on by the suggestions and completes.
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return form.crawl().end() == CrawlEnd::completed; }, kCrawlWaitMs));
      EXPECT_EQ(form.crawl().table().row_count(), 1);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Pages reaching the list

Tmyhttpget request_for(TForm2& form, const char* tag) {
  // The fields are address, tag, generation and row serial. The tag is "-1" for the seed's page,
  // otherwise the zero-based row the page belongs to. The generation comes from the form itself,
  // because getstr drops pages of another crawl.
  return {"http://127.0.0.1:9/s?wd=", tag, form.crawl().generation, 0};
}

// Each keyword contains 工具, the form's default seed, so the "must contain the keyword" option,
// which is on by default, lets them all through. A count of 3 gives 工具0 to 工具2.
std::vector<std::string> numbered_keywords(int n) {
  std::vector<std::string> keywords;
  for (int i = 0; i < n; ++i) keywords.push_back("工具" + std::to_string(i));
  return keywords;
}

TEST(MainWindowList, APageAppendsRowsAndSetsItsRowsCount) {
  TForm2 form("127.0.0.1:9");
  const QAbstractItemModel& model = *child<KeywordListView>(form, "lv1")->model();
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

  form.getstr(request_for(form, "-1"), serp_page(numbered_keywords(3)));
  ASSERT_EQ(inserted.size(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 2);
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.index(2, 0).data().toString(), "3");
  EXPECT_EQ(model.index(2, 1).data().toString(), "工具2");
  EXPECT_EQ(model.index(2, 2).data().toString(), "0");

  // The page of row 1: its count, and one new row.
  form.getstr(request_for(form, "1"), serp_page({"工具1", "工具九"}, "12,345"));
  ASSERT_EQ(inserted.size(), 2);
  EXPECT_EQ(inserted[1][1].toInt(), 3);
  EXPECT_EQ(inserted[1][2].toInt(), 3);
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().column(), 2);
  EXPECT_EQ(model.index(1, 2).data().toString(), "12345");
  EXPECT_EQ(model.index(3, 1).data().toString(), "工具九");

  // A page of an earlier crawl changes nothing.
  Tmyhttpget stale = request_for(form, "0");
  stale.generation += 7;
  form.getstr(stale, serp_page({"工具十"}, "99"));
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.index(0, 2).data().toString(), "0");
  EXPECT_EQ(inserted.size(), 2);
}

// While a crawl runs, rows added by pages are shown together, in order; Stop shows them at once.
TEST(MainWindowList, RowsOfARunningCrawlAreShownTogetherAndAtStop) {
  SearchService service({{"工具", {{"工具a"}, ""}}});
  service.delay("工具a", std::chrono::seconds(5));  // the crawl stays running
  TForm2 form(service.host());
  child<QSlider>(form, "TrackBar1")->setValue(100);
  const QAbstractItemModel& model = *child<KeywordListView>(form, "lv1")->model();
  QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
  // The first rows at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 1; }, 5000));
  const KeywordTable& table = form.crawl().table();
  auto page_of_row = [&](std::int32_t row, const std::vector<std::string>& related) {
    form.getstr(Tmyhttpget{"", std::to_string(row), form.crawl().generation, table.row(row).serial},
                serp_page(related, "5"));
  };

  // A page's rows are not shown by the page itself while the walk runs: they wait for its next
  // tick, with the rows of the pages that come before it.
  QTest::qWait(150);
  page_of_row(0, {"工具b"});
  page_of_row(1, {"工具c"});
  EXPECT_EQ(table.row_count(), 3);
  EXPECT_EQ(model.rowCount(), 1);  // not yet shown
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 3; }, 1000));
  EXPECT_EQ(model.index(1, 1).data().toString(), "工具b");
  EXPECT_EQ(model.index(2, 1).data().toString(), "工具c");
  EXPECT_EQ(model.index(0, 2).data().toString(), "5");

  page_of_row(2, {"工具d"});
  EXPECT_EQ(model.rowCount(), 3);
  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.index(3, 1).data().toString(), "工具d");
}

// With the walk every 100 ms and pages answered at once, the rows of each page are shown at
// the walk's next tick, with its new status: one repaint of the window a page, not one for the
// status and another for the rows; and every page's rows are shown. Each page brings ten rows,
// so that the rows walked (whose counts change) soon lie above those the list shows.
TEST(MainWindowList, RowsOfARunningCrawlAreRepaintedWithTheWalksStatus) {
  constexpr int kPerPage = 10;
  std::map<std::string, SearchNode> graph;
  for (int i = 0; i < 100; ++i) {
    SearchNode& node = graph[i == 0 ? "工具" : "工具" + std::to_string(i)];
    node.count = "1";
    for (int k = 1; k <= kPerPage; ++k)
      node.related.push_back("工具" + std::to_string(kPerPage * i + k));
  }
  SearchService service(graph);
  TForm2 form(service.host());
  child<QSlider>(form, "TrackBar1")->setValue(100);
  child<QCheckBox>(form, "chk2")->setChecked(false);
  child<QCheckBox>(form, "chk4")->setChecked(false);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QAbstractItemModel& model = *child<KeywordListView>(form, "lv1")->model();
  QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() >= 5 * kPerPage; }, kCrawlWaitMs));

  struct Repaints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::UpdateRequest) ++count;
      return false;
    }
  } repaints;
  form.installEventFilter(&repaints);
  const std::int32_t rows_before = form.crawl().table().row_count();
  QTest::qWait(2000);
  form.removeEventFilter(&repaints);
  const int pages = (form.crawl().table().row_count() - rows_before) / kPerPage;
  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
  ASSERT_GE(pages, 5);
  // A page now and then may come after its tick on a busy machine and show its rows itself.
  EXPECT_LE(repaints.count, pages + pages / 2);
  EXPECT_EQ(model.rowCount(), form.crawl().table().row_count());
}

// The user acting on the table shows the rows a running crawl has not shown yet at once:
// opening a row in the browser, and an export from the export window (its button works while
// a crawl runs).
TEST(MainWindowList, RowsOfARunningCrawlAreShownAtOnceWhenTheUserOpensOrExports) {
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "export");
    SearchService service({{"工具", {{"工具a"}, ""}}});
    service.delay("工具a", std::chrono::seconds(5));  // the crawl stays running
    testing::DesktopRecorder desktop;
    const testing::TempDir out;
    desktop.answer = QString::fromStdString(out / "saved");
    TForm2 form(service.host());
    TForm3 form3(form.crawl().table());
    connect_windows(nullptr, form, &form3, nullptr);
    child<QSlider>(form, "TrackBar1")->setValue(100);
    auto* lv1 = child<KeywordListView>(form, "lv1");
    const QAbstractItemModel& model = *lv1->model();
    QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 1; }, 5000));
    const KeywordTable& table = form.crawl().table();
    // The rows of both pages wait for the walk's next tick.
    QTest::qWait(150);
    form.getstr(Tmyhttpget{"", "0", form.crawl().generation, table.row(0).serial},
                serp_page({"工具b"}, "5"));
    form.getstr(Tmyhttpget{"", "-1", form.crawl().generation, 0}, serp_page({"工具c"}));
    ASSERT_EQ(table.row_count(), 3);
    ASSERT_EQ(model.rowCount(), 1);  // not yet shown

    if (open) {
      lv1->selectRow(0);
      child<QAction>(form, "N6")->trigger();
      EXPECT_EQ(desktop.opened.size(), 1u);
    } else {
      form3.show();
      QTest::mouseClick(child<QPushButton>(form3, "btn1"), Qt::LeftButton);
      EXPECT_TRUE(std::filesystem::exists(out / "saved.csv"));
    }
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(1, 1).data().toString(), "工具b");
    EXPECT_EQ(model.index(2, 1).data().toString(), "工具c");
    EXPECT_EQ(form.crawl().end(), CrawlEnd::running);
    form3.close();
  }
}

TEST(MainWindowList, AutoScrollFollowsTheCheckBox) {
  for (const bool follow : {true, false}) {
    SCOPED_TRACE(follow);
    TForm2 form("127.0.0.1:9");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* lv1 = child<KeywordListView>(form, "lv1");
    child<QCheckBox>(form, "chk3")->setChecked(follow);

    form.getstr(request_for(form, "-1"), serp_page(numbered_keywords(60)));
    QCoreApplication::processEvents();

    ASSERT_EQ(lv1->model()->rowCount(), 60);
    const bool last_shows =
        lv1->visualRect(lv1->model()->index(59, 0)).intersects(lv1->viewport()->rect());
    const int top_row = lv1->rowAt(0);
    if (follow) {
      EXPECT_TRUE(last_shows);
      EXPECT_GT(top_row, 0);
    } else {
      EXPECT_EQ(top_row, 0);
      EXPECT_FALSE(last_shows);
      EXPECT_EQ(lv1->verticalScrollBar()->value(), 0);
    }
  }
}

// Rows arriving batch by batch at the end of a list that follows them, each batch setting a
// count too: after every batch, what the screen holds of the lower panel (list, scroll bar,
// progress bar) is what a fresh drawing of it shows, nothing left over from before the batch
// and nothing missing.
TEST(MainWindowList, TheScreenShowsAFreshDrawingOfTheListAfterEveryBatch) {
  TForm2 form("127.0.0.1:9");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QWidget* pnl2 = child(form, "pnl2");
  int next = 0;
  for (int batch = 0; batch < 8; ++batch) {
    SCOPED_TRACE(batch);
    std::vector<std::string> keywords;
    for (int i = 0; i < 7 + batch; ++i) keywords.push_back("工具" + std::to_string(next++));
    const std::string tag = batch == 0 ? "-1" : std::to_string(next - 30 > 0 ? next - 30 : 0);
    form.getstr(request_for(form, tag.c_str()), serp_page(keywords, std::to_string(batch + 1)));
    QTest::qWait(30);
    const QImage screen =
        form.screen()
            ->grabWindow(form.winId(), pnl2->x(), pnl2->y(), pnl2->width(), pnl2->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = pnl2->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), fresh.size());
    EXPECT_TRUE(screen == fresh);
  }
}

// ---------------------------------------------------------------------------------------------
// The model alone

TEST(KeywordTableModel, PublishesAppendedRowsOnceAndLagsUntilThen) {
  // Declared before the model, which keeps referring to it, so that it is destroyed after the
  // model.
  KeywordTable table;
  KeywordTableModel model(table);
  // Listens to the model's signals and aborts the test when they break Qt's rules for item models.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  std::vector<int> count_before_insert;
  // Qt requires the announcement to come while the model still reports the old size, so the count
  // recorded here must be 0 and not 3.
  QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted,
                   [&] { count_before_insert.push_back(model.rowCount()); });
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

  // Numbering continues from this value: the first row added becomes 100, the next 101 and 102.
  table.rowserial = 99;
  // An empty keyword and one with an HTML entity must come through unchanged: the model doesn't
  // decode "&amp;". The text goes in as GBK and comes back as a QString.
  for (const char* k : {"工具箱", "", "工具&amp;栏"}) table.add_row(gbk(k));
  EXPECT_EQ(model.rowCount(), 0);  // not yet told
  model.rows_appended();
  ASSERT_EQ(inserted.size(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 2);
  EXPECT_EQ(count_before_insert, std::vector<int>{0});
  ASSERT_EQ(model.rowCount(), 3);

  struct Cell {
    int row;
    int column;
    const char* text;
  };
  for (const Cell c : {Cell{0, 0, "100"}, Cell{0, 1, "工具箱"}, Cell{0, 2, "0"}, Cell{1, 0, "101"},
                       Cell{1, 1, ""}, Cell{2, 0, "102"}, Cell{2, 1, "工具&amp;栏"}}) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    EXPECT_EQ(model.index(c.row, c.column).data().toString(), QString::fromUtf8(c.text));
  }

  model.rows_appended();  // nothing new: no signal
  EXPECT_EQ(inserted.size(), 1);
}

TEST(KeywordTableModel, CountChangesReachOnlyPublishedRows) {
  KeywordTable table;
  KeywordTableModel model(table);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  table.add_row(gbk("工具一"));
  table.add_row(gbk("工具二"));
  model.rows_appended();
  table.add_row(gbk("工具三"));  // not published yet

  table.set_count(1, "4200");
  model.count_changed(1);
  // Row -1 doesn't exist, row 2 is in the table but not published, and row 3 is beyond both. A
  // signal for any of them would name a cell that the view doesn't know.
  for (const int row : {-1, 2, 3}) model.count_changed(row);

  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex(), model.index(1, 2));
  // The two corners are the same cell, so a view repaints just the count and not the whole row.
  EXPECT_EQ(changed[0][1].toModelIndex(), model.index(1, 2));
  EXPECT_EQ(model.index(1, 2).data().toString(), "4200");
}

TEST(KeywordTableModel, ResetWrapsTheEmptying) {
  KeywordTable table;
  KeywordTableModel model(table);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const char* k : {"工具一", "工具二"}) table.add_row(gbk(k));
  model.rows_appended();

  std::vector<std::string> events;
  QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset,
                   [&] { events.push_back("begin " + std::to_string(model.rowCount())); });
  QObject::connect(&model, &QAbstractItemModel::modelReset,
                   [&] { events.push_back("end " + std::to_string(model.rowCount())); });
  // The change is passed in as a function so that it runs between the two reset signals: the rows
  // are still there at the first and gone at the second.
  model.reset([&] {
    events.push_back("change");
    table.remove_all_rows();
  });
  // The extra parentheses are needed because the macro would take the commas inside the braces as
  // separators between its arguments.
  EXPECT_EQ(events, (std::vector<std::string>{"begin 2", "change", "end 0"}));

  // A failing change still ends the reset.
  EXPECT_THROW(model.reset([] { throw std::runtime_error("no"); }), std::runtime_error);
  // The failing call first records "begin 0", so "end 0" can be last only if the reset was closed
  // despite the exception. Otherwise attached views would wait for an end that never comes.
  EXPECT_EQ(events.back(), "end 0");
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// A forum post that the community site holds open for seconds leaves the window working: its
// timers fire, it says what it waits for, and only when the post is done does Start come back,
// with the completion's text.
TEST(MainWindowShare, AHeldPostLeavesTheWindowWorkingAndStartWaitsForIt) {
  std::map<std::string, SearchNode> graph;
  // A page yields at most kRelatedLimit rows: the seed's page and row 0's page make the 502.
  SearchNode seed_page{{}, ""};
  SearchNode first_row_page{{}, ""};
  for (int i = 0; i < 502; ++i) {
    (i < static_cast<int>(kRelatedLimit) ? seed_page : first_row_page)
        .related.push_back("工具" + std::to_string(i));
  }
  graph["工具"] = seed_page;
  graph["工具0"] = first_row_page;
  SearchService service(graph);  // every other keyword: a page with nothing on it
  std::atomic<int> posts{0};
  // The post is answered before its body is read: the stand-in's form parser takes no more
  // than 8 KiB, and the share is larger.
  testing::LocalHttpServer site([&](httplib::Server& server) {
    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
      if (req.path != "/send.php") return httplib::Server::HandlerResponse::Unhandled;
      ++posts;
      std::this_thread::sleep_for(std::chrono::seconds(5));
      res.set_content("ok", "text/html");
      return httplib::Server::HandlerResponse::Handled;
    });
  });
  TForm2 form(service.host(), site.host());
  form.show();
  auto* btn1 = child<QPushButton>(form, "btn1");
  QTest::mouseClick(btn1, Qt::LeftButton);
  // The walk's ticks, as fast as the pages come.
  for (int tick = 0; tick < 100000 && form.crawl().end() == CrawlEnd::running; ++tick) {
    form.Timer1Timer();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(form.crawl().end(), CrawlEnd::completed);
  EXPECT_EQ(panel_text(form, "stat3", "panel1"), "查询完毕！！，正在分享到论坛…");
  EXPECT_FALSE(btn1->isEnabled());

  int fired = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] { ++fired; });
  beat.start(50);
  QTest::qWait(1000);
  EXPECT_GE(fired, 5);  // a blocked window would fire once, after the post
  EXPECT_FALSE(btn1->isEnabled());

  ASSERT_TRUE(QTest::qWaitFor([&] { return btn1->isEnabled(); }, 15000));
  EXPECT_EQ(panel_text(form, "stat3", "panel1"), "查询完毕！！");
  EXPECT_EQ(posts.load(), 1);
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// The progress bar keeps its last drawing while what it shows stays the same: through ranges
// and values that do and do not change the drawing, it looks as a plain bar in its state does.
TEST(SteadyProgressBar, LooksAsAPlainBarInTheSameState) {
  struct State {
    int minimum;
    int maximum;
    int value;
  };
  const State states[] = {{0, 1, 0},         {1, 1'000'000, 3},  {1, 1'000'010, 3},
                          {1, 1'000'010, 4}, {1, 20, 10},        {1, 20, 20},
                          {1, 21, 20},       {1, 10'000, 5'000}, {1, 10'000, 5'001},
                          {5, 5, 5},         {0, 1, 0}};
  // With its text shown too (the window hides it): the percentage changes within one look of
  // the bar.
  for (const bool text : {false, true}) {
    SCOPED_TRACE(text ? "text" : "no text");
    SteadyProgressBar steady;
    QProgressBar plain;
    for (QProgressBar* bar : {static_cast<QProgressBar*>(&steady), &plain}) {
      bar->resize(829, 17);
      bar->setTextVisible(text);
    }
    for (const State& s : states) {
      SCOPED_TRACE(std::to_string(s.minimum) + ".." + std::to_string(s.maximum) + " at " +
                   std::to_string(s.value));
      steady.show_progress(s.minimum, s.maximum, s.value);
      plain.setRange(s.minimum, s.maximum);
      plain.setValue(s.value);
      EXPECT_EQ(steady.minimum(), s.minimum);
      EXPECT_EQ(steady.maximum(), s.maximum);
      EXPECT_EQ(steady.value(), s.value);
      EXPECT_TRUE(steady.grab().toImage() == plain.grab().toImage());
    }
  }
}

// A new range and value that leave the drawing as it was ask no repaint of the bar (nor of what
// stands behind it); one that moves the bar's end does.
TEST(SteadyProgressBar, RepaintsOnlyWhenItsDrawingChanges) {
  SteadyProgressBar bar;
  bar.resize(829, 17);
  bar.setTextVisible(false);
  bar.show_progress(1, 1'000'000, 3);
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  QCoreApplication::processEvents();  // its first drawing
  struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      count += event->type() == QEvent::Paint ? 1 : 0;
      return false;
    }
  } paints;
  bar.installEventFilter(&paints);
  struct Step {
    int maximum;
    int value;
    int paints;  // after the step
  };
  const Step steps[] = {{1'000'010, 3, 0}, {1'000'020, 4, 0}, {1'000'020, 600'000, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.maximum) + " at " + std::to_string(s.value));
    bar.show_progress(1, s.maximum, s.value);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, s.paints);
    EXPECT_EQ(bar.maximum(), s.maximum);
  }
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// Keys move the selected row as in a list, and the list follows it.
TEST(KeywordListView, KeysMoveTheSelectedRowAndTheListFollows) {
  QStandardItemModel model(60, 3);
  for (int r = 0; r < 60; ++r) model.setItem(r, 1, new QStandardItem(QString::number(r)));
  KeywordListView view;
  view.setModel(&model);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.resize(400, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const int fit = view.viewport()->height() / view.rowHeight();
  view.selectRow(0);

  struct Step {
    Qt::Key key;
    int row;
  };
  for (const Step step :
       {Step{Qt::Key_End, 59}, Step{Qt::Key_Up, 58}, Step{Qt::Key_Home, 0}, Step{Qt::Key_Down, 1},
        Step{Qt::Key_PageDown, 1 + fit}, Step{Qt::Key_PageUp, 1}}) {
    SCOPED_TRACE(step.row);
    QTest::keyClick(&view, step.key);
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), step.row);
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(selected.first())));
  }
}

// "导入浏览器 Cookie…" on the list's menu: the file comes from the open dialog; what is wrong
// with it is said in Chinese; the service's cookies it holds go with the crawl's pages, so a
// service that insists on its session cookie answers with results from the first page.
TEST(MainWindowCookies, ImportedFromTheMenuTheyGoWithTheCrawlsPages) {
  SearchService service({{"工具", {{"工具a"}, ""}}}, testing::ServiceRules{.session = true});
  const std::string session = service.new_session();
  testing::TempDir temp;
  const std::string good = temp / "cookies.txt";
  std::ofstream(good) << "Cookie: BAIDUID_BFESS=" << session << "\n";
  const std::string page = temp / "page.html";
  std::ofstream(page) << "<html>nothing here</html>\n";
  const std::string other = temp / "other.txt";
  std::ofstream(other) << ".example.com\tTRUE\t/\tFALSE\t0\tNID\t1\n";

  testing::DesktopRecorder desktop;
  TForm2 form(service.host());
  QAction* import = child<QAction>(form, "N7");
  EXPECT_EQ(import->text(), "导入浏览器 Cookie…");
  const struct {
    std::optional<std::string> file;  // nothing: the dialog is cancelled
    std::optional<QString> message;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {temp / "missing.txt",
       QString::fromStdString("无法读取 Cookie 文件 " + (temp / "missing.txt") +
                              "：没有那个文件或目录")},
      {page, QStringLiteral("这个文件既不是 cookies.txt，也不是一行 Cookie。")},
      {other, QStringLiteral("这个文件里没有 127.0.0.1 的 Cookie。")},
      {good, QStringLiteral("已导入 127.0.0.1 的 Cookie 1 个。")},
  };
  std::size_t shown = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.value_or("cancelled"));
    desktop.open_answer =
        c.file ? std::optional<QString>(QString::fromStdString(*c.file)) : std::nullopt;
    import->trigger();
    if (c.message) {
      ASSERT_EQ(desktop.messages().size(), ++shown);
      EXPECT_EQ(desktop.messages().back(), *c.message);
    } else {
      EXPECT_EQ(desktop.messages().size(), shown);
    }
  }
  EXPECT_EQ(desktop.open_captions.size(), std::size(cases));

  // Pages half a second apart, no suffix queries: the session's pace is kept.
  child<QSlider>(form, "TrackBar1")->setValue(500);
  child<QCheckBox>(form, "chk2")->setChecked(false);
  auto* btn1 = child<QPushButton>(form, "btn1");
  QTest::mouseClick(btn1, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return btn1->isEnabled(); }, kCrawlWaitMs));
  EXPECT_EQ(form.crawl().table().row_count(), 1);
  EXPECT_EQ(service.verification_pages(), 0);
  for (const std::string& line : service.cookie_lines()) {
    EXPECT_EQ(line, "BAIDUID_BFESS=" + session);
  }
}

}  // namespace
}  // namespace vantorel
