// The commands on the keyword table in the main window: sort by header click, the popup menu
// (look-ups and delete), Save and the export dialog, each with its gate.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/atomic_file.h"
#include "app/desktop_seam.h"
#include "export/Unit3.h"
#include "export/core/export_writer.h"
#include "export/core/table_file.h"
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

using testing::child;
using testing::serp_page;
using testing::TempDir;

struct TableCommands : ::testing::Test {
  testing::DesktopRecorder desktop;
  TForm2 form{"search.test"};
  TForm3 form3{form.crawl().table()};
  KeywordListView* lv1 = child<KeywordListView>(form, "lv1");
  testing::TempDir temp;
  const std::filesystem::path dir = temp.path();

  void SetUp() override { connect_windows(nullptr, form, &form3, nullptr); }

  // A completed table of keywords (UTF-8) with their counts.
  void complete_with(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::vector<std::string> keywords;
    for (const auto& row : rows) keywords.push_back(row.first);
    const std::uint32_t generation = form.crawl().generation;
    form.getstr(Tmyhttpget{"", "-1", generation, 0}, serp_page(keywords));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto index = static_cast<std::int32_t>(i);
      form.getstr(
          Tmyhttpget{"", std::to_string(i), generation, form.crawl().table().row(index).serial},
          serp_page({}, rows[i].second));
    }
    form.crawl().table().querydone = 1;
  }
  std::vector<QString> column(int c) const {
    std::vector<QString> out;
    for (int r = 0; r < lv1->model()->rowCount(); ++r) {
      out.push_back(lv1->model()->index(r, c).data().toString());
    }
    return out;
  }
  void click_header(int section) {
    QHeaderView* header = lv1->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(TableCommands, RefusedUntilTheCrawlCompletes) {
  click_header(1);
  child<QAction>(form, "N1")->trigger();
  child<QPushButton>(form, "btn3")->click();
  child<QAction>(form, "N6")->trigger();  // no row selected: nothing at all
  EXPECT_EQ(desktop.messages(),
            (std::vector<QString>{QStringLiteral("排序操作需等待查询完毕才能执行！"),
                                  QStringLiteral("删除关键词操作需等待查询完毕才能执行！"),
                                  QStringLiteral("保存操作需等待查询完毕才能执行！")}));
  EXPECT_TRUE(desktop.addresses().empty());
  EXPECT_FALSE(form3.isVisible());
}

TEST_F(TableCommands, HeaderClicksSortAscendingByCountOrSerial) {
  complete_with({{"工具a", "10"}, {"工具b", "9"}, {"工具c", "0"}, {"工具d", "1,000"}});
  click_header(2);
  EXPECT_EQ(column(2), (std::vector<QString>{"0", "9", "10", "1000"}));
  click_header(2);  // no toggle
  EXPECT_EQ(column(2), (std::vector<QString>{"0", "9", "10", "1000"}));
  click_header(1);  // the keyword column does not sort
  EXPECT_EQ(column(0), (std::vector<QString>{"3", "2", "1", "4"}));
  if (const char* shots = std::getenv("VANTOREL_SCREENSHOT_DIR")) {
    form.show();
    lv1->selectRow(1);
    form.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/sorted-by-count.png"));
  }
  click_header(0);
  EXPECT_EQ(column(0), (std::vector<QString>{"1", "2", "3", "4"}));
  EXPECT_TRUE(desktop.messages().empty());
}

TEST_F(TableCommands, TheSelectedRowStaysSelectedThroughHeaderSorts) {
  complete_with({{"工具a", "10"}, {"工具b", "9"}, {"工具c", "0"}, {"工具d", "1,000"}});
  const QRect cell = lv1->visualRect(lv1->model()->index(0, 1));
  QTest::mouseClick(lv1->viewport(), Qt::LeftButton, {}, cell.center());
  const auto selected = [&] { return lv1->selectionModel()->selectedRows().value(0).row(); };
  ASSERT_EQ(selected(), 0);

  click_header(2);  // 工具a moves to the third row
  EXPECT_EQ(column(2), (std::vector<QString>{"0", "9", "10", "1000"}));
  EXPECT_EQ(selected(), 2);
  child<QAction>(form, "N6")->trigger();
  EXPECT_EQ(desktop.addresses(),
            std::vector<std::string>{"http://search.test/s?wd=%B9%A4%BE%DF%61"});

  click_header(0);  // back in serial order
  EXPECT_EQ(selected(), 0);
  click_header(2);
  child<QAction>(form, "N1")->trigger();
  EXPECT_EQ(column(1), (std::vector<QString>{"工具c", "工具b", "工具d"}));
}

TEST_F(TableCommands, PopupMenuLooksUpAndDeletesTheSelectedRow) {
  complete_with({{"工具", "100"}, {"工具箱", "5"}, {"工具书", "7"}});
  QMenu* menu = child<QMenu>(form, "PopupMenu1");
  std::vector<QString> captions;
  for (QAction* a : menu->actions()) captions.push_back(a->text());
  EXPECT_EQ(captions,
            (std::vector<QString>{QStringLiteral("到百度搜索"), QStringLiteral("到谷歌搜索"),
                                  QStringLiteral("到百度指数"), QStringLiteral("删除关键词"),
                                  QString(),  // the separator before the program's own items
                                  QStringLiteral("导入浏览器 Cookie…"), QStringLiteral("设置…")}));

  // A right click on a row selects it and opens the menu there.
  const QRect cell = lv1->visualRect(lv1->model()->index(2, 1));
  QContextMenuEvent right_click(QContextMenuEvent::Mouse, cell.center(),
                                lv1->viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(lv1->viewport(), &right_click);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(lv1->selectionModel()->selectedRows().value(0).row(), 2);
  menu->hide();

  lv1->selectRow(0);
  child<QAction>(form, "N6")->trigger();
  child<QAction>(form, "N2")->trigger();
  child<QAction>(form, "N3")->trigger();
  ASSERT_EQ(desktop.addresses().size(), 3u);
  EXPECT_EQ(desktop.addresses()[0], "http://search.test/s?wd=%B9%A4%BE%DF");
  EXPECT_NE(desktop.addresses()[1].find("/search?q=%B9%A4%BE%DF"), std::string::npos);
  EXPECT_NE(desktop.addresses()[2].find("/main/word.php?word=%B9%A4%BE%DF"), std::string::npos);

  lv1->selectRow(1);
  child<QAction>(form, "N1")->trigger();
  EXPECT_EQ(column(0), (std::vector<QString>{"1", "3"}));
  EXPECT_TRUE(form.crawl().table().is_seen(gbk("工具箱")));
}

TEST_F(TableCommands, TheDeleteKeyOnTheListDeletesTheSelectedRowWithTheSameGate) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  lv1->setFocus();
  QTest::keyClick(lv1, Qt::Key_Delete);
  EXPECT_EQ(desktop.messages(),
            (std::vector<QString>{QStringLiteral("删除关键词操作需等待查询完毕才能执行！")}));

  desktop.seen.clear();
  complete_with({{"工具", "100"}, {"工具箱", "5"}, {"工具书", "7"}});
  lv1->setFocus();
  QTest::keyClick(lv1, Qt::Key_Delete);  // no row selected: nothing
  EXPECT_EQ(column(0), (std::vector<QString>{"1", "2", "3"}));
  lv1->selectRow(1);
  QTest::keyClick(lv1, Qt::Key_Delete);
  EXPECT_EQ(column(0), (std::vector<QString>{"1", "3"}));
  EXPECT_TRUE(desktop.seen.empty());
  // The key belongs to the list: in the seed box it deletes text, not a row.
  auto* seed = child<QLineEdit>(form, "edt1");
  seed->setFocus();
  seed->setCursorPosition(0);
  QTest::keyClick(seed, Qt::Key_Delete);
  EXPECT_EQ(seed->text(), QStringLiteral("具"));
  EXPECT_EQ(column(0), (std::vector<QString>{"1", "3"}));
}

// A deleted row's place and every row below it are drawn again, and the scroll bar follows the
// shorter list, so what the user sees is what the next click acts on.
TEST_F(TableCommands, DeletingRowsRedrawsTheListBelowThemAndItsScrollBar) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({"工具" + std::to_string(i), std::to_string(i + 1)});
  complete_with(rows);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QWidget* list = lv1->viewport();
  auto screen_matches = [&] {
    QTest::qWait(30);
    const QPoint at = list->mapTo(&form, QPoint());
    const QImage screen =
        form.screen()
            ->grabWindow(form.winId(), at.x(), at.y(), list->width(), list->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    return screen == list->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  lv1->setFocus();
  lv1->selectRow(1);
  QTest::keyClick(lv1, Qt::Key_Delete);
  EXPECT_EQ(column(1).at(1), QStringLiteral("工具2"));
  EXPECT_TRUE(screen_matches());

  QScrollBar* down = lv1->verticalScrollBar();
  down->setValue(down->maximum());
  while (lv1->model()->rowCount() > 3) {
    lv1->selectRow(lv1->model()->rowCount() - 1);
    QTest::keyClick(lv1, Qt::Key_Delete);
  }
  EXPECT_EQ(down->maximum(), 0);
  EXPECT_EQ(down->value(), 0);
  EXPECT_TRUE(screen_matches());
}

TEST_F(TableCommands, SaveShowsTheDialogWhichWritesTheChosenForm) {
  complete_with({{"工具", "100"}, {"工具箱", "0"}});
  child<QPushButton>(form, "btn3")->click();
  EXPECT_TRUE(form3.isVisible());
  // VANTOREL_SCREENSHOT_DIR=<folder> saves a picture of the dialog there.
  if (const char* shots = std::getenv("VANTOREL_SCREENSHOT_DIR")) {
    form3.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/export-dialog.png"));
  }
  EXPECT_TRUE(child<QRadioButton>(form3, "rb3")->isChecked());

  desktop.answer = QString::fromStdString((dir / "out").string());
  child<QPushButton>(form3, "btn1")->click();
  EXPECT_EQ(read(dir / "out.csv"), gbk("序号,关键词,百度收录量\r\n1,工具,100\r\n2,工具箱,0\r\n"));

  child<QRadioButton>(form3, "rb1")->setChecked(true);
  desktop.answer = QString::fromStdString((dir / "out.csv").string());
  child<QPushButton>(form3, "btn1")->click();
  EXPECT_EQ(read(dir / "out.csv.txt"), gbk("1,工具,100\r\n2,工具箱,0\r\n"));
  // The dialog proposes the name chosen last.
  EXPECT_EQ(desktop.proposed.back(), QString::fromStdString((dir / "out").string()));

  desktop.answer.reset();  // cancelled: nothing written
  child<QPushButton>(form3, "btn1")->click();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);

  desktop.answer = QString::fromStdString((dir / "out.csv" / "x").string());  // under a file
  child<QPushButton>(form3, "btn1")->click();
  // Told in the program's own words, with the file.
  ASSERT_EQ(desktop.errors().size(), 1u);
  EXPECT_EQ(desktop.errors()[0].toStdString(),
            "无法写入文件 " + (dir / "out.csv" / "x.txt").string() + "：路径中有一项不是目录");
  // A named pipe is refused, never opened (the write would wait for a reader).
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  desktop.answer = QString::fromStdString((dir / "pipe").string());
  child<QPushButton>(form3, "btn1")->click();
  ASSERT_EQ(desktop.errors().size(), 2u);
  EXPECT_EQ(desktop.errors()[1].toStdString(), "无法写入文件 " + (dir / "pipe.txt").string() +
                                                   "：这不是普通文件（是命名管道、套接字或设备）");
}

// The forms after the design's three, each chosen by a click on its button: one button of the
// six ticked at a time, each file in its form under its extension.
TEST_F(TableCommands, TheDialogWritesTheDetailedCsvTheUtf8CsvAndTheWorkbook) {
  complete_with({{"工具", "100"}, {"工具,箱", "0"}});
  child<QPushButton>(form, "btn3")->click();
  if (const char* shots = std::getenv("VANTOREL_SCREENSHOT_DIR")) {
    form3.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/export-dialog-six.png"));
  }
  const KeywordTable& table = form.crawl().table();
  const struct {
    const char* button;
    const char* file;
    ExportFormat format;
  } cases[] = {
      {"rb4", "out.csv", ExportFormat::full_csv},
      {"rb5", "utf8.csv", ExportFormat::csv_utf8},
      {"rb6", "book.xlsx", ExportFormat::xlsx},
  };
  for (const auto& c : cases) {
    auto* button = child<QRadioButton>(form3, c.button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    ASSERT_TRUE(button->isChecked()) << c.button;
    for (const char* other : {"rb1", "rb2", "rb3", "rb4", "rb5", "rb6"}) {
      if (std::string_view(other) != c.button) {
        EXPECT_FALSE(child<QRadioButton>(form3, other)->isChecked()) << other;
      }
    }
    const std::string chosen = std::string(c.file).substr(0, std::string(c.file).find('.'));
    desktop.answer = QString::fromStdString((dir / chosen).string());
    child<QPushButton>(form3, "btn1")->click();
    const std::string bytes = read(dir / c.file);
    const TableFile back = read_table(bytes, c.file);
    EXPECT_EQ(back.form, &export_form(c.format)) << c.button;
    ASSERT_EQ(back.rows.size(), 2u) << c.button;
    EXPECT_EQ(back.rows[1].keyword, gbk("工具,箱")) << c.button;
    EXPECT_EQ(back.rows[0].count, "100") << c.button;
    if (c.format != ExportFormat::xlsx) {
      EXPECT_EQ(bytes, export_text(table, export_form(c.format))) << c.button;
    } else {
      // The workbook holds the columns the list shows: the design's three.
      EXPECT_FALSE(back.has_origin);
    }
  }
  EXPECT_TRUE(desktop.errors().empty());
}

TEST_F(TableCommands, ClickInTheSeedBoxSelectsTheWholeSeed) {
  auto* edt1 = child<QLineEdit>(form, "edt1");
  edt1->setText(QStringLiteral("工具箱"));
  QTest::mouseClick(edt1, Qt::LeftButton, {}, QPoint(5, 5));
  QCoreApplication::processEvents();
  EXPECT_EQ(edt1->selectedText(), QStringLiteral("工具箱"));
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// A completed table left unsaved comes back when the main window is next shown, and saving it
// removes its journal.
TEST(TableJournal, AnUnsavedTableIsOfferedRestoredAndItsJournalGoesWithTheSave) {
  const std::string journal = window_journal_path();
  make_journal_folder(journal);
  {
    JournalWriter writer(journal);
    writer.started(CrawlSettings{gbk("工具"), 500, true, true});
    writer.row_added(1, gbk("工具箱"));
    writer.row_added(2, gbk("工具书"));
    writer.row_added(3, gbk("工具车"));
    writer.count_set(2, "200");
    writer.reordered({2, 1, 3});
    writer.completed();
  }
  std::vector<QString> questions;
  const QuestionAsker old_asker = set_ask_question([&](QWidget*, const QString& text) {
    questions.push_back(text);
    return true;
  });
  testing::DesktopRecorder desktop;
  const TempDir out;
  desktop.answer = QString::fromStdString(out / "saved");

  TForm2 form("search.test");
  TForm3 form3(form.crawl().table());
  connect_windows(nullptr, form, &form3, nullptr);
  form.show();
  const QAbstractItemModel& model = *child<KeywordListView>(form, "lv1")->model();
  EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 3; }, 5000));
  set_ask_question(old_asker);

  EXPECT_EQ(questions, std::vector<QString>{"上次的关键词表没有保存（3 行），是否恢复？"});
  const std::vector<std::vector<QString>> expected = {
      {"2", "工具书", "200"}, {"1", "工具箱", "0"}, {"3", "工具车", "0"}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(model.index(r, c).data().toString(), expected[r][c]) << r << "," << c;
    }
  }
  EXPECT_TRUE(form.crawl().table().is_seen(gbk("工具车")));

  // Save works on the restored table; once written, the journal is gone.
  QTest::mouseClick(child<QPushButton>(form, "btn3"), Qt::LeftButton);
  EXPECT_TRUE(desktop.messages().empty());
  QTest::mouseClick(child<QPushButton>(form3, "btn1"), Qt::LeftButton);
  EXPECT_TRUE(desktop.errors().empty());
  std::ifstream saved(out / "saved.csv", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}),
            // The export numbers rows by position.
            gbk("序号,关键词,百度收录量\r\n1,工具书,200\r\n2,工具箱,0\r\n3,工具车,0\r\n"));
  EXPECT_FALSE(std::filesystem::exists(journal));
  form3.close();
}

