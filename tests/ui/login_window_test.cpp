/*
 * Drives the real sign-in window, the main window beside it and the tray menu as a user would,
 * against a small web site inside the test process. The fixture builds the windows on a temporary
 * folder, and a recorder stands where message boxes and opened web addresses would appear, so the
 * tests read what the user would have seen as lists of texts and addresses. A typical test sets
 * the site's answer, starts the windows, signs in and then checks the session, the windows, the
 * requests and the recorded lists. The start must precede the use of a control, and a teardown
 * followed by another start plays a restart of the program on the same files, keys and session.
 * The last tests need no fixture: they open real message boxes and the save dialog, or throw out
 * of a click handler.
 */
#include "account/Unit1.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "account/core/community_site.h"
#include "account/core/password_protection.h"
#include "account/core/session.h"
#include "account/header_picture.h"
#include "account/skin.h"
#include "account/skin_message.h"
#include "app/desktop_seam.h"
#include "app/qt_text.h"
#include "export/Unit3.h"
#include "mining/Unit2.h"
#include "mining/core/journal.h"
#include "program/qt_translations.h"
#include "program/windows.h"
#include "support/child.h"
#include "support/community_site.h"
#include "support/desktop_recorder.h"
#include "support/layout_checks.h"
#include "support/refusing_port.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::child;
using testing::CommunitySite;
using testing::TempDir;
using Desktop = testing::DesktopRecorder;

// Binary mode keeps the carriage returns that the credentials checks compare. A file that can't be
// opened yields an empty string instead of an error, so a check on the contents fails where the
// file was not written.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the bytes are on file before the next line starts a window that reads them.
void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A sign-in reply: declaration, root, `count` children; entry 1 the account, 6 the points,
// 7 the e-mail address. `encoding` "GBK" writes GBK bytes, anything else UTF-8.
std::string reply(const std::string& account, const std::string& points, const std::string& email,
                  int count = 11, const std::string& encoding = "GBK") {
  // The declaration carries the same encoding name that decides the bytes at the end, so label and
  // contents agree for both "GBK" and "UTF-8".
  std::string body = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\r\n<user>\r\n";
  for (int i = 0; i < count; ++i) {
    std::string value = "e" + std::to_string(i);
    if (i == 1) value = account;
    if (i == 6) value = points;
    if (i == 7) value = email;
    // An entry needs a child node: an empty one is an empty CDATA section.
    if (value.empty()) value = "<![CDATA[]]>";
    // Children are named from zero, so eleven of them run from f0 to f10 and the eighth is f7, the
    // e-mail address. A test that edits a reply searches for these exact tags, such as "<f1>",
    // which does not match "<f10>".
    body += "  <f" + std::to_string(i) + ">" + value + "</f" + std::to_string(i) + ">\r\n";
  }
  body += "</user>\r\n";
  return encoding == "GBK" ? gbk(body) : body;
}

// The window's client area under a plain bar that shows its title: the offscreen platform draws
// no window frame of its own.
QImage with_title_bar(QWidget& window) {
  // The grab is taken first because its size fixes the size of the result: a window of 362 by 189
  // gives a picture of 362 by 213, with the client area drawn from row 24 on and the separating
  // line on row 23.
  const QPixmap client = window.grab();
  constexpr int kBar = 24;
  QImage shot(client.width(), client.height() + kBar, QImage::Format_RGB32);
  shot.fill(QColor(0xe9, 0xec, 0xf0));
  QPainter painter(&shot);
  QFont font = window.font();
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(QColor(0x20, 0x20, 0x20));
  painter.drawText(QRect(8, 0, client.width() - 16, kBar), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.setPen(QColor(0xb0, 0xb4, 0xba));
  painter.drawLine(0, kBar - 1, client.width(), kBar - 1);
  painter.drawPixmap(0, kBar, client);
  return shot;
}

// The texts as the desktop recorder notes them: the prefix tells which kind of box was asked for,
// so a test that compares the whole string also checks that the right kind of box was used.
const QString kNetworkDown = QStringLiteral("plain: 网络不通。");
const QString kRejected = QStringLiteral("skinned: 用户名或密码错误！请重试。");

// Holds one run of the program: its files, its site, its session and its two windows. Tests that
// loop over cases call TearDown and start again within one test body, and what is not a window
// survives that, so leftovers such as the signed-in flag, the recorded boxes or the credentials
// file must be reset by the test where they matter.
class LoginWindow : public ::testing::Test {
 protected:
  // The picture goes where options() points, while no credentials file is made, so a plain start
  // is a first run. The keys are created here and not in start(), so a password protected by one
  // run of the windows can be read by the next run in the same test.
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "pic");
    std::filesystem::copy_file(VANTOREL_PICTURE, dir / "pic/ad.jpg");
    std::vector<std::unique_ptr<KeySource>> sources;
    sources.push_back(std::make_unique<KeyFile>(dir.path() / "data" / "vantorel"));
    keys = std::make_unique<CredentialKeys>(std::move(sources));
  }

  // Also called by tests to end one run of the program. The framework calls it once more at the
  // end, which does nothing when the pointers are already null. After it, account(), item() and
  // the other lookups have no window to search until start() has run again.
  void TearDown() override {
    form2.reset();
    form1.reset();
  }

  // The tray answer is a function that reads the member when asked, so a test can change `tray`
  // while the windows are open. Tests that need another host, path or time limit take this set,
  // alter one field and pass it to start().
  TForm1::Options options() {
    TForm1::Options o;
    o.communityhost = site.host();
    o.picture_path = dir / "pic/ad.jpg";
    o.credentials_path = dir / "info.dat";
    o.limits = SigninLimits{2000ms, 2000ms};
    o.tray_available = [this] { return tray; };
    return o;
  }

  // Program entry as main does it, with the test's files, site and key store.
  void start(std::optional<TForm1::Options> chosen = std::nullopt) {
    // The sign-in window reads the picture and the remembered credentials during this start, so
    // files have to be in place and recorded boxes cleared before the call. Both windows are
    // connected before the first is shown, and the main window stays hidden until a sign-in
    // succeeds.
    form1 = std::make_unique<TForm1>(session, *keys, chosen ? *chosen : options());
    form2 = std::make_unique<TForm2>("127.0.0.1:1");
    connect_windows(form1.get(), *form2, nullptr, &session);
    form1->show();
    settle();
  }

  // Lets the window handle what is pending; a sign-in, which runs off the GUI thread, is over
  // when the login button is back.
  void settle() {
    // An idle button is enabled already and the wait ends at once. After a click the wait works
    // only because the button is greyed by the time the click returns. The limit of 20 seconds
    // lies well above the sign-in's own time limits, so reaching it means that the button never
    // came back.
    if (form1) {
      auto* button = child<QPushButton>(*form1, "bsSkinButton1");
      EXPECT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 20000));
    }
    // Several rounds, because handling one event may post another, as when a window that is hidden
    // causes a second one to be shown and activated.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  // Looked up anew at each call and not kept, since a restart within a test replaces the window
  // and its controls.
  QLineEdit* account() { return child<QLineEdit>(*form1, "bsSkinEdit1"); }
  QLineEdit* password() { return child<QLineEdit>(*form1, "bsSkinPasswordEdit1"); }
  QCheckBox* remember() { return child<QCheckBox>(*form1, "bsSkinCheckRadioBox1"); }
  QCheckBox* synchronised() { return child<QCheckBox>(*form1, "bsSkinCheckRadioBox2"); }
  // Searches the tray menu, not the window. Triggering the action found runs the menu item's
  // handler without opening the menu.
  QAction* item(const char* name) { return child<QAction>(*form1->tray_menu(), name); }

  // Types as a user does: Latin text key by key, anything else through the input method.
  static void type(QLineEdit* edit, const QString& text) {
    // The field is emptied first because it may hold remembered credentials or the text of an
    // earlier sign-in. An empty `text` then counts as Latin, no key is pressed, and the field
    // stays empty.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // One character from 0x80 up sends the whole text through the input method: a text of two
    // hanzi and a digit is committed in one event, not split into a commit and a key press.
    bool latin = true;
    for (const QChar c : text) latin = latin && c.unicode() < 0x80;
    if (latin) {
      QTest::keyClicks(edit, text);
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(text);
      QApplication::sendEvent(edit, &commit);
    }
  }

  // Returns when the attempt is over, whether it succeeded or not, so callers can check the
  // windows and the session directly. It replaces what the fields held, including credentials read
  // at the start.
  void sign_in(const QString& user, const QString& pass) {
    type(account(), user);
    type(password(), pass);
    QTest::mouseClick(child<QPushButton>(*form1, "bsSkinButton1"), Qt::LeftButton);
    settle();
  }

  // Sets the reply to the sign-in request only; the ticket request that may follow has its own
  // address and its own answer. In this aggregate the fourth field is the target of a redirect,
  // and a last field of true leaves the request without an answer, as the silence cases use it.
  void answer(const std::string& body) {
    site.answer("/click_user.asp", CommunitySite::Reply{200, body, "text/xml", "", false});
  }

  // The order of the members matters: they are destroyed from the last to the first, so the
  // windows go before the keys and the session they were given, and the folder with their files
  // goes last.
  TempDir dir;
  CommunitySite site;
  Desktop desktop;
  Session session;
  std::unique_ptr<CredentialKeys> keys;
  bool tray = true;
  std::unique_ptr<TForm1> form1;
  std::unique_ptr<TForm2> form2;
};

