/*
 * A patient search dialog that builds its own controls, shows the patient record set it was given
 * in a grid through a RecordSetModel and a GridLink, and re-queries that set as the search text
 * changes. edValueChange reads the field from rbXM, the operator from rbGX and the typed text, and
 * turns them into a where clause with bound values through condition. It then asks the clinic data
 * module to reopen the set with that clause. SpeedButton1Click reopens the set with every patient,
 * and both paths end in showCount. An event filter on the grid and the value box lets Enter accept
 * the dialog and passes the list-moving keys from the box to the grid.
 */
#include "records/TfmFind.h"

#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/database/RecordSetModel.h"
#include "platform/dbcontrols/GridLink.h"
#include "platform/dialogs/UserDialogs.h"
#include "records/GridCellDelegate.h"
#include "shell/AppContext.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace tessaly {

namespace {
const QString kCaption = QStringLiteral("数据查询");
}

TfmFind::TfmFind(AppContext &context, db::RecordSet &patients, QWidget *owner)
    : QDialog(owner), m_context(context), m_patients(patients)
{
    // The title label gets the clinic name, or an empty text when it cannot be read, and the
    // header label gets text built from the configured paths.
    header = setUpFixedDialog(*this, QStringLiteral("fmFind"), kCaption, QSize(760, 460), QColor(200, 230, 240));
    header->titleLabel()->setText(ReadClinicName(*context.dm).valueOr(QString()));
    header->headerLabel()->setText(ClinicHeaderText(context.paths));

    auto *itemLabel = new QLabel(QStringLiteral("查找项目:"), this);
    itemLabel->setGeometry(10, 84, 60, 20);
    rbXM = new QComboBox(this);
    rbXM->setObjectName(QStringLiteral("rbXM"));
    rbXM->setGeometry(72, 82, 100, 22);
    // These entries are passed as they stand to condition as the column name, so each must be a
    // column of the patient table.
    rbXM->addItems({QStringLiteral("首拼"), QStringLiteral("患者姓名"), QStringLiteral("手机电话")});
    rbXM->setAccessibleName(QStringLiteral("查找项目"));
    itemLabel->setBuddy(rbXM);
    rbGX = new QComboBox(this);
    rbGX->setObjectName(QStringLiteral("rbGX"));
    rbGX->setGeometry(178, 82, 80, 22);
    // The box is editable but never adds typed text as an entry; edValueChange matches the typed
    // text exactly, so anything that is not an entry gives index -1 and an empty Condition.
    rbGX->setEditable(true);
    rbGX->setInsertPolicy(QComboBox::NoInsert);
    rbGX->addItems({QStringLiteral("包含"), QStringLiteral("等于"), QStringLiteral("不等于")});
    rbGX->setAccessibleName(QStringLiteral("查找关系"));
    edValue = new QLineEdit(this);
    edValue->setObjectName(QStringLiteral("edValue"));
    edValue->setGeometry(264, 82, 180, 22);
    edValue->setAccessibleName(QStringLiteral("查找内容"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("全显"));
    SpeedButton1->setGeometry(452, 81, 60, 24);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setAccessibleName(QStringLiteral("全显"));

    FlatDBGridjd1 = new QTableView(this);
    FlatDBGridjd1->setObjectName(QStringLiteral("FlatDBGridjd1"));
    // width() and height() are read after setUpFixedDialog, so for a 760×460 dialog the grid is
    // 740×338. That leaves a 10-pixel margin at the left, the right and the bottom.
    FlatDBGridjd1->setGeometry(10, 112, width() - 20, height() - 122);
    FlatDBGridjd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FlatDBGridjd1->verticalHeader()->hide();
    FlatDBGridjd1->verticalHeader()->setDefaultSectionSize(20);
    FlatDBGridjd1->setAlternatingRowColors(true);
    FlatDBGridjd1->setAccessibleName(QStringLiteral("患者列表"));
    FlatDBGridjd1->setStyleSheet(QStringLiteral(
        "QTableView { border: 1px solid rgb(27, 90, 87); gridline-color: rgb(242, 242, 242);"
        " alternate-background-color: rgb(241, 249, 254); }"
        "QHeaderView::section { background: rgb(225, 245, 247); color: teal; border: 0px;"
        " border-right: 1px solid rgb(242, 242, 242); padding: 2px; }"));
    FlatDBGridjd1->setItemDelegate(new GridCellDelegate(FlatDBGridjd1));

    m_model = new db::RecordSetModel(patients, this);
    // The header title and the field name are the same string, and the width defaults to 64
    // pixels.
    const auto column = [](const char16_t *field, int width = 64) {
        const QString name = QString::fromUtf16(field);
        return db::RecordSetModel::Column{name, name, width};
    };
    // The phone column is the only one whose title differs from its field name.
    m_model->setColumns({column(u"ID"), column(u"患者姓名", 73), column(u"年龄"), column(u"性别"),
                         {QStringLiteral("手机电话"), QStringLiteral("▲手机电话"), 105}, column(u"保险号码", 89),
                         column(u"邮件", 89), column(u"联系地址"), column(u"邮编"), column(u"首拼")});
    new db::GridLink(*m_model, FlatDBGridjd1);
    // ID stays in the model as column 0 but is not shown.
    FlatDBGridjd1->setColumnHidden(0, true);

    // Enter on the grid takes the patient chosen with the arrow keys and closes the search. The
    // value box keeps the focus while the user types, and 全显 never takes it: there the keys
    // that move through the list move the grid, and Enter takes its patient, so a patient found
    // is picked without reaching for the mouse.
    FlatDBGridjd1->installEventFilter(this);
    edValue->installEventFilter(this);

    connect(edValue, &QLineEdit::textChanged, this, &TfmFind::edValueChange);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfmFind::SpeedButton1Click);
    edValue->setFocus();
}