// A crawl cut off by a crash (its journal left mid-walk) goes on when its table is restored,
// with the settings it was started with, and ends with the table of an uninterrupted crawl.
TEST(TableJournal, AnUnfinishedCrawlGoesOnWhenRestoredAndEndsAsAWholeOne) {
  testing::SearchService service({{"工具", {{"工具箱", "工具书"}, "9"}},
                                  {"工具箱", {{"工具箱 钢"}, "1,000"}},
                                  {"工具书", {{}, "200"}},
                                  {"工具箱 钢", {{}, "30"}}});
  const std::string journal = window_journal_path();
  make_journal_folder(journal);
  {
    JournalWriter writer(journal);
    writer.started(CrawlSettings{gbk("工具"), 100, false, true});
    writer.row_added(1, gbk("工具箱"));
    writer.row_added(2, gbk("工具书"));
    writer.row_handled(0);
    writer.positions(1, 1, 1);  // the first row was asked for; its page never came
  }
  const QuestionAsker old_asker = set_ask_question([](QWidget*, const QString&) { return true; });
  testing::DesktopRecorder desktop;
  const TempDir out;
  desktop.answer = QString::fromStdString(out / "saved");

  TForm2 form(service.host());
  TForm3 form3(form.crawl().table());
  connect_windows(nullptr, form, &form3, nullptr);
  form.show();
  auto* btn1 = child<QPushButton>(form, "btn1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !service.queries().empty(); }, 5000));
  set_ask_question(old_asker);
  EXPECT_EQ(child<QLineEdit>(form, "edt1")->text(), "工具");
  EXPECT_FALSE(child<QCheckBox>(form, "chk2")->isChecked());
  EXPECT_EQ(child<QSlider>(form, "TrackBar1")->value(), 100);
  EXPECT_FALSE(btn1->isEnabled());
  EXPECT_EQ(form.crawl().table().querydone, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return btn1->isEnabled(); }, 20000));
  EXPECT_EQ(form.crawl().end(), CrawlEnd::completed);
  // The seed's page was read before the crash: it is not asked for again.
  EXPECT_EQ(service.queries(), (std::vector<std::string>{"工具箱", "工具书", "工具箱 钢"}));

  QTest::mouseClick(child<QPushButton>(form, "btn3"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(form3, "btn1"), Qt::LeftButton);
  EXPECT_TRUE(desktop.errors().empty());
  std::ifstream saved(out / "saved.csv", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}),
            gbk("序号,关键词,百度收录量\r\n1,工具箱,1000\r\n2,工具书,200\r\n3,工具箱 钢,30\r\n"));
  EXPECT_FALSE(std::filesystem::exists(journal));
  form3.close();
}