// ---------------------------------------------------------------------------------------------
// The window's layout

TEST_F(LoginWindow, EveryControlAtItsPlaceWithItsCaptionAndState) {
  start();
  EXPECT_EQ(form1->objectName(), "Form1");
  EXPECT_EQ(form1->windowTitle(), QStringLiteral("Kelvara站长工具箱 - 用户登录"));
  EXPECT_EQ(form1->size(), QSize(362, 189));
  // Equal minimum and maximum sizes are what keeps the window from being resized; the missing
  // buttons alone would not stop a drag at its edge.
  EXPECT_EQ(form1->minimumSize(), form1->maximumSize());
  EXPECT_FALSE(form1->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form1->windowFlags() & Qt::WindowMaximizeButtonHint);

  struct Place {
    const char* name;
    QRect rect;
    const char* caption;  // nullptr: no caption to check
  };
  // Each rectangle is left, top, width and height within the window. The synchronised-login box
  // would end at 272 + 150 = 422, past the 362 pixels of the window, so its width can't be
  // compared with this table and it has to go through the caption branch below.
  const Place places[] = {
      {"bsSkinLinkImage1", {0, 0, 362, 65}, nullptr},
      {"bsSkinBevel2", {0, 65, 362, 8}, nullptr},
      {"bsSkinStdLabel1", {24, 77, 24, 13}, "帐号"},
      {"bsSkinEdit1", {72, 75, 193, 18}, ""},
      {"bsSkinCheckRadioBox2", {272, 73, 150, 25}, "同步登录"},
      {"bsSkinStdLabel2", {24, 109, 24, 13}, "密码"},
      {"bsSkinPasswordEdit1", {72, 104, 193, 21}, ""},
      {"bsSkinCheckRadioBox1", {272, 101, 73, 25}, "记住密码"},
      {"bsSkinLinkLabel1", {72, 142, 48, 14}, "注册帐号"},
      {"bsSkinButton1", {144, 136, 121, 25}, "登录"},
      {"bsSkinBevel1", {0, 169, 361, 16}, nullptr},
      {"bsSkinStdLabel3", {72, 173, 204, 13}, "请使用Kelvara社站长论坛帐号和密码登录"},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    QWidget* w = child(*form1, p.name);
    EXPECT_EQ(w->parentWidget(), form1.get());
    if (testing::caption_room(*w)) {
      // Captioned controls keep their place and height; their width fits their caption and
      // the window (see EveryCaptionFitsInEveryWindowAndNothingOverlaps).
      EXPECT_EQ(w->pos(), p.rect.topLeft());
      EXPECT_EQ(w->height(), p.rect.height());
    } else {
      EXPECT_EQ(w->geometry(), p.rect);
    }
    if (!p.caption) continue;
    QString text;
    // The three classes are not related, so at most one cast succeeds and sets the text, and the
    // others give null. A control of another kind would leave the text empty and so must have
    // nullptr as its caption in the table.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
    EXPECT_EQ(text, QString::fromUtf8(p.caption));
  }
  EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(remember()->isChecked());
  EXPECT_TRUE(synchronised()->isChecked());
  EXPECT_FALSE(child(*form1, "bsSkinStdLabel3")->isEnabled());
  EXPECT_FALSE(child(*form1, "bsSkinLinkImage1")->isEnabled());
  EXPECT_TRUE(child<QLabel>(*form1, "bsSkinLinkLabel1")->font().underline());
  EXPECT_EQ(child(*form1, "bsSkinLinkLabel1")->cursor().shape(), Qt::PointingHandCursor);
  const QPixmap picture = child<HeaderPicture>(*form1, "bsSkinLinkImage1")->pixmap();
  EXPECT_EQ(picture.size(), QSize(362, 65));
}

TEST_F(LoginWindow, EveryCaptionFitsInEveryWindowAndNothingOverlaps) {
  start();
  TForm3 form3(form2->crawl().table());
  for (const QWidget* window :
       {static_cast<QWidget*>(form1.get()), static_cast<QWidget*>(form2.get()),
        static_cast<QWidget*>(&form3)}) {
    SCOPED_TRACE(window->objectName().toStdString());
    // Adds a failure for each fault instead of stopping at the first, so one run lists all
    // overlaps and cut captions of the three windows.
    for (const std::string& fault : testing::layout_faults(*window)) ADD_FAILURE() << fault;
  }
  // The check box whose place reaches past the window's edge stays inside it, caption whole.
  EXPECT_EQ(synchronised()->geometry().right(), form1->width() - 1);
}

TEST_F(LoginWindow, FixedSizeWindowsOfferNoMaximiseButton) {
  start();
  TForm3 form3(form2->crawl().table());
  struct Case {
    const QWidget* window;
    Qt::WindowFlags present;
    Qt::WindowFlags absent;
  };
  const Qt::WindowFlags frame =
      Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  const Case cases[] = {
      // The login window has no minimise box either.
      {form1.get(), frame, Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint},
      {form2.get(), frame | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint,
       Qt::WindowMaximizeButtonHint},
      {&form3, frame | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint,
       Qt::WindowMaximizeButtonHint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window->objectName().toStdString());
    // Comparing the masked flags with `present` requires all of them together; testing the masked
    // value for being non-zero would pass with a single flag set. The next check is the reverse:
    // none of the `absent` flags may remain.
    EXPECT_EQ(c.window->windowFlags() & c.present, c.present);
    EXPECT_EQ(c.window->windowFlags() & c.absent, Qt::WindowFlags());
    EXPECT_EQ(c.window->minimumSize(), c.window->maximumSize());
    EXPECT_TRUE(c.window->isWindow());
  }
}

TEST_F(LoginWindow, TabOrderRunsFromAccountToSynchronisedLogin) {
  start();
  account()->setFocus();
  settle();
  // The account field stands at both ends, so the last comparison proves that Tab wraps round to
  // the start. Each turn checks the focus before it presses Tab, which means that the first name
  // tests the focus set above and not a key press.
  const char* order[] = {"bsSkinEdit1",          "bsSkinPasswordEdit1",  "bsSkinButton1",
                         "bsSkinCheckRadioBox1", "bsSkinCheckRadioBox2", "bsSkinEdit1"};
  for (const char* name : order) {
    EXPECT_EQ(QApplication::focusWidget(), child(*form1, name)) << name;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
  }
}

TEST_F(LoginWindow, TheSkinIsOnThisWindowItsBoxAndItsMenuOnly) {
  start();
  ASSERT_FALSE(login_skin().isEmpty());
  EXPECT_EQ(form1->styleSheet(), login_skin());
  EXPECT_EQ(form1->tray_menu()->styleSheet(), login_skin());
  EXPECT_TRUE(form2->styleSheet().isEmpty());
  EXPECT_TRUE(qApp->styleSheet().isEmpty());

  // The real skinned box: an information message in the skin with one OK button.
  set_show_skinned_message(nullptr);
  // Optionals, so that a box that never appeared leaves them empty and the comparisons below fail,
  // where default values might happen to match.
  std::optional<QString> title, text, sheet;
  std::optional<int> buttons;
  // Queued before the call that shows the box, because that call blocks in the box's own event
  // loop. The timer fires inside that loop, reads the box and accepts it, and only then does the
  // call return.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      text = box->text();
      sheet = box->styleSheet();
      buttons = static_cast<int>(box->buttons().size());
      EXPECT_EQ(box->icon(), QMessageBox::Information);
      box->accept();
    }
  });
  show_skinned_message(form1.get(), QStringLiteral("用户名或密码错误！请重试。"));
  EXPECT_EQ(title, kSkinnedInformationCaption);
  EXPECT_EQ(text, QStringLiteral("用户名或密码错误！请重试。"));
  EXPECT_EQ(sheet, login_skin());
  EXPECT_EQ(buttons, 1);
}

