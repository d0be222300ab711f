// The main window's walk settings through its real widgets: the origin columns shown and
// hidden from the list header's menu, and the "设置…" dialog whose limits and choices reach
// the next Start and come back with a restored journal.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/desktop_seam.h"
#include "mining/Unit2.h"
#include "mining/core/journal.h"
#include "mining/keyword_list_view.h"
#include "mining/settings_dialog.h"
#include "support/child.h"
#include "support/desktop_recorder.h"
#include "support/layout_checks.h"
#include "support/search_service.h"
#include "support/serp_page.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::child;
using testing::serp_page;
using Texts = std::vector<QString>;

struct WalkSettings : ::testing::Test {
  testing::DesktopRecorder desktop;
  // Start sends nothing but to loopback, where nothing listens on port 9.
  TForm2 form{"127.0.0.1:9"};
  KeywordListView* lv1 = child<KeywordListView>(form, "lv1");
  QHeaderView* header = lv1->horizontalHeader();

  // A completed table: the seed's page brings 工具a and 工具b, their pages 工具a1 and 工具b1.
  void complete() {
    form.crawl().table().origin_seed = gbk("工具");  // as Start sets it
    const std::uint32_t generation = form.crawl().generation;
    form.getstr(Tmyhttpget{"", "-1", generation, 0}, serp_page({"工具a", "工具b"}));
    form.getstr(Tmyhttpget{"", "0", generation, 1}, serp_page({"工具a1"}, "5"));
    form.getstr(Tmyhttpget{"", "1", generation, 2}, serp_page({"工具b1"}, "7"));
    form.crawl().table().querydone = 1;
  }
  Texts column(int c) const {
    Texts out;
    for (int r = 0; r < lv1->model()->rowCount(); ++r) {
      out.push_back(lv1->model()->index(r, c).data().toString());
    }
    return out;
  }
  QMenu* right_click_header() {
    const QPoint at(10, header->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &event);
    return child<QMenu>(form, "lv1_header_menu");
  }
  void click_header(int section) {
    // Scrolled so that the section's start shows.
    lv1->horizontalScrollBar()->setValue(header->sectionPosition(section));
    const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  SettingsDialog* open_settings() {
    child<QAction>(form, "N8")->trigger();
    auto* dialog = form.findChild<SettingsDialog*>(QStringLiteral("settings_dialog"));
    EXPECT_TRUE(dialog && dialog->isVisible());
    return dialog;
  }
};

TEST_F(WalkSettings, TheHeaderMenuShowsAndHidesTheOriginColumnsWhichSortAscending) {
  complete();
  form.show();
  QMenu* menu = right_click_header();
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->isVisible());
  Texts captions;
  for (QAction* item : menu->actions()) {
    captions.push_back(item->text());
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
  }
  EXPECT_EQ(captions, (Texts{"来源", "上级关键词", "层级"}));
  // Chosen with the pointer, as a user does.
  QAction* source = child<QAction>(form, "lv1_column3");
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(source).center());
  EXPECT_FALSE(menu->isVisible());
  child<QAction>(form, "lv1_column4")->trigger();
  child<QAction>(form, "lv1_column5")->trigger();
  EXPECT_TRUE(source->isChecked());
  EXPECT_EQ(lv1->shown_columns(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  const int widths[] = {150, 430, 200, 80, 200, 50};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(lv1->columnWidth(c), widths[c]) << c;
  Texts shown;
  for (const TableColumn& c : form.shown_columns()) shown.push_back(QString::fromUtf8(c.caption));
  EXPECT_EQ(shown, (Texts{"序号", "关键词", "百度收录量", "来源", "上级关键词", "层级"}));

  EXPECT_EQ(column(1), (Texts{"工具a", "工具b", "工具a1", "工具b1"}));
  EXPECT_EQ(column(3), (Texts{"相关搜索", "相关搜索", "相关搜索", "相关搜索"}));
  EXPECT_EQ(column(4), (Texts{"工具", "工具", "工具a", "工具b"}));
  EXPECT_EQ(column(5), (Texts{"1", "1", "2", "2"}));
  if (const char* shots = std::getenv("VANTOREL_SCREENSHOT_DIR")) {
    form.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/origin-columns.png"));
  }

  // By count, then by depth: the depths ascend and rows of one depth keep the count order.
  click_header(2);
  EXPECT_EQ(column(1), (Texts{"工具a1", "工具b1", "工具a", "工具b"}));
  click_header(4);  // by parent: the seed's rows, then by their parent's serial
  EXPECT_EQ(column(1), (Texts{"工具a", "工具b", "工具a1", "工具b1"}));
  click_header(2);
  click_header(5);
  EXPECT_EQ(column(1), (Texts{"工具a", "工具b", "工具a1", "工具b1"}));
  EXPECT_TRUE(desktop.messages().empty());

  // Hidden again from the menu: the design's columns as they were.
  right_click_header();
  for (const char* name : {"lv1_column3", "lv1_column4", "lv1_column5"}) {
    child<QAction>(form, name)->trigger();
  }
  menu->hide();
  EXPECT_EQ(lv1->shown_columns(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(header->length(), 780);
}

TEST_F(WalkSettings, TheDialogsLimitsAndChoiceReachTheNextStart) {
  form.show();
  SettingsDialog* dialog = open_settings();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isModal());
  for (const std::string& fault : testing::layout_faults(*dialog)) ADD_FAILURE() << fault;
  if (const char* shots = std::getenv("VANTOREL_SCREENSHOT_DIR")) {
    dialog->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/settings-dialog.png"));
  }
  auto* depth = child<QLineEdit>(*dialog, "edt_depth");
  auto* rows = child<QLineEdit>(*dialog, "edt_rows");
  auto* exclude = child<QLineEdit>(*dialog, "edt_exclude");
  auto* only = child<QCheckBox>(*dialog, "chk_suggest_only");
  // Empty by default: the design's unbounded walk.
  EXPECT_TRUE(depth->text().isEmpty() && rows->text().isEmpty() && exclude->text().isEmpty());
  EXPECT_FALSE(only->isChecked());

  // A number out of its range is said, and the dialog stays.
  const struct {
    const char* depth;
    const char* rows;
    const char* message;
  } wrong[] = {
      {"0", "", "最大层级应为 1 到 1000 的整数，留空则不限。"},
      {"2x", "", "最大层级应为 1 到 1000 的整数，留空则不限。"},
      {"1001", "", "最大层级应为 1 到 1000 的整数，留空则不限。"},
      {"", "-3", "最多行数应为 1 到 2147483647 的整数，留空则不限。"},
      {"", "2147483648", "最多行数应为 1 到 2147483647 的整数，留空则不限。"},
  };
  for (const auto& w : wrong) {
    depth->setText(QString::fromUtf8(w.depth));
    rows->setText(QString::fromUtf8(w.rows));
    QTest::mouseClick(child<QPushButton>(*dialog, "btn_ok"), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible()) << w.depth << "/" << w.rows;
  }
  Texts said;
  for (const auto& w : wrong) said.push_back(QString::fromUtf8(w.message));
  EXPECT_EQ(desktop.messages(), said);

  depth->clear();
  QTest::keyClicks(depth, "2");
  rows->setText(" 3 ");
  QTest::keyClicks(exclude, "Pro");
  exclude->insert(QStringLiteral("，钢"));
  QTest::mouseClick(only, Qt::LeftButton, {}, QPoint(6, only->height() / 2));
  QTest::mouseClick(child<QPushButton>(*dialog, "btn_ok"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.findChild<SettingsDialog*>(); }, 2000));
  auto* chk5 = child<QCheckBox>(form, "chk5");
  EXPECT_TRUE(chk5->isChecked());  // suggestions alone need the suggestions
  const StartChoices expected{WalkLimits{2, 3, {"Pro", gbk("钢")}}, true};
  EXPECT_EQ(form.start_choices(), expected);

  QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
  EXPECT_EQ(form.crawl().settings().limits, expected.limits);
  EXPECT_TRUE(form.crawl().settings().suggest_only);
  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);

  // Opened again it shows them; cancelled it changes nothing.
  dialog = open_settings();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(child<QLineEdit>(*dialog, "edt_depth")->text(), "2");
  EXPECT_EQ(child<QLineEdit>(*dialog, "edt_rows")->text(), "3");
  EXPECT_EQ(child<QLineEdit>(*dialog, "edt_exclude")->text(), "Pro,钢");
  EXPECT_TRUE(child<QCheckBox>(*dialog, "chk_suggest_only")->isChecked());
  child<QLineEdit>(*dialog, "edt_rows")->clear();
  QTest::mouseClick(child<QPushButton>(*dialog, "btn_cancel"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.findChild<SettingsDialog*>(); }, 2000));
  EXPECT_EQ(form.start_choices(), expected);

  // Without "下拉词" there is no walk by them alone; the limits stay.
  QTest::mouseClick(chk5, Qt::LeftButton, {}, QPoint(6, chk5->height() / 2));
  EXPECT_FALSE(form.start_choices().suggest_only);
  QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
  EXPECT_FALSE(form.crawl().settings().suggest_only);
  EXPECT_FALSE(form.crawl().settings().suggest);
  EXPECT_EQ(form.crawl().settings().limits, expected.limits);
}

