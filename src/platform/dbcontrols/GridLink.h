#pragma once

#include <QObject>
#include <QPointer>

class QTableView;

namespace tessaly::db {

class RecordSetModel;

// Joins a table view to a record set through its model: choosing a row in the grid moves the
// set's current row (posting a changed row first), and moving the set moves the grid's cursor.
// The grid may belong to another window than the set.
class GridLink : public QObject {
    Q_OBJECT
public:
    GridLink(RecordSetModel &model, QTableView *view);

    // Applies the model's column widths to the view.
    void applyColumnWidths();

private:
    void followSet();
    void rowChosen(int row);

    RecordSetModel &m_model;
    QPointer<QTableView> m_view;
    bool m_syncing = false;
};

} // namespace tessaly::db