TEST_F(LoginWindow, TrayMenuItemsInOrder) {
  start();
  const QList<QAction*> actions = form1->tray_menu()->actions();
  struct Item {
    const char* name;
    const char* caption;
    bool separator;
    bool enabled;
  };
  // The order of the rows is the order of the menu, and the size is asserted first because the
  // loop indexes the actions by row. The posts and password items start greyed, until a
  // synchronised login enables them. The caption of a separator is not compared.
  const Item items[] = {
      {"r1", "切换帐号(&C)", false, true},
      {"ttt1", "隐藏窗口(&H)", false, true},
      {"S1", "显示窗口(&S)", false, true},
      {"N3", "", true, true},
      {"N441", "我的帖子(&T)", false, false},
      {"N4", "修改密码(&P)", false, false},
      {"N1", "", true, true},
      {"N2", "退出程序(&E)", false, true},
  };
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items)));
  for (std::size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(items[i].name);
    EXPECT_EQ(actions[static_cast<qsizetype>(i)]->objectName(), items[i].name);
    EXPECT_EQ(actions[static_cast<qsizetype>(i)]->isSeparator(), items[i].separator);
    if (!items[i].separator) {
      EXPECT_EQ(actions[static_cast<qsizetype>(i)]->text(), QString::fromUtf8(items[i].caption));
    }
    EXPECT_EQ(actions[static_cast<qsizetype>(i)]->isEnabled(), items[i].enabled);
  }
  EXPECT_EQ(form1->tray_icon()->contextMenu(), form1->tray_menu());
  EXPECT_TRUE(form1->tray_icon()->toolTip().isEmpty());
  EXPECT_FALSE(form1->tray_icon()->icon().isNull());
}

// ---------------------------------------------------------------------------------------------
// Start-up: the picture and the remembered credentials

TEST_F(LoginWindow, StartUpReadsTheRememberedCredentials) {
  const CredentialKey key = keys->for_writing();
  const std::string protected_line = protect_password(gbk("密码1"), key);
  // Protected with a fresh key that the test's key store does not hold. The line can't be opened
  // then, and the expected result is that it appears in the password field as it stands, like a
  // password kept in plain form.
  const std::string foreign_line = protect_password("secret", new_credential_key());
  struct Case {
    const char* name;
    std::optional<std::string> info;  // nothing: no file
    QString account;
    QString password;
    bool ticked;
    const char* error;  // part of the reported text, or nullptr for no report
  };
  // The file has three lines: account, password and a flag. Only a flag of exactly "1" fills the
  // fields and keeps the box ticked; "1 " with a blank and "01" count as not remembered. With no
  // file, or with a file too short to hold a flag, the fields stay empty but the box stays ticked,
  // and only the short file is reported.
  const Case cases[] = {
      {"first run", std::nullopt, "", "", true, nullptr},
      {"remembered", gbk("张三") + "\r\n" + protected_line + "\r\n1\r\n", "张三", "密码1", true,
       nullptr},
      {"earlier plain form", "alice\r\nplain pw\r\n1\r\n", "alice", "plain pw", true, nullptr},
      {"another user's line", "alice\r\n" + foreign_line + "\r\n1\r\n", "alice",
       QString::fromStdString(foreign_line), true, nullptr},
      {"forgotten", "xxx\r\nxxx\r\nxxx\r\n", "", "", false, nullptr},
      {"third line 1 and blank", "alice\r\nplain\r\n1 \r\n", "", "", false, nullptr},
      {"third line 01", "alice\r\nplain\r\n01\r\n", "", "", false, nullptr},
      {"two lines", "alice\r\nplain\r\n", "", "", true, "fewer than three lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "info.dat");
    if (c.info) put(dir / "info.dat", *c.info);
    // Cleared before the start, not after it, since an error in the file is reported while the
    // window is being started.
    desktop.seen.clear();
    start();
    EXPECT_EQ(account()->text(), c.account);
    EXPECT_EQ(password()->text(), c.password);
    EXPECT_EQ(remember()->isChecked(), c.ticked);
    if (c.error) {
      ASSERT_EQ(desktop.seen.size(), 1u);
      EXPECT_TRUE(desktop.seen[0].startsWith("error: ")) << desktop.seen[0].toStdString();
      EXPECT_TRUE(desktop.seen[0].contains(QString::fromUtf8(c.error)));
    } else {
      EXPECT_TRUE(desktop.seen.empty());
    }
    EXPECT_TRUE(form1->isVisible());
    EXPECT_FALSE(form2->isVisible());
    TearDown();
  }
}

TEST_F(LoginWindow, PictureAndCredentialsFailIndependently) {
  put(dir / "info.dat", "alice\r\nplain pw\r\n1\r\n");
  struct Case {
    const char* name;
    std::optional<std::string> picture;  // nothing: no file
    const char* error;
  };
  const Case cases[] = {
      {"missing picture", std::nullopt, nullptr},  // no picture, no message
      {"not a JPEG", "\x89PNG\r\n\x1a\nnot really", "无法读取图片"},
      {"empty file", "", "无法读取图片"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp has put a good picture here. It is removed for every case, and a case without a
    // picture leaves the place empty, which is expected to pass without a report while a file that
    // can't be decoded is reported with its path.
    std::filesystem::remove(dir / "pic/ad.jpg");
    if (c.picture) put(dir / "pic/ad.jpg", *c.picture);
    desktop.seen.clear();
    start();
    if (c.error) {
      ASSERT_EQ(desktop.seen.size(), 1u);
      EXPECT_TRUE(desktop.seen[0].contains(QString::fromUtf8(c.error)))
          << desktop.seen[0].toStdString();
      EXPECT_TRUE(desktop.seen[0].contains(QString::fromStdString(dir / "pic/ad.jpg")));
    } else {
      EXPECT_TRUE(desktop.seen.empty());
    }
    EXPECT_TRUE(child<HeaderPicture>(*form1, "bsSkinLinkImage1")->pixmap().isNull());
    // The credentials are still read.
    EXPECT_EQ(account()->text(), "alice");
    EXPECT_EQ(password()->text(), "plain pw");
    EXPECT_TRUE(form1->isVisible());
    TearDown();
  }
}

TEST_F(LoginWindow, AnUnreadableCredentialsFileIsReported) {
  // A folder under the file's name exists but can't be read as a file. Unlike a file without read
  // permission, it also gives the error when the tests run as root.
  std::filesystem::create_directory(dir.path() / "info.dat");
  start();
  ASSERT_EQ(desktop.seen.size(), 1u);
  EXPECT_TRUE(desktop.seen[0].contains("Cannot open file")) << desktop.seen[0].toStdString();
  EXPECT_TRUE(account()->text().isEmpty());
  EXPECT_TRUE(remember()->isChecked());
}

// ---------------------------------------------------------------------------------------------
// Signing in

TEST_F(LoginWindow, SignInOpensTheMainWindowWithTheProfileCaption) {
  answer(reply("张三", "1200", "zs@example.cn"));
  start();
  type(account(), QStringLiteral("张三"));
  type(password(), QStringLiteral("pw&1 #"));
  // Pictures are saved only when this variable names a folder, and the checks are the same without
  // it. The click is made by hand here, not through sign_in(), so that the window can be
  // photographed with its fields filled.
  const char* shots = std::getenv("VANTOREL_SCREENSHOT_DIR");
  if (shots) with_title_bar(*form1).save(QString::fromLocal8Bit(shots) + "/login-window.png");
  QTest::mouseClick(child<QPushButton>(*form1, "bsSkinButton1"), Qt::LeftButton);
  settle();
  if (shots)
    with_title_bar(*form2).save(QString::fromLocal8Bit(shots) + "/main-window-signed-in.png");

  EXPECT_TRUE(desktop.seen.empty()) << desktop.seen.front().toStdString();
  ASSERT_EQ(site.requests().size(), 2u);
  // Values are percent-encoded from their GBK bytes, two for each hanzi, so the account becomes
  // %D5%C5%C8%FD. In the password "pw&1 #" the "&" becomes %26, the blank %20 and the "#" %23;
  // unencoded, the "&" would end the value and the "#" would cut the address.
  EXPECT_EQ(site.requests()[0].request_line,
            "GET /click_user.asp?user=%D5%C5%C8%FD&pass=pw%261%20%23&softname=Quenfold HTTP/1.1");
  // The stand-in issues no tickets: the jump address is the older one.
  EXPECT_EQ(site.requests()[1].request_line, "POST /ticket.asp HTTP/1.1");
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0].first,
            "http://" + site.host() + "/jump.asp?user=%D5%C5%C8%FD&pass=pw%261%20%23");
  EXPECT_EQ(desktop.opened[0].second, form1.get());

  EXPECT_EQ(session.loggedin, 1);
  // The profile is kept as the GBK bytes of the reply's entries. The title below is built from
  // entry 1, entry 6 and entry 7: account, points and e-mail address.
  ASSERT_EQ(session.userinfo.size(), 11u);
  EXPECT_EQ(session.userinfo[1], gbk("张三"));
  EXPECT_TRUE(item("N441")->isEnabled());
  EXPECT_TRUE(item("N4")->isEnabled());
  EXPECT_TRUE(form2->isVisible());
  EXPECT_FALSE(form1->isVisible());
  EXPECT_EQ(form2->windowTitle(),
            QStringLiteral("Vantorel 1.0 帐号:张三 积分：1200 电子邮件：zs@example.cn"));

  // Remembered for the next start, the password protected, the file for the user only.
  const std::string saved = slurp(dir / "info.dat");
  EXPECT_TRUE(saved.starts_with(gbk("张三") + "\r\nv1:")) << saved;
  EXPECT_TRUE(saved.ends_with("\r\n1\r\n")) << saved;
  EXPECT_EQ(saved.find("pw&1"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "info.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A restart on the same folder and the same keys: the password must come back from its protected
  // form exactly, with its "&", blank and "#".
  TearDown();
  start();
  EXPECT_EQ(account()->text(), QStringLiteral("张三"));
  EXPECT_EQ(password()->text(), QStringLiteral("pw&1 #"));
  EXPECT_TRUE(remember()->isChecked());
}

TEST_F(LoginWindow, EnterInEitherFieldPressesTheLoginButton) {
  struct Case {
    const char* name;
    const char* field;
    Qt::Key key;
  };
  const Case cases[] = {
      {"Return in the account field", "bsSkinEdit1", Qt::Key_Return},
      {"Enter on the keypad in the password field", "bsSkinPasswordEdit1", Qt::Key_Enter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(reply("mia", "1", "m@x"));
    start();
    type(account(), QStringLiteral("mia"));
    type(password(), QStringLiteral("pw"));
    auto* field = child<QLineEdit>(*form1, c.field);
    field->setFocus();
    QTest::keyClick(field, c.key);
    settle();
    EXPECT_EQ(session.loggedin, 1);
    EXPECT_TRUE(form2->isVisible());
    EXPECT_FALSE(form1->isVisible());
    TearDown();
    // The session outlives the windows. Left at 1, the flag would let the next case pass even if
    // its key press did nothing.
    session.loggedin = 0;
  }
  const auto requests = site.requests();
  // Only the sign-in requests are counted, as each synchronised login also asks for a ticket. Two
  // cases must give two, so a key press that started the sign-in twice would be noticed.
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const CommunitySite::Seen& r) {
                            return r.target.starts_with("/click_user.asp");
                          }),
            2);
}

