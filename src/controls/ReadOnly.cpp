/*
 * Makes input controls read-only by kind and records the choice in a dynamic property that
 * isReadOnly reads back. Controls with their own read-only mode get it set directly. A combo box
 * instead gets a ComboGuard event filter, installed once, that checks the same property on each
 * event, and an editable combo box's line edit is also made read-only.
 */
#include "controls/ReadOnly.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tessaly {

namespace {

// Dynamic property name shared by setReadOnly, isReadOnly and ComboGuard, so all three agree on
// one flag per widget.
const char *const kReadOnly = "tessalyReadOnly";

// Swallows what would change a read-only combo box: clicks, the wheel and keys other than the
// ones that move the focus.
class ComboGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter stays installed when the box becomes writable again, and this check then lets
        // every event through.
        if (!watched->property(kReadOnly).toBool())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Any other key is swallowed by returning true, while focus keys and accept/cancel
            // keys still reach the box and its window.
            return key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Return
                   && key != Qt::Key_Enter && key != Qt::Key_Escape;
        }
        default:
            return false;
        }
    }
};

} // namespace

void setReadOnly(QWidget *control, bool readOnly)
{
    control->setProperty(kReadOnly, readOnly);
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setReadOnly(readOnly);
    } else if (auto *text = qobject_cast<QTextEdit *>(control)) {
        text->setReadOnly(readOnly);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
        plain->setReadOnly(readOnly);
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(control)) {
        spin->setReadOnly(readOnly);
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // The marker makes repeated calls install a single filter, and the filter, parented to the
        // box, is deleted with it.
        if (!combo->property("tessalyGuarded").toBool()) {
            combo->installEventFilter(new ComboGuard(combo));
            combo->setProperty("tessalyGuarded", true);
        }
        if (combo->lineEdit()) {
            combo->lineEdit()->setReadOnly(readOnly);
            combo->lineEdit()->setProperty(kReadOnly, readOnly);
        }
    }
}

bool isReadOnly(const QWidget *control) { return control->property(kReadOnly).toBool(); }

} // namespace tessaly