// An unfinished crawl's journal brings its limits and its walk by suggestions alone back into
// the window, which goes on with them.
TEST(WalkSettingsRestore, ARestoredCrawlShowsItsLimitsAndGoesOnWithThem) {
  testing::SearchService service({{"工具", {{"工具箱", "工具书"}, "9", {"工具 推荐"}}},
                                  {"工具箱", {{}, "1", {"工具箱 钢", "工具箱 pro"}}},
                                  {"工具书", {{}, "2"}},
                                  {"工具 推荐", {{}, "3", {"工具 推荐 大"}}},
                                  {"工具箱 钢", {{}, "4"}}});
  const std::string journal = window_journal_path();
  make_journal_folder(journal);
  const WalkLimits limits{1, 0, {"PRO"}};
  {
    JournalWriter writer(journal);
    writer.started(CrawlSettings{gbk("工具"), 100, false, true, false, true, limits});
    writer.row_added(1, gbk("工具 推荐"), RowOrigin{RowSource::suggestion, 0, 1});
    writer.row_handled(0);
  }
  const QuestionAsker old_asker = set_ask_question([](QWidget*, const QString&) { return true; });
  testing::DesktopRecorder desktop;
  TForm2 form(service.host());
  form.show();
  auto* btn1 = child<QPushButton>(form, "btn1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !btn1->isEnabled(); }, 5000));
  set_ask_question(old_asker);
  EXPECT_TRUE(child<QCheckBox>(form, "chk5")->isChecked());
  EXPECT_EQ(form.start_choices(), (StartChoices{limits, true}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return btn1->isEnabled(); }, 20000));
  EXPECT_EQ(form.crawl().end(), CrawlEnd::completed);
  // Depth 1 holds the walk to the seed's own suggestions; no results page is asked for.
  KeywordTable& table = form.crawl().table();
  ASSERT_EQ(table.row_count(), 1);
  EXPECT_EQ(table.keyword(0), gbk("工具 推荐"));
  EXPECT_TRUE(service.queries().empty());
  form.close();
}

}  // namespace
}  // namespace vantorel