TEST_F(LoginWindow, TheWaitCursorAndAGreyedButtonShowWhileTheSignInBlocks) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool tickets = false;  // the site answers the ticket request: looked at while that waits
  };
  const Case cases[] = {
      {"signed in", 200, reply("nia", "1", "n@x")},
      {"rejected", 200, ""},
      {"network failure", 500, ""},
      {"not well-formed: the error report", 200, "<html><body>busy</body></html>"},
      {"signed in, then a ticket", 200, reply("nia", "1", "n@x"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This answer stays set on the site, so the case that needs it comes last; the cases before it
    // run against a site that has no ticket address.
    if (c.tickets) {
      site.answer("/ticket.asp",
                  CommunitySite::Reply{200, std::string(64, 'c'), "text/plain", "", false});
    }
    start();
    auto* button = child<QPushButton>(*form1, "bsSkinButton1");
    // Looked at from the site's thread while the window waits for the answer.
    std::optional<Qt::CursorShape> cursor_while_waiting;
    std::optional<bool> enabled_while_waiting;
    site.answer("/click_user.asp", CommunitySite::Reply{c.status, c.body, "text/xml", "", false});
    // The last request answered counts.
    site.before_answer([&] {
      const QCursor* cursor = QApplication::overrideCursor();
      // No override cursor is recorded as an empty value, so a wait cursor that was never set, or
      // was taken away too early, fails the comparison below instead of reading through a null
      // pointer.
      cursor_while_waiting = cursor ? std::optional(cursor->shape()) : std::nullopt;
      enabled_while_waiting = button->isEnabled();
    });
    sign_in("nia", "pw");
    EXPECT_EQ(cursor_while_waiting, Qt::WaitCursor);
    EXPECT_EQ(enabled_while_waiting, false);
    // Null means that Qt's stack of override cursors is empty: each cursor that was set has been
    // taken back, on the failing paths as well. One left behind would show over all windows for
    // the rest of the run.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(button->isEnabled());
    desktop.seen.clear();
    TearDown();
    session.loggedin = 0;
  }
}

// A site slow to answer leaves the window working: its timers fire, and the button says what
// it waits for until the reply is in.
TEST_F(LoginWindow, ASlowSignInLeavesTheWindowWorking) {
  TForm1::Options o = options();
  // The site sleeps for two seconds before it answers, which would collide with the fixture's
  // usual limit of two seconds and end as a network failure.
  o.limits = SigninLimits{5000ms, 5000ms};
  start(o);
  answer(reply("ola", "1", "o@x"));
  auto* button = child<QPushButton>(*form1, "bsSkinButton1");
  const QString caption = button->text();
  std::optional<QString> caption_while_waiting;
  site.before_answer([&] {
    caption_while_waiting = button->text();
    std::this_thread::sleep_for(std::chrono::seconds(2));
  });
  int fired = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] { ++fired; });
  beat.start(50);
  sign_in("ola", "pw");
  // Two seconds at one beat per 50 ms give about 40 beats, so asking for 10 leaves room for a busy
  // machine and is still far from the single beat of a blocked window.
  EXPECT_GE(fired, 10);  // a blocked window would fire once, after the reply
  EXPECT_EQ(caption_while_waiting, QStringLiteral("正在登录…"));
  EXPECT_EQ(button->text(), caption);
  EXPECT_EQ(session.loggedin, 1);
  EXPECT_TRUE(form2->isVisible());
}

