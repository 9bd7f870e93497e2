#pragma once

#include "platform/base/Status.h"
#include "platform/reporting/ReportCallbacks.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace tessaly {
class UserDialogs;
}

namespace tessaly::reporting {

class DesignerCanvas;
class ReportTemplate;
struct ReportObject;

// The report designer: the page with its objects, which a person selects, moves and resizes
// with the mouse, and a panel with the selected object's name, position and size, text, font,
// alignment and word wrap. Every change is made at once in the template given, which the caller
// keeps (and so decides how long the changes last). The template can be saved to a file.
//
// A rich-text object's content is shown as its plain text; typing into it replaces the content
// with that text in the object's font.
class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    ReportDesigner(ReportTemplate &report, RichTextReader reader, UserDialogs &dialogs, QWidget *parent = nullptr);

    DesignerCanvas *canvas() const { return m_canvas; }

    // Selects the object of that name on the shown page; false when there is none.
    bool selectObject(QStringView name);
    // The selected object, or null.
    ReportObject *selectedObject() const;

    // Asks for a file name and writes the template there.
    void saveTemplate();
    // Removes the selected object from the template.
    void deleteSelected();

    QSize sizeHint() const override;

private:
    void showSelection();
    void objectEdited(int index);
    void applyGeometry();
    void applyText();
    void applyName();
    void chooseFont();
    void applyAlignment();
    void applyWordWrap();
    void fillObjectList();
    QString fontText(const ReportObject &object) const;

    ReportTemplate &m_report;
    RichTextReader m_reader;
    UserDialogs &m_dialogs;
    bool m_updating = false;

    DesignerCanvas *m_canvas = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QComboBox *m_objectList = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLabel *m_kindLabel = nullptr;
    QDoubleSpinBox *m_left = nullptr;
    QDoubleSpinBox *m_top = nullptr;
    QDoubleSpinBox *m_width = nullptr;
    QDoubleSpinBox *m_height = nullptr;
    QPlainTextEdit *m_textEdit = nullptr;
    QPushButton *m_fontButton = nullptr;
    QComboBox *m_alignBox = nullptr;
    QCheckBox *m_wrapBox = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QComboBox *m_zoomBox = nullptr;
};

} // namespace tessaly::reporting
