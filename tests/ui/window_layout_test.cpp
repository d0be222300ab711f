/*
 * Checks fit_row against a table of widget rows, each giving the rectangles before the call and
 * those wanted after it. Caption widths depend on the font, so the test first measures two check
 * boxes and then builds each row from these numbers. For each case it creates the widgets under a
 * fresh parent, runs fit_row once, compares the geometries and finally runs the general layout
 * checks on the parent.
 */
#include "app/window_layout.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <vector>

#include "support/layout_checks.h"

namespace vantorel {
namespace {

// The widths two check boxes need for their captions in the window font.
struct Needs {
  int a;  // check box "甲乙"
  int b;  // check box "丙丁戊"
};

struct Control {
  char kind;  // 'a', 'b': the check boxes of Needs; 'p': button "开始"; 'w': button with a
              // caption wider than 75 pixels; 'e': line edit
  QRect placed;
  QRect expected;  // empty: only the general checks apply
};

struct Case {
  const char* name;
  int parent_width;
  // A function rather than a fixed list, because the rectangles depend on widths known only at run
  // time.
  std::function<std::vector<Control>(const Needs&)> row;
};

QWidget* make(char kind, QWidget* parent) {
  switch (kind) {
    case 'a':
      return new QCheckBox(QStringLiteral("甲乙"), parent);
    case 'b':
      return new QCheckBox(QStringLiteral("丙丁戊"), parent);
    case 'p':
      return new QPushButton(QStringLiteral("开始"), parent);
    case 'w':
      return new QPushButton(QStringLiteral("确认保存并关闭窗口"), parent);
    default:
      return new QLineEdit(parent);
  }
}

TEST(FitRow, KeepsPlacesWhereCaptionsFitAndMakesRoomWhereTheyDoNot) {
  const Case cases[] = {
      {"captions that fit keep their places", 400,
       [](const Needs& n) {
         // QRect::right() is x + width - 1, so adding 6 leaves five free pixels between
         // neighbours.
         const QRect a(10, 5, n.a + 20, 17), b(a.right() + 6, 5, n.b + 20, 17),
             p(b.right() + 6, 1, 75, 25);
         return std::vector<Control>{{'a', a, a}, {'b', b, b}, {'p', p, p}};
       }},
      {"a narrow check box grows and pushes the next one, which keeps its width", 400,
       [](const Needs& n) {
         // The placed check box ends where the next begins; growing by 10 pixels moves that one
         // from n.a to 10 + n.a.
         const int x1 = 10 + n.a - 10;
         return std::vector<Control>{{'a', {10, 5, n.a - 10, 17}, {10, 5, n.a, 17}},
                                     {'b', {x1, 5, n.b + 5, 17}, {10 + n.a, 5, n.b + 5, 17}},
                                     {'p', {300, 1, 75, 25}, {300, 1, 75, 25}}};
       }},
      {"a check box gives up unneeded width in front of the next place", 400,
       [](const Needs& n) {
         const int x1 = 10 + n.a + 2;
         return std::vector<Control>{{'a', {10, 5, n.a + 50, 17}, {10, 5, x1 - 10, 17}},
                                     {'b', {x1, 5, n.b, 17}, {x1, 5, n.b, 17}}};
       }},
      {"a check box reaching a pixel into the next one moves it", 400,
       [](const Needs& n) {
         return std::vector<Control>{{'a', {10, 5, n.a, 17}, {10, 5, n.a, 17}},
                                     {'b', {9 + n.a, 5, n.b, 17}, {10 + n.a, 5, n.b, 17}}};
       }},
      {"buttons overlapping by a pixel keep their widths; the second moves", 400,
       [](const Needs&) {
         // The first button covers pixels 10 to 84, so a second one at 84 shares one pixel and has
         // to start at 85.
         return std::vector<Control>{{'p', {10, 1, 75, 25}, {10, 1, 75, 25}},
                                     {'p', {84, 1, 75, 25}, {85, 1, 75, 25}}};
       }},
      {"a button too narrow for its caption grows", 400,
       [](const Needs&) {
         // The caption's width is not among the measured needs, so the button has no exact
         // expectation.
         return std::vector<Control>{{'e', {10, 1, 100, 20}, {10, 1, 100, 20}},
                                     {'w', {112, 1, 75, 25}, {}}};
       }},
      {"a row pushed past its parent's edge is drawn back", 200,
       [](const Needs& n) {
         // With n.a = 60, growing the check box would push the button to 160 and its end to 235;
         // ending at 200 instead puts the button at 125 and the check box at 65.
         return std::vector<Control>{{'e', {0, 1, 40, 20}, {0, 1, 40, 20}},
                                     {'a', {100, 5, n.a - 10, 17}, {125 - n.a, 5, n.a, 17}},
                                     {'p', {100 + n.a - 10, 1, 75, 25}, {125, 1, 75, 25}}};
       }},
      {"a check box reaching out of its parent gives up width", 220,
       [](const Needs& n) {
         // The expected width is the 220 - 150 = 70 pixels left in the parent, which only makes
         // sense if the caption needs less.
         EXPECT_LT(n.a, 70);
         return std::vector<Control>{{'a', {150, 5, 150, 17}, {150, 5, 70, 17}}};
       }},
  };

  // The check boxes' needs in the window font, measured on check boxes of their own.
  QWidget probes;
  // Must precede the measuring, since the children inherit this font and their size hints follow
  // from it.
  probes.setFont(window_font());
  QCheckBox probe_a(QStringLiteral("甲乙"), &probes), probe_b(QStringLiteral("丙丁戊"), &probes);
  const Needs needs{probe_a.sizeHint().width(), probe_b.sizeHint().width()};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget parent;
    parent.setObjectName(QStringLiteral("parent"));
    parent.setFont(window_font());
    parent.resize(c.parent_width, 40);
    const std::vector<Control> row = c.row(needs);
    std::vector<QWidget*> widgets;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const QRect& r = row[i].placed;
      widgets.push_back(
          place(make(row[i].kind, &parent), "control", r.x(), r.y(), r.width(), r.height()));
      widgets.back()->setObjectName(QStringLiteral("control%1").arg(i));
    }

    fit_row(widgets);

    for (std::size_t i = 0; i < row.size(); ++i) {
      SCOPED_TRACE(i);
      if (!row[i].expected.isEmpty()) {
        EXPECT_EQ(widgets[i]->geometry(), row[i].expected);
      }
    }
    // Runs for every row, even after a mismatch above, as EXPECT_EQ does not end the test.
    for (const std::string& fault : testing::layout_faults(parent)) ADD_FAILURE() << fault;
  }
}

}  // namespace
}  // namespace vantorel