TEST_F(LoginWindow, EachKindOfReplyEndsAsTheUserShouldSeeIt) {
  std::string billion_laughs = "<?xml version=\"1.0\"?><!DOCTYPE u [<!ENTITY a \"ha\">";
  // Each entity is ten references to the one before: "aa" is ten times "a", "aaa" ten times "aa",
  // and so on for nine levels. Expanded in full, the last one would be 1,000,000,000 copies of
  // "ha", though the document itself is small. The parser has to stop with an error instead.
  for (int i = 1; i < 10; ++i) {
    billion_laughs += "<!ENTITY " + std::string(static_cast<std::size_t>(i) + 1, 'a') + " \"";
    for (int j = 0; j < 10; ++j)
      billion_laughs += "&" + std::string(static_cast<std::size_t>(i), 'a') + ";";
    billion_laughs += "\">";
  }
  billion_laughs += "]><u><x>&aaaaaaaaaa;</x></u>";
  std::string eighth_empty = reply("bob", "5", "b@x", 11, "UTF-8");
  // "<f7/>" has no child node, unlike the empty CDATA section that reply() writes. Reading stops
  // there, so the entries f0 to f6 are already in the profile when the error comes; that is why
  // this case expects seven entries and no sign-in.
  eighth_empty.replace(eighth_empty.find("<f7>b@x</f7>"), 12, "<f7/>");
  std::string with_comments = reply("bob", "5", "b@x", 11, "UTF-8");
  // One comment stands before the value inside an entry and one between the last entry and the end
  // of the root. Neither may be taken for a value or counted as a child, so the profile still has
  // eleven entries.
  with_comments.replace(with_comments.find("<f1>"), 4, "<f1><!--name-->");
  with_comments.insert(with_comments.find("</user>"), "<!-- after the profile -->");

  struct Case {
    const char* name;
    CommunitySite::Reply reply;
    std::vector<QString> seen;  // "error: " rows are compared by prefix
    bool signed_in;
    std::size_t entries;
  };
  using R = CommunitySite::Reply;
  const QString error = QStringLiteral("error: ");
  // Success needs a declaration with a version and entries that can all be read; a twelfth child
  // is ignored. A body without a proper declaration, or an empty one, counts as a rejected
  // password, while a body that can't be parsed gives the error report. The status comes first:
  // the 404 carries a perfectly good reply and still ends as a network failure. The over-size case
  // is well-formed too, since its million bytes sit in a comment after the root.
  const Case cases[] = {
      {"eleven, GBK", R{200, reply("乙", "5", "b@x"), "text/xml", "", false}, {}, true, 11},
      {"twelve, UTF-8",
       R{200, reply("乙", "5", "b@x", 12, "UTF-8"), "text/xml", "", false},
       {},
       true,
       11},
      {"comments", R{200, with_comments, "text/xml", "", false}, {}, true, 11},
      {"no declaration",
       R{200, "<user><a>1</a></user>", "text/xml", "", false},
       {kRejected},
       false,
       0},
      {"empty version",
       R{200, "<?xml version=\"\"?><user/>", "text/xml", "", false},
       {kRejected},
       false,
       0},
      {"empty body", R{200, "", "text/xml", "", false}, {kRejected}, false, 0},
      {"HTML page",
       R{200, "<html><body>Login<br></body></html>", "text/html", "", false},
       {error},
       false,
       0},
      {"eighth child empty", R{200, eighth_empty, "text/xml", "", false}, {error}, false, 7},
      {"404",
       R{404, reply("乙", "5", "b@x", 11, "UTF-8"), "text/xml", "", false},
       {kNetworkDown},
       false,
       0},
      {"silence", R{200, "", "text/xml", "", true}, {kNetworkDown}, false, 0},
      {"XXE",
       R{200,
         "<?xml version=\"1.0\"?><!DOCTYPE u [<!ENTITY x SYSTEM "
         "\"file:///etc/passwd\">]><u>&x;</u>",
         "text/xml", "", false},
       {error},
       false,
       0},
      {"billion laughs", R{200, billion_laughs, "text/xml", "", false}, {error}, false, 0},
      {"over-size",
       R{200, reply("乙", "5", "b@x", 11, "UTF-8") + "<!--" + std::string(1u << 20, 'p') + "-->",
         "text/xml", "", false},
       {error},
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.seen.clear();
    desktop.opened.clear();
    // Needed because a failed case may leave entries behind, as the one with the empty eighth
    // child does.
    session = Session{};
    site.answer("/click_user.asp", c.reply);
    start();
    sign_in("bob", "pw");

    ASSERT_EQ(desktop.seen.size(), c.seen.size());
    for (std::size_t i = 0; i < c.seen.size(); ++i) {
      if (c.seen[i] == error) {
        EXPECT_TRUE(desktop.seen[i].startsWith(error)) << desktop.seen[i].toStdString();
        // The exact words of a parser error are not compared, but there must be some after the
        // prefix.
        EXPECT_GT(desktop.seen[i].size(), error.size());
      } else {
        EXPECT_EQ(desktop.seen[i], c.seen[i]);
      }
    }
    EXPECT_EQ(session.loggedin, c.signed_in ? 1 : 0);
    EXPECT_EQ(session.userinfo.size(), c.entries);
    EXPECT_EQ(item("N441")->isEnabled(), c.signed_in);
    EXPECT_EQ(item("N4")->isEnabled(), c.signed_in);
    EXPECT_EQ(desktop.opened.size(), c.signed_in ? 1u : 0u);
    EXPECT_EQ(form2->isVisible(), c.signed_in);
    EXPECT_EQ(form1->isVisible(), !c.signed_in);
    TearDown();
  }
}

TEST_F(LoginWindow, ARedirectChainIsFollowedToTheReply) {
  site.answer("/click_user.asp", CommunitySite::Reply{302, "", "text/html", "/hop/1", false});
  site.answer("/hop/1", CommunitySite::Reply{301, "", "text/html", "/hop/2", false});
  site.answer("/hop/2",
              CommunitySite::Reply{200, reply("carol", "7", "c@x"), "text/xml", "", false});
  start();
  sign_in("carol", "pw");
  EXPECT_TRUE(desktop.seen.empty());
  EXPECT_EQ(session.loggedin, 1);
  std::vector<CommunitySite::Seen> requests = site.requests();
  // The sign-in's requests, then the synchronised login's ticket request.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].target, "/ticket.asp");
  // The ticket request is a POST, so it is taken off before the headers of the other three are
  // compared with one fixed list.
  requests.pop_back();
  EXPECT_EQ(requests[1].target, "/hop/1");
  EXPECT_EQ(requests[2].target, "/hop/2");
  for (const auto& r : requests) {
    // Exactly the four header lines (their order is checked on the raw socket).
    std::vector<std::string> names;
    for (const auto& [name, value] : r.headers) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Content-Type", "Host", "User-Agent"}));
  }
}

TEST_F(LoginWindow, ForgottenCredentialsAreWrittenEvenWhenTheNetworkIsDown) {
  TForm1::Options o = options();
  o.communityhost = "127.0.0.1:1";  // nobody listens there
  start(o);
  remember()->setChecked(false);
  sign_in("", "");
  ASSERT_EQ(desktop.seen.size(), 1u);
  // Compared by its beginning only, because a refused connection on this machine adds advice to
  // the same box after these words.
  EXPECT_TRUE(desktop.seen[0].startsWith(kNetworkDown));
  // The three marker lines replace the file although the attempt failed, so unticking the box
  // takes effect before the network is tried. On the next start the third line is not "1", which
  // gives empty fields and an unticked box.
  EXPECT_EQ(slurp(dir / "info.dat"), "xxx\r\nxxx\r\nxxx\r\n");
  EXPECT_EQ(session.loggedin, 0);
  EXPECT_TRUE(form1->isVisible());
  EXPECT_FALSE(form2->isVisible());
  TearDown();
  start();
  EXPECT_FALSE(remember()->isChecked());
  EXPECT_TRUE(account()->text().isEmpty());
}

// A site of this machine that refuses the connection is not running: the same box says how to
// start it. One that answers, however wrongly, is running: the box says only "网络不通。".
TEST_F(LoginWindow, ASiteOfThisMachineThatIsNotRunningIsExplainedInTheSameBox) {
  testing::RefusingPort refused;
  site.answer("/click_user.asp", CommunitySite::Reply{404, "", "text/html", "", false});
  struct Case {
    const char* name;
    std::string host;
    bool hint;
  };
  // The second case has a scheme and a slash around the host, yet the advice must name the bare
  // host and port, so the checks below compare with refused.host() in both cases. The last case
  // does reach a server, and its 404 must not bring the advice.
  const Case cases[] = {
      {"refused on 127.0.0.1", refused.host(), true},
      {"refused, the setting with its scheme", "http://" + refused.host() + "/", true},
      {"a site that answers 404", site.host(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.seen.clear();
    TForm1::Options o = options();
    o.communityhost = c.host;
    start(o);
    sign_in("bob", "pw");
    ASSERT_EQ(desktop.seen.size(), 1u);
    const QString& box = desktop.seen[0];
    EXPECT_TRUE(box.startsWith(kNetworkDown + (c.hint ? QStringLiteral("\n") : QString())))
        << box.toStdString();
    if (c.hint) {
      EXPECT_TRUE(box.contains(QStringLiteral("本机的社区站点 %1 没有在运行")
                                   .arg(QString::fromStdString(refused.host()))))
          << box.toStdString();
      EXPECT_TRUE(box.contains(QStringLiteral("systemctl --user start vantorel-site.socket")));
      EXPECT_TRUE(box.contains(
          QStringLiteral("vantorel-site --listen %1").arg(QString::fromStdString(refused.host()))));
    } else {
      EXPECT_EQ(box, kNetworkDown);
    }
    EXPECT_TRUE(form1->isVisible());
    TearDown();
  }
}

TEST_F(LoginWindow, EmptyAccountAndPasswordAreSentAsEmptyValues) {
  answer("");
  start();
  sign_in("", "");
  // A rejected sign-in asks for no ticket, so there is one request even though synchronised login
  // is ticked.
  ASSERT_EQ(site.requests().size(), 1u);
  EXPECT_EQ(site.requests()[0].target, "/click_user.asp?user=&pass=&softname=Quenfold");
  EXPECT_EQ(desktop.seen, std::vector<QString>{kRejected});
  // An empty account leaves an empty first line, and an empty password is protected like any
  // other. The file is written although the site then rejects the pair.
  EXPECT_TRUE(slurp(dir / "info.dat").starts_with("\r\nv1:"));
}

TEST_F(LoginWindow, ACredentialsFileThatCannotBeWrittenStopsTheAttempt) {
  answer(reply("dan", "1", "d@x"));
  TForm1::Options o = options();
  // The folder does not exist and is not created, so the write fails for root as well. Remembering
  // comes before the request, so the failure has to end the attempt with nothing sent and nobody
  // signed in.
  o.credentials_path = dir / "missing folder/info.dat";
  start(o);
  sign_in("dan", "pw");
  ASSERT_EQ(desktop.seen.size(), 1u);
  EXPECT_EQ(desktop.seen[0], QStringLiteral("error: 无法写入文件 %1：没有那个文件或目录")
                                 .arg(QString::fromStdString(o.credentials_path)));
  EXPECT_TRUE(site.requests().empty());
  EXPECT_EQ(session.loggedin, 0);
  EXPECT_TRUE(form1->isVisible());
}

TEST_F(LoginWindow, SynchronisedLoginOpensTheJumpAddressAndEnablesTheItemsForGood) {
  answer(reply("erin", "3", "e@x"));
  start();
  synchronised()->setChecked(false);
  sign_in("erin", "pw");
  EXPECT_EQ(session.loggedin, 1);
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_EQ(site.requests().size(), 1u);  // no ticket asked for
  EXPECT_FALSE(item("N441")->isEnabled());
  // QAction::trigger() on a disabled action emits nothing, which makes this the same test as a
  // click on the greyed item.
  item("N441")->trigger();  // greyed: does nothing
  EXPECT_TRUE(desktop.opened.empty());

  item("r1")->trigger();
  settle();
  answer(reply("frank", "4", "f@x"));
  synchronised()->setChecked(true);
  sign_in("frank", "pw2");
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0].first, "http://" + site.host() + "/jump.asp?user=frank&pass=pw2");
  EXPECT_TRUE(item("N441")->isEnabled());
  EXPECT_TRUE(item("N4")->isEnabled());
  EXPECT_EQ(form2->windowTitle(), QStringLiteral("Vantorel 1.0 帐号:frank 积分：4 电子邮件：f@x"));

  // A later sign-in without it leaves them enabled and replaces the profile.
  item("r1")->trigger();
  settle();
  // The empty address is sent as an empty CDATA section, and the title below keeps its label with
  // nothing after it. The old profile must be replaced as a whole: no part of the previous account
  // may remain in the title.
  answer(reply("gina", "9", ""));
  synchronised()->setChecked(false);
  sign_in("gina", "pw3");
  EXPECT_TRUE(desktop.seen.empty());
  // The list has not been cleared since the sign-in before, so a count of one means that this
  // sign-in opened nothing.
  EXPECT_EQ(desktop.opened.size(), 1u);
  EXPECT_TRUE(item("N441")->isEnabled());
  EXPECT_TRUE(item("N4")->isEnabled());
  EXPECT_EQ(form2->windowTitle(), QStringLiteral("Vantorel 1.0 帐号:gina 积分：9 电子邮件："));

  desktop.opened.clear();
  item("N441")->trigger();
  item("N4")->trigger();
  ASSERT_EQ(desktop.opened.size(), 2u);
  EXPECT_EQ(desktop.opened[0].first, "http://" + site.host() + "/my.php?item=threads");
  EXPECT_EQ(desktop.opened[1].first,
            "http://" + site.host() + "/memcp.php?action=profile&typeid=1");
  EXPECT_EQ(desktop.opened[0].second, form1.get());
}

TEST_F(LoginWindow, SynchronisedLoginOpensTheTicketsAddressWithoutThePassword) {
  const std::string ticket(64, 'a');
  answer(reply("张三", "1", "zs@example.cn"));
  site.answer("/ticket.asp", CommunitySite::Reply{200, ticket, "text/plain", "", false});
  start();
  sign_in(QStringLiteral("张三"), QStringLiteral("pw&1 #"));
  EXPECT_TRUE(desktop.seen.empty());

  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The password goes in the body of a POST, never in an address.
  EXPECT_EQ(requests[1].request_line, "POST /ticket.asp HTTP/1.1");
  // The body uses the same GBK percent-encoding as the sign-in address, so an "&" inside the
  // password does not start a new field.
  EXPECT_EQ(requests[1].body, "user=%D5%C5%C8%FD&pass=pw%261%20%23");
  ASSERT_EQ(desktop.addresses(),
            std::vector<std::string>{"http://" + site.host() + "/jump.asp?ticket=" + ticket});
  EXPECT_EQ(desktop.addresses()[0].find("pass="), std::string::npos);
  EXPECT_EQ(desktop.opened[0].second, form1.get());
  EXPECT_TRUE(item("N441")->isEnabled());
  EXPECT_TRUE(form2->isVisible());
}

TEST_F(LoginWindow, WithoutATicketTheSynchronisedLoginKeepsTheOlderAddress) {
  using R = CommunitySite::Reply;
  const std::string ticket(64, 'b');
  struct Case {
    const char* name;
    std::optional<R> ticket_reply;  // nothing: the site has no such address (404)
  };
  // In the server error and the late reply the ticket itself has the right form, so only the
  // status or the time limit can rule it out. In each case the sign-in still succeeds and the
  // address falls back to the form with account and password.
  const Case cases[] = {
      {"a site without tickets", std::nullopt},
      {"a server error", R{500, ticket, "text/plain", "", false}},
      {"a refusal", R{403, "", "text/html", "", false}},
      {"a page for every address", R{200, "<html><body>hi</body></html>", "text/html", "", false}},
      {"an empty reply", R{200, "", "text/plain", "", false}},
      // The password is not posted on to where a redirect points.
      {"a redirect", R{302, "", "text/html", "/ticket2.asp", false}},
      {"no answer within the limit", R{200, ticket, "text/plain", "", true}},
  };
  // The redirect's target would hand out a usable ticket. If the redirect were followed, it would
  // show twice: in the opened address and in the list of requests checked at the end.
  site.answer("/ticket2.asp", R{200, ticket, "text/plain", "", false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An answer stays on the site until it is replaced, so the case that sets none has to come
    // first, while the address is still unknown to the site.
    if (c.ticket_reply) site.answer("/ticket.asp", *c.ticket_reply);
    answer(reply("ola", "1", "o@x"));
    start();
    sign_in("ola", "p&w");
    EXPECT_EQ(session.loggedin, 1);
    EXPECT_TRUE(form2->isVisible());
    EXPECT_EQ(desktop.addresses(),
              std::vector<std::string>{"http://" + site.host() + "/jump.asp?user=ola&pass=p%26w"});
    TearDown();
    session.loggedin = 0;
    desktop.opened.clear();
  }
  for (const CommunitySite::Seen& r : site.requests()) EXPECT_NE(r.target, "/ticket2.asp");
}

// Run as root, the browser that a synchronised login would open refuses to start: the box
// says so, and nothing is handed to the desktop.
TEST_F(LoginWindow, RunAsRootTheSynchronisedLoginSaysWhyNoBrowserOpens) {
  // The decision takes the user's number as an argument, so both outcomes are checked for whoever
  // runs the tests. Only the part below, which goes through the desktop's own opener, needs to run
  // as root.
  EXPECT_FALSE(browser_refusal(1000));
  ASSERT_TRUE(browser_refusal(0));
  EXPECT_TRUE(browser_refusal(0)->contains(QStringLiteral("root")));
  if (::geteuid() != 0) GTEST_SKIP() << "the desktop's own opener is tried only as root";
  answer(reply("ola", "1", "o@x"));
  start();
  // The desktop's own opener, not the recorder's.
  const AddressOpener recorder = set_open_address({});
  sign_in("ola", "pw");
  // Put back before the checks, so that an assertion that fails below can't leave the desktop's
  // own opener in place for later tests.
  set_open_address(recorder);
  EXPECT_EQ(session.loggedin, 1);
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_EQ(desktop.seen, std::vector<QString>{QStringLiteral("plain: ") + *browser_refusal(0)});
  EXPECT_TRUE(form2->isVisible());
}

// ---------------------------------------------------------------------------------------------
// Tray commands and window states

TEST_F(LoginWindow, ShowWindowFollowsTheSignInFlag) {
  answer(reply("hana", "2", "h@x"));
  start();
  // Before any sign-in: the login window.
  item("ttt1")->trigger();
  settle();
  EXPECT_FALSE(form1->isVisible());
  EXPECT_FALSE(form2->isVisible());
  item("S1")->trigger();
  settle();
  EXPECT_TRUE(form1->isVisible());
  EXPECT_FALSE(form2->isVisible());

  sign_in("hana", "pw");
  ASSERT_EQ(session.loggedin, 1);
  item("ttt1")->trigger();
  settle();
  EXPECT_FALSE(form1->isVisible());
  EXPECT_FALSE(form2->isVisible());
  EXPECT_EQ(session.loggedin, 1);

  // Signed in: the main window, activated anew, its title rebuilt from the profile.
  form2->setWindowTitle("stale");
  item("S1")->trigger();
  settle();
  EXPECT_TRUE(form2->isVisible());
  EXPECT_FALSE(form1->isVisible());
  EXPECT_EQ(form2->windowTitle(), QStringLiteral("Vantorel 1.0 帐号:hana 积分：2 电子邮件：h@x"));

  // Switching the account: the login window, though the profile is still held.
  item("r1")->trigger();
  settle();
  EXPECT_EQ(session.loggedin, 0);
  // Switching the account clears only the flag. The profile stays until the next sign-in, so "show
  // window" has to decide by the flag and not by whether a profile is held.
  EXPECT_EQ(session.userinfo.size(), 11u);
  EXPECT_TRUE(form1->isVisible());
  EXPECT_FALSE(form2->isVisible());
  item("S1")->trigger();
  settle();
  EXPECT_TRUE(form1->isVisible());
  EXPECT_FALSE(form2->isVisible());

  // A double-click on the tray icon does what "显示窗口(&S)" does.
  item("ttt1")->trigger();
  settle();
  emit form1->tray_icon()->activated(QSystemTrayIcon::DoubleClick);
  settle();
  EXPECT_TRUE(form1->isVisible());
  // Set by hand, with no new sign-in: the next double-click must then show the main window, which
  // proves that the flag alone chooses between the two.
  session.loggedin = 1;
  emit form1->tray_icon()->activated(QSystemTrayIcon::DoubleClick);
  settle();
  EXPECT_TRUE(form2->isVisible());
  EXPECT_FALSE(form1->isVisible());
  // Other clicks on the icon do nothing of their own.
  item("ttt1")->trigger();
  settle();
  emit form1->tray_icon()->activated(QSystemTrayIcon::Trigger);
  settle();
  EXPECT_FALSE(form1->isVisible());
  EXPECT_FALSE(form2->isVisible());
}

// Through the tray menu as a user opens it: the menu pops up over the active main window, the
// item is clicked, and the menu closes, handing the activation back to a window.
TEST_F(LoginWindow, SwitchAccountFromTheTrayMenuLeavesTheLoginWindowShown) {
  answer(reply("lena", "5", "l@x"));
  start();
  sign_in("lena", "pw");
  ASSERT_TRUE(form2->isVisible());
  // The main window has to be the active one before the menu opens, as otherwise there would be no
  // activation to hand back to it, and that hand-back is what the test is about.
  form2->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form2.get()));

  QMenu* menu = form1->tray_menu();
  menu->popup(QPoint(40, 40));
  settle();
  ASSERT_TRUE(menu->isVisible());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item("r1")).center());
  // On X11 the window manager then hands the activation back to the main window, after the
  // item's handler has hidden it; the offscreen platform has no window manager, so the test
  // delivers that late activation as the desktop does.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    QApplication::setActiveWindow(form2.get());
  }
  // Waits about 100 ms in small steps so that the late activation is handled. The hidden main
  // window must not come back because of it, nor the login window disappear.
  for (int i = 0; i < 20; ++i) QTest::qWait(5);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(session.loggedin, 0);
  EXPECT_TRUE(form1->isVisible());
  EXPECT_FALSE(form2->isVisible());
}

