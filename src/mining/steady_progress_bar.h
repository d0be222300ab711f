// The walk's progress bar `pb1`: a progress bar that draws itself again only when what it shows
// changes. The crawl sets its range to the row count at every page, which makes a progress bar
// repaint whole; with a long table the bar looks the same from page to page, so it keeps its
// last drawing and puts that back.
#pragma once

#include <QPixmap>
#include <QProgressBar>

namespace vantorel {

class SteadyProgressBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;

  // Sets the range and the value, repainting only when the drawing changes: a progress bar
  // repaints whole at every change of its range.
  void show_progress(int minimum, int maximum, int value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the drawing depends on.
  struct Look {
    QSize size;
    qint64 filled = 0;  // pixels of the groove the bar fills; -1 when busy
    bool at_minimum = false;
    bool at_maximum = false;
    bool enabled = true;
    bool active = true;  // the window's, which picks the palette's colours
    qint64 palette = 0;
    QString text;  // when shown
    bool operator==(const Look&) const = default;
  };
  Look look() const;

  QPixmap drawn_;
  Look drawn_look_;
};

}  // namespace vantorel
