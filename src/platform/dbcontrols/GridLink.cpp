/*
 * Keeps a QTableView and a RecordSet's current row in step in both directions. A new current row
 * chosen in the view calls rowChosen, which moves the set; the set's scroll and state changes and
 * the model's reset call followSet, which moves the view's cursor. While followSet moves the
 * cursor m_syncing is set, so the view's own currentRowChanged does not move the set back.
 */
#include "platform/dbcontrols/GridLink.h"

#include "platform/database/RecordSet.h"
#include "platform/database/RecordSetModel.h"
#include "platform/dbcontrols/FieldLink.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

namespace tessaly::db {

GridLink::GridLink(RecordSetModel &model, QTableView *view)
    : QObject(view), m_model(model), m_view(view)
{
    view->setModel(&model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Ignores moves made by followSet and moves to no row, such as a cleared
                // selection.
                if (!m_syncing && current.isValid())
                    rowChosen(current.row());
            });
    RecordSet &set = model.recordSet();
    connect(&set, &RecordSet::afterScroll, this, &GridLink::followSet);
    connect(&model, &QAbstractItemModel::modelReset, this, &GridLink::followSet);
    connect(&set, &RecordSet::stateChanged, this, &GridLink::followSet);
    applyColumnWidths();
    followSet();
}

void GridLink::applyColumnWidths()
{
    if (!m_view)
        return;
    const auto &columns = m_model.columns();
    for (int i = 0; i < columns.size(); ++i)
        m_view->setColumnWidth(i, columns[i].width);
}

void GridLink::followSet()
{
    if (!m_view)
        return;
    const int row = m_model.recordSet().currentIndex();
    m_syncing = true;
    // A current index outside the model's rows, such as -1 on an empty set, clears the selection
    // instead.
    if (row >= 0 && row < m_model.rowCount()) {
        // The current cell stays in its column, or goes to the first one shown: in a hidden
        // column the arrow keys would find no cell to move from.
        int column = m_view->currentIndex().column();
        if (column < 0 || m_view->isColumnHidden(column)) {
            column = 0;
            // With three columns of which 0 and 1 are hidden the loop stops at 2; if every column
            // is hidden it stops at the last one.
            while (column + 1 < m_model.columnCount() && m_view->isColumnHidden(column))
                ++column;
        }
        m_view->selectionModel()->setCurrentIndex(
            m_model.index(row, column), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        m_view->selectionModel()->clear();
    }
    m_syncing = false;
}

void GridLink::rowChosen(int row)
{
    RecordSet &set = m_model.recordSet();
    if (row == set.currentIndex())
        return;
    // If the move fails the set stays on its row and followSet puts the grid's cursor back there;
    // an aborted status is not reported.
    const Status moved = set.moveTo(row);
    if (!moved) {
        // The row being edited could not be saved: stay on it.
        followSet();
        if (!moved.isAborted())
            FieldLink::reportError(moved.error());
    }
}

} // namespace tessaly::db
