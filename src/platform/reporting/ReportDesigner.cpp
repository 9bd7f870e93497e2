/*
 * Builds the designer dialog: a scrolled DesignerCanvas shows one page of the template, and a form
 * beside it edits the selected object. The canvas holds the page index and the selection; the form
 * finds the object through selectedObject, writes edits straight into the template and reports
 * them with objectChanged. showSelection refills the whole form from the selection, while
 * objectEdited refreshes only position and size after the canvas changes an object. m_updating is
 * raised whenever the dialog sets widget values itself, and every apply handler returns early
 * while it is set, so those values are not written back into the template.
 */
#include "platform/reporting/ReportDesigner.h"

#include "platform/dialogs/UserDialogs.h"
#include "platform/reporting/DesignerCanvas.h"
#include "platform/reporting/PlainRtf.h"
#include "platform/reporting/ReportTemplate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tessaly::reporting {

namespace {

using Kind = ReportObject::Kind;

// Chinese caption for the kind field; the final empty return covers a value outside the enum.
QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return QStringLiteral("文本");
    case Kind::RichText:
        return QStringLiteral("富文本");
    case Kind::Picture:
        return QStringLiteral("图片");
    case Kind::Line:
        return QStringLiteral("线条");
    case Kind::Mark:
        return QStringLiteral("标记");
    }
    return {};
}

// A millimetre box for position and size that allows negative values. Keyboard tracking is off, so
// valueChanged, and with it applyGeometry, fires once when typing ends rather than at each
// keystroke.
QDoubleSpinBox *lengthBox(const QString &name, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(-1000.0, 1000.0);
    box->setDecimals(2);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setKeyboardTracking(false);
    return box;
}

// Zoom percentages in the zoom box; index 3 is the 150% chosen at start.
const int kZooms[] = {50, 75, 100, 150, 200, 300, 400};

} // namespace

