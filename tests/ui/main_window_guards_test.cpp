// What the main window guards, through its real widgets: the seed box while a crawl reads it,
// Stop with nothing running, a table changed since its export, a stopped crawl's journal, a
// table changed after its save, and the export dialog as the window's own modal dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/atomic_file.h"
#include "app/desktop_seam.h"
#include "export/Unit3.h"
#include "mining/Unit2.h"
#include "mining/core/journal.h"
#include "mining/keyword_list_view.h"
#include "program/windows.h"
#include "support/child.h"
#include "support/desktop_recorder.h"
#include "support/search_service.h"
#include "support/serp_page.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::child;
using testing::TempDir;

QString panel(const QWidget& form, const char* name) {
  return child<QLabel>(*child(form, "stat3"), name)->text();
}

// Answers Yes to the questions that start with `yes_to`, No to the rest, and keeps them all.
struct Questions {
  std::vector<QString> asked;
  QuestionAsker old;
  explicit Questions(std::vector<QString> yes_to) {
    old = set_ask_question([this, yes_to](QWidget*, const QString& text) {
      asked.push_back(text);
      for (const QString& start : yes_to) {
        if (text.startsWith(start)) return true;
      }
      return false;
    });
  }
  ~Questions() { set_ask_question(old); }
  Questions(const Questions&) = delete;
  Questions& operator=(const Questions&) = delete;
};

const QString kRestore = QStringLiteral("上次的关键词表没有保存");
const QString kStartOver = QStringLiteral("当前关键词表尚未保存");

// A journal left in the window's place: two rows, then how the crawl ended.
void leave_journal(bool completed, int delay) {
  const std::string journal = window_journal_path();
  make_journal_folder(journal);
  JournalWriter writer(journal);
  writer.started(CrawlSettings{gbk("工具"), delay, false, false});
  writer.row_added(1, gbk("工具箱"));
  writer.row_added(2, gbk("工具书"));
  writer.row_handled(0);
  writer.count_set(1, "300");
  writer.row_handled(1);
  writer.positions(1, 1, 1);
  if (completed) {
    writer.completed();
  } else {
    writer.stopped();
  }
}

TEST(MainWindowGuards, TheSeedBoxHoldsStillWhileACrawlRuns) {
  testing::SearchService service({{"工具", {{"工具箱", "工具书"}, ""}}});
  service.delay("工具箱", 5s);  // the crawl cannot complete
  TForm2 form(service.host());
  form.show();
  auto* edt1 = child<QLineEdit>(form, "edt1");
  QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
  EXPECT_TRUE(edt1->isReadOnly());
  edt1->setFocus();
  QTest::keyClicks(edt1, "xyz");
  QTest::keyClick(edt1, Qt::Key_Backspace);
  EXPECT_EQ(edt1->text(), QStringLiteral("工具"));

  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
  EXPECT_FALSE(edt1->isReadOnly());
  edt1->end(false);
  QTest::keyClicks(edt1, "x");
  EXPECT_EQ(edt1->text(), QStringLiteral("工具x"));
}

TEST(MainWindowGuards, StopWithNothingRunningChangesOnlyTheStatus) {
  testing::DesktopRecorder desktop;
  TForm2 form("search.test");
  TForm3 form3(form.crawl().table());
  connect_windows(nullptr, form, &form3, nullptr);
  form.show();
  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
  EXPECT_EQ(panel(form, "panel1"), QStringLiteral("停止查询！！"));
  EXPECT_EQ(form.crawl().end(), CrawlEnd::idle);
  EXPECT_TRUE(child<QPushButton>(form, "btn1")->isEnabled());
  EXPECT_FALSE(child<QLineEdit>(form, "edt1")->isReadOnly());
  // Save stays refused: no crawl has ended.
  QTest::mouseClick(child<QPushButton>(form, "btn3"), Qt::LeftButton);
  EXPECT_EQ(desktop.messages(), std::vector<QString>{"保存操作需等待查询完毕才能执行！"});
  EXPECT_FALSE(form3.isVisible());
}

// A count that came after the export (a page asked for before Stop) makes the table unsaved
// again: Start asks before it empties it.
TEST(MainWindowGuards, StartAsksWhenOnlyACountChangedSinceTheExport) {
  testing::SearchService service({{"工具", {{"工具箱", "工具书"}, ""}}, {"工具箱", {{}, "77"}}});
  service.delay("工具箱", 1500ms);
  testing::DesktopRecorder desktop;
  const TempDir out;
  desktop.answer = QString::fromStdString(out / "table");
  TForm2 form(service.host());
  TForm3 form3(form.crawl().table());
  connect_windows(nullptr, form, &form3, nullptr);
  form.show();
  child<QSlider>(form, "TrackBar1")->setValue(100);
  const QAbstractItemModel& model = *child<KeywordListView>(form, "lv1")->model();
  QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !service.queries().empty() && model.rowCount() == 2; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto q = service.queries();
        return std::find(q.begin(), q.end(), "工具箱") != q.end();
      },
      10000));
  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(form, "btn3"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(form3, "btn1"), Qt::LeftButton);
  ASSERT_TRUE(std::filesystem::exists(out / "table.csv"));
  form3.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.crawl().table().count(0) == "77"; }, 10000));

  Questions questions({});
  QTest::mouseClick(child<QPushButton>(form, "btn1"), Qt::LeftButton);
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_TRUE(questions.asked[0].startsWith(kStartOver));
  EXPECT_EQ(model.rowCount(), 2);  // No: the table stays
}