TEST_F(LoginWindow, WithoutATrayHideWindowMinimisesInstead) {
  // Set before the start, so the window runs without a tray from the beginning. Hiding it would
  // then leave the user no icon to bring it back with, which is why it is minimised to the taskbar
  // instead.
  tray = false;
  answer(reply("ivan", "1", "i@x"));
  start();
  item("ttt1")->trigger();
  settle();
  EXPECT_TRUE(form1->isVisible());
  EXPECT_TRUE(form1->isMinimized());
  EXPECT_FALSE(form2->isVisible());  // a hidden window stays hidden
  item("S1")->trigger();
  settle();
  EXPECT_TRUE(form1->isVisible());
  EXPECT_FALSE(form1->isMinimized());

  sign_in("ivan", "pw");
  item("ttt1")->trigger();
  settle();
  EXPECT_TRUE(form2->isVisible());
  EXPECT_TRUE(form2->isMinimized());
  item("S1")->trigger();
  settle();
  EXPECT_TRUE(form2->isVisible());
  EXPECT_FALSE(form2->isMinimized());
}

TEST_F(LoginWindow, AMinimisedWindowGoesToTheTray) {
  answer(reply("jo", "1", "j@x"));
  start();
  sign_in("jo", "pw");
  // Minimising from the title bar has the same effect as the menu's hide command: the window is
  // hidden altogether, and "show window" must bring it back at normal size, not minimised.
  form2->showMinimized();
  settle();
  EXPECT_FALSE(form2->isVisible());
  item("S1")->trigger();
  settle();
  EXPECT_TRUE(form2->isVisible());
  EXPECT_FALSE(form2->isMinimized());

  tray = false;
  form2->showMinimized();
  settle();
  EXPECT_TRUE(form2->isVisible());  // without a tray it stays on the taskbar
}