ReportDesigner::ReportDesigner(ReportTemplate &report, RichTextReader reader, UserDialogs &dialogs,
                               QWidget *parent)
    : QDialog(parent), m_report(report), m_reader(std::move(reader)), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("报表设计"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    // Created without a parent; setWidget on the scroll area below gives the scroll area ownership
    // of it.
    m_canvas = new DesignerCanvas(m_report, m_reader);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("designerScroll"));
    scroll->setWidget(m_canvas);
    scroll->setAlignment(Qt::AlignCenter);

    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("zoomBox"));
    for (const int zoom : kZooms)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(zoom), zoom);
    auto *zoomLabel = new QLabel(QStringLiteral("缩放:"), this);
    zoomLabel->setBuddy(m_zoomBox);

    auto *panel = new QWidget(this);
    auto *form = new QFormLayout(panel);
    m_pageBox = new QSpinBox(panel);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    // At least 1 so the range stays valid for a template with no pages; the row is hidden below
    // unless there are two or more pages.
    m_pageBox->setRange(1, std::max(1, m_report.pageCount()));
    m_objectList = new QComboBox(panel);
    m_objectList->setObjectName(QStringLiteral("objectList"));
    m_nameEdit = new QLineEdit(panel);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_kindLabel = new QLabel(panel);
    m_kindLabel->setObjectName(QStringLiteral("kindLabel"));
    m_left = lengthBox(QStringLiteral("leftBox"), panel);
    m_top = lengthBox(QStringLiteral("topBox"), panel);
    m_width = lengthBox(QStringLiteral("widthBox"), panel);
    m_height = lengthBox(QStringLiteral("heightBox"), panel);
    m_textEdit = new QPlainTextEdit(panel);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setTabChangesFocus(true);
    m_fontButton = new QPushButton(panel);
    m_fontButton->setObjectName(QStringLiteral("fontButton"));
    m_alignBox = new QComboBox(panel);
    m_alignBox->setObjectName(QStringLiteral("alignBox"));
    m_alignBox->addItem(QStringLiteral("左对齐"), int(Qt::AlignLeft));
    m_alignBox->addItem(QStringLiteral("居中"), int(Qt::AlignHCenter));
    m_alignBox->addItem(QStringLiteral("右对齐"), int(Qt::AlignRight));
    m_alignBox->addItem(QStringLiteral("两端对齐"), int(Qt::AlignJustify));
    m_wrapBox = new QCheckBox(QStringLiteral("自动换行"), panel);
    m_wrapBox->setObjectName(QStringLiteral("wrapBox"));
    m_deleteButton = new QPushButton(QStringLiteral("删除对象"), panel);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));

    form->addRow(QStringLiteral("页:"), m_pageBox);
    form->addRow(QStringLiteral("对象:"), m_objectList);
    form->addRow(QStringLiteral("名称:"), m_nameEdit);
    form->addRow(QStringLiteral("类型:"), m_kindLabel);
    form->addRow(QStringLiteral("左:"), m_left);
    form->addRow(QStringLiteral("上:"), m_top);
    form->addRow(QStringLiteral("宽:"), m_width);
    form->addRow(QStringLiteral("高:"), m_height);
    form->addRow(QStringLiteral("文本:"), m_textEdit);
    form->addRow(QStringLiteral("字体:"), m_fontButton);
    form->addRow(QStringLiteral("对齐:"), m_alignBox);
    form->addRow(QString(), m_wrapBox);
    form->addRow(QString(), m_deleteButton);
    form->setRowVisible(m_pageBox, m_report.pageCount() > 1);

    auto *saveButton = new QPushButton(QStringLiteral("保存模板..."), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));

    auto *zoomRow = new QHBoxLayout;
    zoomRow->addWidget(zoomLabel);
    zoomRow->addWidget(m_zoomBox);
    zoomRow->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addLayout(zoomRow);
    left->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    auto *right = new QVBoxLayout;
    right->addWidget(panel);
    right->addStretch(1);
    right->addLayout(buttons);
    panel->setFixedWidth(300);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    connect(m_zoomBox, &QComboBox::currentIndexChanged, this, [this] {
        // Percent to canvas pixels per millimetre: 150% on a 96 dpi screen gives 1.5 × 96 / 25.4 ≈
        // 5.67.
        m_canvas->setPixelsPerMm(m_zoomBox->currentData().toInt() / 100.0 * logicalDpiX() / 25.4);
    });
    // Set after the connect so the handler runs and gives the canvas its first scale, since the
    // box starts at index 0.
    m_zoomBox->setCurrentIndex(3); // 150%

    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        // The spin box counts pages from 1 and the canvas from 0; the object list is then refilled
        // for the new page.
        m_canvas->setPageIndex(page - 1);
        fillObjectList();
    });
    connect(m_objectList, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Skipped while the list is being cleared, refilled or set from the selection, so those
        // changes do not select anything on the canvas.
        if (!m_updating)
            m_canvas->setSelectedIndex(index);
    });
    connect(m_canvas, &DesignerCanvas::selectionChanged, this, [this] { showSelection(); });
    connect(m_canvas, &DesignerCanvas::objectEdited, this, [this](int index) { objectEdited(index); });
    connect(m_nameEdit, &QLineEdit::editingFinished, this, [this] { applyName(); });
    for (QDoubleSpinBox *box : {m_left, m_top, m_width, m_height})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { applyGeometry(); });
    connect(m_textEdit, &QPlainTextEdit::textChanged, this, [this] { applyText(); });
    connect(m_fontButton, &QPushButton::clicked, this, [this] { chooseFont(); });
    connect(m_alignBox, &QComboBox::currentIndexChanged, this, [this] { applyAlignment(); });
    connect(m_wrapBox, &QCheckBox::toggled, this, [this] { applyWordWrap(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveTemplate(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    auto *deleteKey = new QShortcut(QKeySequence::Delete, m_canvas);
    // Delete acts only while the canvas has focus, so the key still deletes characters in the name
    // and text fields.
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] { deleteSelected(); });

    // Fills the list for the first page and, through showSelection, sets the form for the initial
    // selection.
    fillObjectList();
}

QSize ReportDesigner::sizeHint() const
{
    return QSize(1000, 760);
}

// A pointer into the template itself, so edits through it change the template directly; null with
// no selection or no pages.
ReportObject *ReportDesigner::selectedObject() const
{
    const int index = m_canvas->selectedIndex();
    if (index < 0 || m_report.pageCount() == 0)
        return nullptr;
    return &m_report.pages()[m_canvas->pageIndex()].objects[index];
}

bool ReportDesigner::selectObject(QStringView name)
{
    if (m_report.pageCount() == 0)
        return false;
    const int index = m_report.pages()[m_canvas->pageIndex()].indexOf(name);
    if (index < 0)
        return false;
    m_canvas->setSelectedIndex(index);
    return true;
}

void ReportDesigner::fillObjectList()
{
    // Guarded so the clear and additions do not reach the canvas as selection changes;
    // showSelection then sets the list's current item from the canvas.
    m_updating = true;
    m_objectList->clear();
    if (m_report.pageCount() > 0) {
        for (const ReportObject &object : m_report.pages()[m_canvas->pageIndex()].objects)
            m_objectList->addItem(object.name);
    }
    m_updating = false;
    showSelection();
}

QString ReportDesigner::fontText(const ReportObject &object) const
{
    // Caption such as "Arial 12 pt 粗体"; points() also converts pixel sizes, so 16 px shows as 12
    // pt.
    QString text = QStringLiteral("%1 %2 pt").arg(object.font.face).arg(object.font.points());
    if (object.font.bold)
        text += QStringLiteral(" 粗体");
    if (object.font.italic)
        text += QStringLiteral(" 斜体");
    return text;
}

void ReportDesigner::showSelection()
{
    // Fields are enabled by kind: a mark has no editable size, only plain text has alignment and
    // wrap, and both textual kinds have text and font.
    m_updating = true;
    const ReportObject *object = selectedObject();
    const int index = m_canvas->selectedIndex();
    m_objectList->setCurrentIndex(index);
    const bool any = object != nullptr;
    const bool textual = any && object->isTextual();
    const bool plain = any && object->kind == Kind::Text;
    const bool sized = any && object->kind != Kind::Mark;
    m_nameEdit->setEnabled(any);
    m_left->setEnabled(any);
    m_top->setEnabled(any);
    m_width->setEnabled(sized);
    m_height->setEnabled(sized);
    m_textEdit->setEnabled(textual);
    m_fontButton->setEnabled(textual);
    m_alignBox->setEnabled(plain);
    m_wrapBox->setEnabled(plain);
    m_deleteButton->setEnabled(any);

    m_nameEdit->setText(any ? object->name : QString());
    m_kindLabel->setText(any ? kindText(object->kind) : QString());
    const QRectF r = any ? object->frameRect() : QRectF();
    const QRectF stored = any ? object->rect : QRectF();
    m_left->setValue(stored.left());
    m_top->setValue(stored.top());
    // A line shows its stored extent, which can be negative when it runs up or left; other kinds
    // show frameRect's size, which for a mark with an image is the image's own size, while left
    // and top always come from the stored rect.
    m_width->setValue(object && object->kind == Kind::Line ? stored.width() : r.width());
    m_height->setValue(object && object->kind == Kind::Line ? stored.height() : r.height());
    QString text;
    if (plain) {
        text = object->text;
    } else if (textual) {
        // A rich-text object's field shows the plain text of its laid-out document on the canvas.
        if (QTextDocument *document = m_canvas->document(index))
            text = document->toPlainText();
    }
    // Compared first because setPlainText moves the cursor to the start and clears the field's
    // undo history even when the text is unchanged.
    if (m_textEdit->toPlainText() != text)
        m_textEdit->setPlainText(text);
    m_fontButton->setText(textual ? fontText(*object) : QString());
    const Qt::Alignment h = any ? (object->alignment & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
    // findData gives -1 for a horizontal alignment not in the box, such as none at all; max turns
    // that into the first entry, left.
    m_alignBox->setCurrentIndex(std::max(0, m_alignBox->findData(int(h))));
    m_wrapBox->setChecked(any && object->wordWrap);
    m_updating = false;
}

void ReportDesigner::objectEdited(int index)
{
    // Only the selected object's fields are on show, so edits to any other object need no refresh.
    if (index != m_canvas->selectedIndex())
        return;
    const ReportObject *object = selectedObject();
    if (!object)
        return;
    m_updating = true;
    m_left->setValue(object->rect.left());
    m_top->setValue(object->rect.top());
    const QRectF r = object->kind == Kind::Line ? object->rect : object->frameRect();
    m_width->setValue(r.width());
    m_height->setValue(r.height());
    m_updating = false;
}

void ReportDesigner::applyGeometry()
{
    ReportObject *object = selectedObject();
    if (m_updating || !object)
        return;
    QRectF r(m_left->value(), m_top->value(), m_width->value(), m_height->value());
    // A mark keeps its stored size; other kinds except lines are held at kMinSize or more, while a
    // line keeps any extent, negative ones included.
    if (object->kind == Kind::Mark) {
        r.setSize(object->rect.size());
    } else if (object->kind != Kind::Line) {
        r.setWidth(std::max(r.width(), DesignerCanvas::kMinSize));
        r.setHeight(std::max(r.height(), DesignerCanvas::kMinSize));
    }
    object->rect = r;
    m_canvas->objectChanged(m_canvas->selectedIndex());
}

void ReportDesigner::applyText()
{
    ReportObject *object = selectedObject();
    if (m_updating || !object || !object->isTextual())
        return;
    const QString text = m_textEdit->toPlainText();
    // Plain text is stored as typed; rich-text content is replaced by RTF made from the typed text
    // in the object's font, and an empty field gives empty rtf rather than RTF around nothing.
    if (object->kind == Kind::Text)
        object->text = text;
    else
        object->rtf = text.isEmpty() ? QByteArray() : plainTextToRtf(text, object->font);
    m_canvas->objectChanged(m_canvas->selectedIndex());
}

void ReportDesigner::chooseFont()
{
    ReportObject *object = selectedObject();
    if (!object || !object->isTextual())
        return;
    const std::optional<QFont> chosen = m_dialogs.chooseFont(object->font.toQFont());
    if (!chosen)
        return;
    object->font = ReportFont::fromQFont(*chosen);
    if (object->kind == Kind::RichText) {
        // The content becomes its plain text in the new font.
        const QString text = m_textEdit->toPlainText();
        object->rtf = text.isEmpty() ? QByteArray() : plainTextToRtf(text, object->font);
    }
    m_canvas->objectChanged(m_canvas->selectedIndex());
    m_fontButton->setText(fontText(*object));
}

void ReportDesigner::applyAlignment()
{
    ReportObject *object = selectedObject();
    if (m_updating || !object || object->kind != Kind::Text)
        return;
    const auto h = Qt::Alignment(m_alignBox->currentData().toInt());
    // Only the horizontal flags change: choosing centre on AlignRight | AlignBottom gives
    // AlignHCenter | AlignBottom.
    object->alignment = h | (object->alignment & Qt::AlignVertical_Mask);
    m_canvas->objectChanged(m_canvas->selectedIndex());
}

void ReportDesigner::applyWordWrap()
{
    ReportObject *object = selectedObject();
    if (m_updating || !object || object->kind != Kind::Text)
        return;
    object->wordWrap = m_wrapBox->isChecked();
    m_canvas->objectChanged(m_canvas->selectedIndex());
}

void ReportDesigner::applyName()
{
    ReportObject *object = selectedObject();
    if (m_updating || !object)
        return;
    // A name must be non-empty after trimming and not found by the template's findObject; a
    // rejected name is reported and the field goes back to the current name.
    const QString name = m_nameEdit->text().trimmed();
    if (name == object->name)
        return;
    if (name.isEmpty()) {
        m_dialogs.information(QStringLiteral("对象名称不能为空。"));
    } else if (m_report.findObject(name)) {
        m_dialogs.information(QStringLiteral("对象名称“%1”已被使用。").arg(name));
    } else {
        object->name = name;
        m_canvas->objectChanged(m_canvas->selectedIndex());
        m_updating = true;
        m_objectList->setItemText(m_canvas->selectedIndex(), name);
        m_updating = false;
        return;
    }
    m_updating = true;
    m_nameEdit->setText(object->name);
    m_updating = false;
}

void ReportDesigner::deleteSelected()
{
    const int index = m_canvas->selectedIndex();
    if (index < 0 || m_report.pageCount() == 0)
        return;
    // The selection is cleared before the canvas reloads so no index points past the shortened
    // list, then the object list is rebuilt.
    m_report.pages()[m_canvas->pageIndex()].objects.removeAt(index);
    m_canvas->setSelectedIndex(-1);
    m_canvas->reload();
    fillObjectList();
}

void ReportDesigner::saveTemplate()
{
    const QString path = m_dialogs.saveFileName(QStringLiteral("保存报表模板"), QStringLiteral("报表模板 (*.json)"),
                                                QStringLiteral("json"), UserDialogs::Replacing::Ask);
    // An empty path means the dialog was cancelled; a failed save shows the status's error text.
    if (path.isEmpty())
        return;
    const Status saved = m_report.saveToFile(path);
    if (!saved.ok())
        m_dialogs.error(saved.error());
}

} // namespace tessaly::reporting
