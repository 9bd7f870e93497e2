#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTableView;
class QToolButton;

namespace tessaly {

struct AppContext;
class DialogHeaderPanel;
namespace db {
class Database;
class RecordSet;
class RecordSetModel;
} // namespace db

// The patient search. Its grid shows the main window's own patient set: searching replaces that
// set's statement, and moving in the grid moves the main window's current patient.
class TfmFind : public QDialog {
    Q_OBJECT
public:
    TfmFind(AppContext &context, db::RecordSet &patients, QWidget *owner);

    void edValueChange();
    void SpeedButton1Click();

    // The condition for a field, an operator entry (0 包含, 1 等于, 2 不等于, -1 none) and a value,
    // with the values it binds.
    struct Condition {
        QString text;
        std::vector<QVariant> params;
    };
    static Condition condition(const db::Database &database, const QString &field, int operatorIndex, const QString &value);

    DialogHeaderPanel *header = nullptr;
    QComboBox *rbXM = nullptr;
    QComboBox *rbGX = nullptr;
    QLineEdit *edValue = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QTableView *FlatDBGridjd1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCount();

    AppContext &m_context;
    db::RecordSet &m_patients;
    db::RecordSetModel *m_model = nullptr;
};

} // namespace tessaly