TEST(MainWindowGuards, AStoppedCrawlsJournalComesBackStoppedWithItsDelay) {
  testing::SearchService service({{"工具书", {{}, "5"}}});
  leave_journal(false, 1200);
  const Questions questions({kRestore});
  TForm2 form(service.host());
  form.show();
  const QAbstractItemModel& model = *child<KeywordListView>(form, "lv1")->model();
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 2; }, 5000));
  EXPECT_EQ(form.crawl().end(), CrawlEnd::stopped);
  EXPECT_EQ(form.crawl().table().querydone, 0);
  EXPECT_TRUE(child<QPushButton>(form, "btn1")->isEnabled());
  EXPECT_FALSE(child<QTimer>(form, "Timer1")->isActive());
  EXPECT_FALSE(child<QTimer>(form, "tmr1")->isActive());
  EXPECT_EQ(child<QLineEdit>(form, "edt1")->text(), QStringLiteral("工具"));
  EXPECT_FALSE(child<QCheckBox>(form, "chk2")->isChecked());
  EXPECT_EQ(child<QSlider>(form, "TrackBar1")->value(), 1200);
  EXPECT_EQ(panel(form, "panel2"), QStringLiteral("延时：1200毫秒"));
  EXPECT_EQ(panel(form, "panel1"), QStringLiteral("停止查询！！"));
  EXPECT_EQ(form.crawl().walk_period, 1200);
  QApplication::processEvents();
  EXPECT_TRUE(service.queries().empty());
  EXPECT_EQ(model.index(0, 2).data().toString(), "300");
}

TEST(MainWindowGuards, ATableChangedAfterItsSaveIsJournaledAgain) {
  leave_journal(true, 500);
  const std::string journal = window_journal_path();
  testing::DesktopRecorder desktop;
  const TempDir out;
  desktop.answer = QString::fromStdString(out / "saved");
  const Questions questions({kRestore});
  TForm2 form("search.test");
  TForm3 form3(form.crawl().table());
  connect_windows(nullptr, form, &form3, nullptr);
  form.show();
  auto* lv1 = child<KeywordListView>(form, "lv1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return lv1->model()->rowCount() == 2; }, 5000));
  QTest::mouseClick(child<QPushButton>(form, "btn3"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(form3, "btn1"), Qt::LeftButton);
  form3.close();
  ASSERT_FALSE(std::filesystem::exists(journal));

  lv1->selectRow(0);
  child<QAction>(form, "N1")->trigger();
  ASSERT_EQ(lv1->model()->rowCount(), 1);
  ASSERT_TRUE(std::filesystem::exists(journal));
  KeywordTable replayed;
  const JournalReplay replay = replay_journal(journal, replayed);
  EXPECT_TRUE(replay.complete);
  ASSERT_EQ(replayed.row_count(), 1);
  EXPECT_EQ(replayed.keyword(0), gbk("工具书"));
  EXPECT_EQ(replayed.row(0).serial, 2);
  EXPECT_EQ(journal_rows(journal), 1);
}

TEST(MainWindowGuards, TheExportDialogIsTheMainWindowsModalDialog) {
  TForm2 form("search.test");
  TForm3 form3(form.crawl().table());
  connect_windows(nullptr, form, &form3, nullptr);
  form.getstr(Tmyhttpget{"", "-1", form.crawl().generation, 0}, testing::serp_page({"工具a"}));
  form.crawl().table().querydone = 1;
  form.show();
  EXPECT_EQ(form3.parentWidget(), &form);
  EXPECT_TRUE(form3.isWindow());
  EXPECT_EQ(form3.windowModality(), Qt::WindowModal);
  EXPECT_EQ(form3.windowTitle(), QStringLiteral("保存对话框"));

  auto* btn3 = child<QPushButton>(form, "btn3");
  QTest::mouseClick(btn3, Qt::LeftButton);
  ASSERT_TRUE(form3.isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), &form3);
  QTest::keyClick(&form3, Qt::Key_Escape);
  EXPECT_FALSE(form3.isVisible());

  // "隐藏窗口(&H)" hides the main window: its dialog goes with it.
  QTest::mouseClick(btn3, Qt::LeftButton);
  ASSERT_TRUE(form3.isVisible());
  form.hide();
  EXPECT_FALSE(form3.isVisible());
}

}  // namespace
}  // namespace vantorel