// Declining the offer keeps the table aside, under a name with its time, for a later look.
TEST(TableJournal, ADeclinedTableIsKeptAside) {
  const std::string journal = window_journal_path();
  make_journal_folder(journal);
  {
    JournalWriter writer(journal);
    writer.started(CrawlSettings{gbk("工具"), 500, true, true});
    writer.row_added(1, gbk("工具箱"));
  }
  const std::string bytes = read_file(journal);
  const QuestionAsker old_asker = set_ask_question([](QWidget*, const QString&) { return false; });
  {
    TForm2 form("search.test");
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(journal); }, 5000));
  }
  set_ask_question(old_asker);
  int aside = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(journal).parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("journal.2") && read_file(entry.path().string()) == bytes) {
      ++aside;
      std::filesystem::remove(entry.path());
    }
  }
  EXPECT_EQ(aside, 1);
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// A stopped crawl's table is the user's work: Save writes it, and Start asks before it
// empties a table not yet saved (No, the default, keeps it).
TEST(StoppedTable, CanBeSavedAndIsNotEmptiedWithoutAsking) {
  testing::SearchService service({{"工具", {{"工具箱", "工具书"}, ""}}});
  service.delay("工具箱", std::chrono::seconds(5));  // the crawl cannot complete
  testing::DesktopRecorder desktop;
  const TempDir out;
  desktop.answer = QString::fromStdString(out / "stopped");
  TForm2 form(service.host());
  TForm3 form3(form.crawl().table());
  connect_windows(nullptr, form, &form3, nullptr);
  form.show();
  child<QSlider>(form, "TrackBar1")->setValue(100);
  auto* btn1 = child<QPushButton>(form, "btn1");
  auto* edt1 = child<QLineEdit>(form, "edt1");
  const QAbstractItemModel& model = *child<KeywordListView>(form, "lv1")->model();

  // Enter in the seed box starts the crawl.
  edt1->setFocus();
  QTest::keyClick(edt1, Qt::Key_Return);
  EXPECT_FALSE(btn1->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 2; }, 5000));
  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
  ASSERT_TRUE(btn1->isEnabled());

  // Start asks; the question box's default is No, and No keeps the table.
  const QuestionAsker old_asker = set_ask_question(nullptr);
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
  QString question;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      default_button = box->standardButton(box->defaultButton());
      question = box->text();
      box->button(QMessageBox::No)->click();
    }
  });
  const std::size_t asked = service.queries().size();
  QTest::mouseClick(btn1, Qt::LeftButton);
  set_ask_question(old_asker);
  EXPECT_EQ(question, "当前关键词表尚未保存（2 行），开始新的查询将清空它。是否继续？");
  EXPECT_EQ(default_button, QMessageBox::No);
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(service.queries().size(), asked);
  EXPECT_EQ(form.crawl().end(), CrawlEnd::stopped);

  // Save writes the stopped table; Start then empties it without a question.
  QTest::mouseClick(child<QPushButton>(form, "btn3"), Qt::LeftButton);
  EXPECT_TRUE(desktop.messages().empty());
  ASSERT_TRUE(form3.isVisible());
  QTest::mouseClick(child<QPushButton>(form3, "btn1"), Qt::LeftButton);
  EXPECT_EQ(read_file(out / "stopped.csv"),
            gbk("序号,关键词,百度收录量\r\n1,工具箱,0\r\n2,工具书,0\r\n"));
  form3.close();
  int questions = 0;
  set_ask_question([&](QWidget*, const QString&) { return ++questions, false; });
  QTest::mouseClick(btn1, Qt::LeftButton);
  set_ask_question(old_asker);
  EXPECT_EQ(questions, 0);
  EXPECT_FALSE(btn1->isEnabled());
  QTest::mouseClick(child<QPushButton>(form, "btn2"), Qt::LeftButton);
}

// A double-click on a row opens its look-up on the search service, as the menu's first item.
TEST(TableHabits, ADoubleClickOnARowLooksItUp) {
  testing::DesktopRecorder desktop;
  TForm2 form("search.test");
  form.getstr(Tmyhttpget{"", "-1", form.crawl().generation, 0}, serp_page({"工具a", "工具b"}));
  form.show();
  auto* lv1 = child<KeywordListView>(form, "lv1");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_EQ(lv1->model()->rowCount(), 2);
  const QRect cell = lv1->visualRect(lv1->model()->index(1, 1));
  // The first click of the two, then the second that makes it a double-click.
  QTest::mouseClick(lv1->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_TRUE(desktop.addresses().empty());
  QTest::mouseDClick(lv1->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(desktop.addresses(),
            std::vector<std::string>{"http://search.test/s?wd=%B9%A4%BE%DF%62"});
}

}  // namespace
}  // namespace vantorel