TEST_F(LoginWindow, ClosingEitherWindowOrExitEndsTheProgram) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  // The actions look up the windows when they run, not when the table is built, so they can be
  // listed here before any window exists and still reach the new windows of each case.
  const Case cases[] = {
      {"close the login window", [this] { form1->close(); }},
      {"close the main window", [this] { form2->close(); }},
      {"退出程序(&E)", [this] { item("N2")->trigger(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(reply("kay", "1", "k@x"));
    start();
    sign_in("kay", "pw");
    // Made after the start, since each case has a new window, and before the action, so that the
    // signal is not missed. Exactly one signal is expected: the close of one window must not
    // report the end a second time through the other.
    QSignalSpy ended(form1.get(), &TForm1::ended);
    c.act();
    settle();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(form1->isVisible());
    EXPECT_FALSE(form1->tray_icon()->isVisible());
    TearDown();
  }
}

// With a table not saved since it changed, each way of ending asks first: No keeps the program
// and both windows as they were; Yes ends it. The table's journal stays either way.
TEST_F(LoginWindow, EndingWithAnUnsavedTableAsksFirst) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool yes;
  };
  const Case cases[] = {
      {"close the main window, No", [this] { form2->close(); }, false},
      {"退出程序(&E), No", [this] { item("N2")->trigger(); }, false},
      {"close the login window, No", [this] { form1->close(); }, false},
      {"退出程序(&E), Yes", [this] { item("N2")->trigger(); }, true},
      {"close the main window, Yes", [this] { form2->close(); }, true},
  };
  const std::string journal = window_journal_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_journal_folder(journal);
    {
      // Writes a journal of a finished crawl with two rows, as an earlier run would have left it.
      // The enclosing block ends the writer before the windows start and read the file.
      JournalWriter writer(journal);
      writer.started(CrawlSettings{gbk("工具"), 500, true, true});
      writer.row_added(1, gbk("工具箱"));
      writer.row_added(2, gbk("工具书"));
      writer.completed();
    }
    std::vector<QString> asked;
    const QuestionAsker old = set_ask_question([&](QWidget*, const QString& text) {
      asked.push_back(text);
      // Two questions arrive here. The one at the start, about restoring the last table, is always
      // answered Yes, because that is what fills the table with unsaved rows; the one at the end
      // gets the answer of the case.
      return text.startsWith(QStringLiteral("上次的关键词表")) || c.yes;
    });
    answer(reply("kay", "1", "k@x"));
    start();
    sign_in("kay", "pw");
    // The restored rows must be in the table before the program is ended. With an empty table
    // there would be nothing unsaved, and the second question would not be asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form2->crawl().table().row_count() == 2; }, 5000));
    QSignalSpy ended(form1.get(), &TForm1::ended);
    c.act();
    settle();
    set_ask_question(old);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], QStringLiteral("当前关键词表尚未保存（2 行）。它留在备份里，下次启动时可以"
                                       "恢复。是否仍要退出程序？"));
    EXPECT_EQ(ended.count(), c.yes ? 1 : 0);
    // Yes ends the program (main quits at `ended`); No leaves the main window up.
    if (!c.yes) {
      EXPECT_TRUE(form2->isVisible());
    }
    EXPECT_EQ(form1->tray_icon()->isVisible(), !c.yes);
    EXPECT_TRUE(std::filesystem::exists(journal));
    TearDown();
  }
  // The journal survives both answers, so it is deleted here; otherwise a later test that opens
  // the main window would be offered these rows.
  std::filesystem::remove(journal);
}

// ---------------------------------------------------------------------------------------------
// Links