// Case 0 lets the database build the contains text and binds the same pattern once for each
// placeholder it reports; typing 张 binds "%张%". Cases 1 and 2 bind the value once. Any other
// index, such as -1, gives an empty text and no parameters.
TfmFind::Condition TfmFind::condition(const db::Database &database, const QString &field, int operatorIndex, const QString &value)
{
    // The field comes from a fixed list of column names; the typed value is always bound.
    switch (operatorIndex) {
    case 0:
    {
        const db::Database::Condition contains = database.containsCondition(field);
        return {QStringLiteral("where ") + contains.text,
                std::vector<QVariant>(static_cast<size_t>(contains.placeholders), QVariant(u'%' + value + u'%'))};
    }
    case 1:
        return {QStringLiteral("where ") + field + QStringLiteral("=?"), {QVariant(value)}};
    case 2:
        return {QStringLiteral("where ") + field + QStringLiteral("<>?"), {QVariant(value)}};
    default:
        return {};
    }
}

void TfmFind::edValueChange()
{
    // Typed text selects an operator only when it is one of the entries.
    const int operatorIndex = rbGX->findText(rbGX->currentText(), Qt::MatchExactly);
    // The condition is built against ADOCqm, the database that supplies the contains syntax.
    Condition where = condition(m_context.dm->ADOCqm, rbXM->currentText(), operatorIndex, edValue->text());
    if (Status s = m_context.dm->clinic.openPatientsWhere(m_patients, where.text, std::move(where.params)); !s) {
        m_context.dialogs->error(s.error());
        return;
    }
    showCount();
}

void TfmFind::SpeedButton1Click()
{
    if (Status s = m_context.dm->clinic.openAllPatients(m_patients); !s) {
        m_context.dialogs->error(s.error());
        return;
    }
    showCount();
}

bool TfmFind::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on these two widgets are handled here; every other event goes to the base
    // filter.
    if ((watched == FlatDBGridjd1 || watched == edValue) && event->type() == QEvent::KeyPress) {
        auto *press = static_cast<QKeyEvent *>(event);
        switch (press->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The dialog closes with whatever row is current in the grid.
            accept();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Only bare or keypad arrow and page keys are forwarded, so a key such as Shift+Up
            // stays with the line edit. The forwarded event passes through this filter again with
            // the grid as the watched object, falls through to the base filter, and moves the
            // grid.
            if (watched == edValue && !(press->modifiers() & ~Qt::KeypadModifier)) {
                QCoreApplication::sendEvent(FlatDBGridjd1, press);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmFind::showCount()
{
    // With 12 rows the title reads "数据查询 记录数〖12〗".
    setWindowTitle(kCaption + QStringLiteral(" 记录数〖") + QString::number(m_patients.recordCount())
                   + QStringLiteral("〗"));
}

} // namespace tessaly
