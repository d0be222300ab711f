// The keyword list `lv1`: a table view over the keyword table model whose cells are drawn
// with a single text pass each. The style's item drawing measures and lays out each text two
// or three times, which was most of what a repaint of the list cost; Qt repaints the whole
// list at every change of its row count.
#pragma once

#include <QTableView>

namespace vantorel {

class KeywordListView : public QTableView {
  Q_OBJECT
 public:
  explicit KeywordListView(QWidget* parent = nullptr);
};

}  // namespace vantorel