TEST_F(LoginWindow, TheLinkOpensTheRegisterPageThePictureNothing) {
  start();
  auto* link = child<QLabel>(*form1, "bsSkinLinkLabel1");
  const QColor normal = link->palette().color(QPalette::WindowText);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(link, &enter);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link, &leave);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), normal);
  // The colour at rest must differ from the hover colour, or the two checks above would prove
  // nothing about the change.
  EXPECT_NE(normal, QColor(Qt::blue));

  QTest::mouseClick(child(*form1, "bsSkinLinkImage1"), Qt::LeftButton);
  EXPECT_TRUE(desktop.opened.empty());
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0].first, "http://" + site.host() + "/register.php");
  EXPECT_EQ(desktop.opened[0].second, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The application's error report

// The real boxes: the text shown as it is (a reply quoted in an error is no markup) and the
// box wide enough for a title bar to show the whole caption beside its icon and buttons.
TEST(ApplicationMessageBoxes, ShowTheirTextAsPlainTextUnderTheWholeCaption) {
  // The tags are real markup. A label that guesses its format would render them and lose the
  // quoted text, so both the text and the plain format are checked for each box.
  const QString html_error = QStringLiteral(
      "Opening and ending tag mismatch: br line 1 and body (line 1): "
      "<html><body>Login<br></body></html>");
  struct Case {
    const char* name;
    std::function<void()> show;
    QString caption;
    QString text;
  };
  const Case cases[] = {
      {"plain box", [] { show_message(nullptr, QStringLiteral("网络不通。")); }, kApplicationTitle,
       QStringLiteral("网络不通。")},
      {"error report", [&] { report_error(html_error); }, kApplicationTitle, html_error + "."},
      {"question",
       [] {
         const QuestionAsker answering_no = set_ask_question(nullptr);
         ask_question(nullptr, QStringLiteral("是否继续？"));
         set_ask_question(answering_no);
       },
       kApplicationTitle, QStringLiteral("是否继续？")},
      {"skinned box",
       [] { show_skinned_message(nullptr, QStringLiteral("用户名或密码错误！请重试。")); },
       kSkinnedInformationCaption, QStringLiteral("用户名或密码错误！请重试。")},
  };
  const char* shots = std::getenv("VANTOREL_SCREENSHOT_DIR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<QString> title, text;
    std::optional<Qt::TextFormat> format;
    int width = 0;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      title = box->windowTitle();
      // The name that Qt gives to the text label inside a message box. The label is read, not the
      // box, because it holds the format really used for drawing; if it were not found, the empty
      // optionals would fail the comparisons.
      auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      if (label) {
        text = label->text();
        format = label->textFormat();
      }
      width = box->width();
      if (shots) {
        box->grab().save(QString::fromLocal8Bit(shots) + "/box-" + QString::number(width) + ".png");
      }
      box->accept();
    });
    c.show();
    EXPECT_EQ(title, c.caption);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(format, Qt::PlainText);
    // A title bar: the window icon, the caption in a bold face, three buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The caption's width in bold plus 150 pixels for the window icon, the three buttons and their
    // margins.
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(c.caption) + 150);
  }
}

// ---------------------------------------------------------------------------------------------
// The save-file dialog

// Opens the real dialog with `proposed`, lets `look` see it, and cancels it.
void open_save_dialog(const QString& proposed, const std::function<void(QFileDialog&)>& look) {
  const SaveFileChooser old = set_choose_save_file(nullptr);
  bool seen = false;
  // The chooser blocks until the dialog is closed, so the look inside is queued first and runs in
  // the dialog's own event loop. Rejecting the dialog ends that loop and makes the chooser return
  // nothing, and `seen` shows that a dialog really came up.
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      seen = true;
      look(*dialog);
      dialog->reject();
    }
  });
  EXPECT_EQ(choose_save_file(nullptr, proposed), std::nullopt);
  EXPECT_TRUE(seen);
  set_choose_save_file(old);
}

TEST(SaveDialog, StartsInTheDocumentsFolderUnlessTheLastFolderIsAPlainWritableOne) {
  TempDir home, other;
  // The documents folder is found through the home folder, so both lie in the temporary folder
  // while this object lives and the user's own folders play no part.
  const testing::ScopedEnv home_env("HOME", home.path().c_str());
  std::filesystem::create_directories(other / "sub");
  put(other / "file", "x");
  const QString other_sub = QString::fromStdString(other / "sub");
  struct Case {
    const char* name;
    QString proposed;
    QString folder;  // where the dialog starts
    QString file;    // the name it proposes
  };
  const QString documents = QString::fromStdString(home / "Documents");
  // A proposal splits at its last slash: the part after it is the file name and is kept in each
  // case, while the part before it is used only if it is an ordinary folder that can be written.
  // "/proc/self/out" therefore starts in the documents folder with "out" as the name.
  const Case cases[] = {
      {"the first time", "", documents, ""},
      {"a folder of /proc", "/proc/self/out", documents, "out"},
      {"a folder of /sys", "/sys/kernel/out", documents, "out"},
      {"a folder of /dev", "/dev/out", documents, "out"},
      {"a folder that is gone", "/no-such-folder-vantorel/out", documents, "out"},
      {"a file where the folder was", QString::fromStdString(other / "file/out"), documents, "out"},
      {"a plain writable folder", other_sub + "/out", other_sub, "out"},
  };
  auto check = [](const Case& c) {
    SCOPED_TRACE(c.name);
    open_save_dialog(c.proposed, [&](QFileDialog& dialog) {
      EXPECT_EQ(dialog.directory().absolutePath(), c.folder);
      const auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->text(), c.file);
    });
  };
  // Without a documents folder, the home folder.
  check({"no documents folder", "", QString::fromStdString(home.path().string()), ""});
  // Created only now, because the check above needs a home without a documents folder.
  std::filesystem::create_directories(home / "Documents");
  for (const Case& c : cases) check(c);
}

TEST(SaveDialog, QtsOwnTextsFollowTheLocale) {
  QTranslator* translator = install_qt_translations(QLocale(QLocale::Chinese, QLocale::China));
  ASSERT_NE(translator, nullptr) << "Qt's translations (qt6-translations-l10n) are not installed";
  TempDir home;
  const testing::ScopedEnv home_env("HOME", home.path().c_str());
  std::filesystem::create_directories(home / "导出/子目录");
  // 17,900 bytes are about 17.5 units of 1024, so the size column gets a number with a fraction,
  // long enough to be cut in a narrow column.
  put(home / "导出/工具.csv", std::string(17'900, 'x'));
  const char* shots = std::getenv("VANTOREL_SCREENSHOT_DIR");
  open_save_dialog(QString::fromStdString(home / "导出/工具"), [&](QFileDialog& dialog) {
    QStringList captions;
    for (const QPushButton* b : dialog.findChildren<QPushButton*>()) captions << b->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("取消"))) << captions.join('|').toStdString();
    EXPECT_FALSE(captions.contains(QStringLiteral("Cancel")));
    // The type column too, where Qt's own translation has no word.
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(QString::fromStdString(home / "导出/子目录"));
    // The file system model gathers its entries in the background, so the type may not be known at
    // once and the check waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->type(folder) == "文件夹"; }, 5000))
        << model->type(folder).toStdString();
    // The size, type and date columns show the whole of what they hold, not "17.…".
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    const QModelIndex file = model->index(QString::fromStdString(home / "导出/工具.csv"));
    // Column 0 is the name, which may be cut; 1 to 3 are size, type and date. Each width is
    // compared with the text it holds, measured in the view's own font, and waited for because the
    // columns can be resized after the entries arrive.
    for (int column = 1; column <= 3; ++column) {
      const QString text = file.siblingAtColumn(column).data().toString();
      const int needed = view->fontMetrics().horizontalAdvance(text);
      EXPECT_TRUE(QTest::qWaitFor([&] { return view->columnWidth(column) >= needed; }, 5000))
          << text.toStdString() << ": " << view->columnWidth(column) << " < " << needed;
    }
    if (shots) {
      dialog.resize(640, 400);
      QTest::qWait(50);
      dialog.grab().save(QString::fromLocal8Bit(shots) + "/save-dialog-zh_CN.png");
    }
  });
  // Taken out of the application before it is deleted, so that tests run after this one see Qt's
  // own English texts again.
  QCoreApplication::removeTranslator(translator);
  delete translator;
}

TEST(ApplicationErrorReport, AnErrorEscapingAHandlerIsReportedAndTheProgramGoesOn) {
  Desktop desktop;
  QPushButton button;
  int clicks = 0;
  // Throws in a different way on each of the first three clicks: an exception with plain text, one
  // whose text is GBK bytes and has to be decoded for the report, and a value that is no exception
  // and so has no text. The fourth click throws nothing and shows that the handler still works,
  // which is why four clicks give three reports.
  QObject::connect(&button, &QPushButton::clicked, [&] {
    ++clicks;
    if (clicks == 1) throw std::runtime_error("Cannot open file \"x.dat\". Permission denied");
    if (clicks == 2) throw std::runtime_error(gbk("网络错误"));
    if (clicks == 3) throw 42;
  });
  for (int i = 0; i < 4; ++i) QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 4);
  EXPECT_EQ(desktop.seen,
            (std::vector<QString>{
                QStringLiteral("error: Cannot open file \"x.dat\". Permission denied"),
                QStringLiteral("error: 网络错误"), QStringLiteral("error: Unknown error")}));
}

}  // namespace
}  // namespace vantorel
