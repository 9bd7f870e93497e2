/*
 * Builds the main window's widgets in code, at fixed pixel positions, giving each the object name
 * the rest of the program knows it by. build takes the window and sets its base font. It then
 * makes the header band with its links and editing tools, the picture area and the lower tab pages
 * with the camera controls, and the patient and visit group boxes with their captions and tab
 * order. Last come the status strip, the floating panels, which start hidden, and three timers.
 * The helpers in the unnamed namespace make each kind of control with the same naming, geometry
 * and accessibility settings.
 */
#include "shell/MainForm.h"

#include "controls/PictureButton.h"
#include "controls/RichEdit.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/HeaderLink.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace tessaly {

namespace {

// Creates a W with parent as its Qt parent, so the parent owns and deletes it; the name is read as
// Latin-1, which fits the ASCII names passed here.
template <class W>
W *make(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

// Captions get no object name: only the controls they describe are named.
QLabel *label(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

// A caption beside an input: the input is found by assistive technology under the caption.
void caption(QLabel *text, QWidget *input)
{
    // The accessible name drops colons and line breaks, so the two-line caption 医生\n诊断 is read as
    // 医生诊断, and 拍照窗口名: is read as 拍照窗口名.
    text->setBuddy(input);
    input->setAccessibleName(QString(text->text()).remove(u':').remove(u'\n'));
}

// Speed and tool buttons never take the keyboard focus.
QToolButton *speedButton(QWidget *parent, const char *name, const QString &text,
                         const QString &hint, const QRect &geometry)
{
    // setAutoRaise gives a flat button that shows its frame only under the pointer.
    auto *b = make<QToolButton>(parent, name, geometry);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    b->setText(text);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    // A button made with an empty text is named by its hint instead, so it still has a name for
    // assistive technology.
    b->setAccessibleName(text.isEmpty() ? hint : text);
    return b;
}

// Paints a rounded rectangle in fill, with a darker outline and the text centred in bold white.
// The font height is two fifths of the picture's height but at least 9 pixels. The 51-pixel 拍照
// button gets 20, and a 16-pixel close button gets 9, since 16 * 2 / 5 is only 6.
QPixmap drawnPicture(QSize size, const QString &text, const QColor &fill)
{
    QPixmap pixmap(size);
    // The transparent fill keeps the corners outside the rounded rectangle see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill);
    painter.setPen(fill.darker(140));
    // The half-pixel offset and the one-pixel-smaller size keep the one-pixel outline inside the
    // pixmap instead of half cut off at its edges.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 4, 4);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(std::max(9, size.height() * 2 / 5));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(), size), Qt::AlignCenter, text);
    return pixmap;
}

// The face is both the button's text and the text drawn into its picture, which is exactly the
// button's size; the fill is teal unless given.
PictureButton *pictureButton(QWidget *parent, const char *name, const QString &hint,
                             const QString &face, const QRect &geometry,
                             const QColor &fill = QColor(0, 128, 128))
{
    auto *b = make<PictureButton>(parent, name, geometry);
    b->setHint(hint);
    b->setText(face);
    b->setPicture(drawnPicture(geometry.size(), face, fill));
    return b;
}

// A plain dark green frame, hidden, that lies offset behind a floating panel as its shadow. It is
// made before its panel, so the panel, a later sibling, is stacked above it.
QFrame *shadow(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *f = make<QFrame>(parent, name, geometry);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, QColor(63, 107, 78));
    f->setPalette(p);
    f->hide();
    return f;
}

// A boxed frame that fills its own background, so nothing beneath shows through once it is shown;
// it starts hidden.
QFrame *floatingPanel(QWidget *parent, const char *name, const QRect &geometry, const QColor &background)
{
    auto *f = make<QFrame>(parent, name, geometry);
    f->setFrameShape(QFrame::Box);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, background);
    f->setPalette(p);
    f->hide();
    return f;
}

QLabel *titleBar(QWidget *parent, const char *name, const QString &text, int width, int height)
{
    // The bar spans the panel's full width at its top; the style sheet's teal gradient and white
    // text apply to this label alone.
    auto *t = make<QLabel>(parent, name, QRect(0, 0, width, height));
    t->setText(text);
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    t->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
        "stop:0 #4f9a94, stop:1 #1b5a57); }"));
    return t;
}

// The timer is owned by owner and is left stopped; interval is in milliseconds.
QTimer *timer(QWidget *owner, const char *name, int interval)
{
    auto *t = new QTimer(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(interval);
    return t;
}

} // namespace

void MainForm::build(QWidget *w)
{
    // The font set on the window is inherited by every child that sets none of its own.
    window = w;
    w->setObjectName(QStringLiteral("fmMain"));
    QFont base(QStringLiteral("宋体"));
    base.setPixelSize(12);
    w->setFont(base);

    // ---- header ---------------------------------------------------------------------------
    header = new DialogHeaderPanel(w);
    // The band is 1020 pixels wide, the same width the status strip below uses.
    header->setGeometry(0, 0, 1020, DialogHeaderPanel::kHeight);
    header->setGradient(QColor(255, 255, 255), QColor(181, 222, 219));
    Label1 = header->titleLabel();
    Label2 = header->headerLabel();

    // x is the left edge of the next link; each call moves it on by the link's width plus 2, and
    // by 8 more after each separator bar.
    int x = 640;
    const auto link = [&](HeaderLink *&target, const char *name, const QString &text, int width) {
        target = new HeaderLink(text, header);
        target->setObjectName(QString::fromLatin1(name));
        target->setGeometry(x, 8, width, 16);
        x += width + 2;
        // Every link but the last, Label38, is followed by a | bar. Traced: 企业名称设置 spans 640 to
        // 714, its bar sits at 716, the next link starts at 724, and 帮助 starts at 904.
        if (name != std::string_view("Label38")) {
            label(header, QStringLiteral("|"), QRect(x, 8, 6, 16));
            x += 8;
        }
    };
    link(linkClinicName, "Label12", QStringLiteral("企业名称设置"), 74);
    link(linkPrintPreview, "Label26", QStringLiteral("打印预览"), 50);
    link(linkMaintenance, "Label29", QStringLiteral("数据维护"), 50);
    link(linkCameraSettings, "Label8", QStringLiteral("摄像设置"), 50);
    link(linkHelp, "Label38", QStringLiteral("帮助"), 26);

    const auto tool = [&](const char *name, const QString &text, int index) {
        // The six tools sit in a row below the links, 58 pixels apart: index 5, 查询, starts at 640
        // + 5 × 58 = 930.
        auto *b = speedButton(header, name, text, QString(), QRect(640 + index * 58, 36, 56, 30));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    sbAdd = tool("sbAdd", QStringLiteral("新增"), 0);
    sbEdit = tool("sbEdit", QStringLiteral("修改"), 1);
    sbCancel = tool("sbCancel", QStringLiteral("取消"), 2);
    sbDel = tool("sbDel", QStringLiteral("删除"), 3);
    sbSave = tool("sbSave", QStringLiteral("保存"), 4);
    sbFind = tool("sbFind", QStringLiteral("查询"), 5);

    // ---- picture area and the lower page control -------------------------------------------
    DBCtrlGrid1 = make<QWidget>(w, "DBCtrlGrid1", QRect(4, 77, 637, 478));
    // The picture menu is made with the window as parent; unlike sbSZ's menu, it is not attached
    // to any control here.
    PopupMenupic = new QMenu(w);
    PopupMenupic->setObjectName(QStringLiteral("PopupMenupic"));
    N3 = PopupMenupic->addAction(QStringLiteral("删除"));
    N3->setObjectName(QStringLiteral("N3"));
    N4 = PopupMenupic->addAction(QStringLiteral("大图"));
    N4->setObjectName(QStringLiteral("N4"));

    RzPageControl1 = make<QTabWidget>(w, "RzPageControl1", QRect(4, 557, 641, 160));
    // The pages are made without a parent; addTab reparents them to the tab widget, which then
    // owns them.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    RzPageControl1->addTab(TabSheet1, QStringLiteral(" 操作区 "));
    RzPageControl1->addTab(TabSheet2, QStringLiteral("缩图记录区"));
    // NoFocus keeps the tab bar out of the keyboard's Tab order.
    RzPageControl1->setFocusPolicy(Qt::NoFocus);
    DBCtrlGrid2 = make<QWidget>(TabSheet2, "DBCtrlGrid2", QRect(2, 2, 629, 57));

    // ---- camera controls --------------------------------------------------------------------
    RzPanel7 = make<QWidget>(TabSheet1, "RzPanel7", QRect(0, 0, 633, 128));
    sbStart = speedButton(RzPanel7, "sbStart", QStringLiteral("开启设备"), QString(), QRect(10, 8, 80, 26));
    sbStop = speedButton(RzPanel7, "sbStop", QStringLiteral("停止设备"), QString(), QRect(94, 8, 80, 26));
    sbSZ = speedButton(RzPanel7, "sbSZ", QStringLiteral("视频设置"), QString(), QRect(178, 8, 90, 26));
    PopupMenuSPSZ = new QMenu(w);
    PopupMenuSPSZ->setObjectName(QStringLiteral("PopupMenuSPSZ"));
    N1 = PopupMenuSPSZ->addAction(QStringLiteral("视频调整"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenuSPSZ->addAction(QStringLiteral("视频尺寸"));
    N2->setObjectName(QStringLiteral("N2"));
    N5 = PopupMenuSPSZ->addAction(QStringLiteral("视频压缩"));
    N5->setObjectName(QStringLiteral("N5"));
    N6 = PopupMenuSPSZ->addAction(QStringLiteral("支持拉伸"));
    N6->setObjectName(QStringLiteral("N6"));
    // InstantPopup opens the menu at once on any press of sbSZ, instead of after a press-and-hold
    // or only from an arrow.
    sbSZ->setMenu(PopupMenuSPSZ);
    sbSZ->setPopupMode(QToolButton::InstantPopup);
    SpeedButton1 = speedButton(RzPanel7, "SpeedButton1", QStringLiteral("录像"),
                               QStringLiteral("录像 [ 保存在C盘下面 ]"), QRect(276, 8, 40, 26));
    SpeedButton2 = speedButton(RzPanel7, "SpeedButton2", QStringLiteral("停止"), QStringLiteral("停止录像"),
                               QRect(320, 8, 40, 26));
    // The shutter button is the largest control on the panel, and its face is drawn in blue
    // instead of the default teal.
    ASActiveButton1 = pictureButton(RzPanel7, "ASActiveButton1", QStringLiteral("拍照"),
                                    QStringLiteral("拍  照"), QRect(420, 6, 205, 51), QColor(20, 120, 160));
    CheckBox1 = make<QCheckBox>(RzPanel7, "CheckBox1", QRect(10, 70, 160, 20));
    CheckBox1->setText(QStringLiteral("按键拍摄开关"));
    CheckBox1->setToolTip(QStringLiteral("开启则支持按键进行拍摄,完成后建议关掉此开关\n以节省系统资源！"));
    // Of the camera buttons, only 开启设备 starts enabled; these five wait for code elsewhere to
    // enable them.
    for (QWidget *c : {static_cast<QWidget *>(sbStop), static_cast<QWidget *>(sbSZ),
                       static_cast<QWidget *>(ASActiveButton1), static_cast<QWidget *>(SpeedButton1),
                       static_cast<QWidget *>(SpeedButton2)})
        c->setEnabled(false);

    // ---- patient panel ------------------------------------------------------------------------
    RzPanel4 = make<QGroupBox>(w, "RzPanel4", QRect(648, 75, 368, 80));
    RzPanel4->setTitle(QStringLiteral("患者信息"));
    // A generic lambda, so one helper fits both the line edits and the combo box: it names and
    // places the input, then makes its caption in RzPanel4 and ties the two together.
    const auto patientField = [&](auto *input, const char *name, const QString &text, QRect labelAt,
                                  QRect inputAt) {
        input->setObjectName(QString::fromLatin1(name));
        input->setGeometry(inputAt);
        caption(label(RzPanel4, text, labelAt), input);
    };
    DBEdit1 = new QLineEdit(RzPanel4);
    patientField(DBEdit1, "DBEdit1", QStringLiteral("患者姓名"), QRect(4, 18, 50, 18), QRect(56, 16, 104, 20));
    RzDBComboBox1 = new QComboBox(RzPanel4);
    RzDBComboBox1->addItems({QStringLiteral("男"), QStringLiteral("女")});
    // Index -1 leaves the sex blank, instead of showing 男 by default.
    RzDBComboBox1->setCurrentIndex(-1);
    patientField(RzDBComboBox1, "RzDBComboBox1", QStringLiteral("性别"), QRect(166, 18, 26, 18),
                 QRect(194, 16, 52, 20));
    DBEdit2 = new QLineEdit(RzPanel4);
    patientField(DBEdit2, "DBEdit2", QStringLiteral("年龄"), QRect(252, 18, 26, 18), QRect(280, 16, 80, 20));
    DBEdit3 = new QLineEdit(RzPanel4);
    patientField(DBEdit3, "DBEdit3", QStringLiteral("手机号码"), QRect(4, 40, 50, 18), QRect(56, 38, 120, 20));
    DBEdit7 = new QLineEdit(RzPanel4);
    patientField(DBEdit7, "DBEdit7", QStringLiteral("保险号码"), QRect(184, 40, 50, 18), QRect(236, 38, 124, 20));
    DBEdit5 = new QLineEdit(RzPanel4);
    patientField(DBEdit5, "DBEdit5", QStringLiteral("家庭电话"), QRect(4, 62, 50, 18), QRect(56, 58, 120, 20));
    DBEdit4 = new QLineEdit(RzPanel4);
    patientField(DBEdit4, "DBEdit4", QStringLiteral("联系地址"), QRect(184, 62, 50, 18), QRect(236, 58, 124, 20));
    // The tab order runs row by row, left to right: 姓名, 性别, 年龄, 手机号码, 保险号码, 家庭电话, 联系地址.
    QWidget::setTabOrder(DBEdit1, RzDBComboBox1);
    QWidget::setTabOrder(RzDBComboBox1, DBEdit2);
    QWidget::setTabOrder(DBEdit2, DBEdit3);
    QWidget::setTabOrder(DBEdit3, DBEdit7);
    QWidget::setTabOrder(DBEdit7, DBEdit5);
    QWidget::setTabOrder(DBEdit5, DBEdit4);

    // ---- visit panel --------------------------------------------------------------------------
    RzPanel5 = make<QGroupBox>(w, "RzPanel5", QRect(648, 157, 368, 560));
    RzPanel5->setTitle(QStringLiteral("诊断信息"));
    FlatDBGridjd1 = make<QTableView>(RzPanel5, "FlatDBGridjd1", QRect(8, 18, 352, 74));
    FlatDBGridjd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FlatDBGridjd1->setSelectionBehavior(QAbstractItemView::SelectRows);
    FlatDBGridjd1->verticalHeader()->hide();
    FlatDBGridjd1->verticalHeader()->setDefaultSectionSize(18);
    // CustomContextMenu makes the view emit customContextMenuRequested instead of showing a
    // default menu; the connection below answers with MasertPu.
    FlatDBGridjd1->setContextMenuPolicy(Qt::CustomContextMenu);
    FlatDBGridjd1->setAccessibleName(QStringLiteral("诊断列表"));
    MasertPu = new QMenu(w);
    MasertPu->setObjectName(QStringLiteral("MasertPu"));
    N8 = MasertPu->addAction(QStringLiteral("添加当前患者诊断信息"));
    N8->setObjectName(QStringLiteral("N8"));
    N7 = MasertPu->addAction(QStringLiteral("删除当前诊断数据"));
    N7->setObjectName(QStringLiteral("N7"));
    MasertPu->addSeparator();
    N9 = MasertPu->addAction(QStringLiteral("本次就诊修改记录"));
    N9->setObjectName(QStringLiteral("N9"));
    N10 = MasertPu->addAction(QStringLiteral("患者修改记录"));
    N10->setObjectName(QStringLiteral("N10"));
    // The request gives the point in the viewport's coordinates, so it is mapped from the
    // viewport, not the view, to the global position popup needs. MasertPu as context ends the
    // connection when the menu is destroyed.
    QObject::connect(FlatDBGridjd1, &QWidget::customContextMenuRequested, MasertPu,
                     [this](const QPoint &at) { MasertPu->popup(FlatDBGridjd1->viewport()->mapToGlobal(at)); });

    RzDBDateTimeEdit1 = make<QDateEdit>(RzPanel5, "RzDBDateTimeEdit1", QRect(64, 96, 110, 20));
    RzDBDateTimeEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    RzDBDateTimeEdit1->setCalendarPopup(true);
    RzDBDateTimeEdit1->setFocusPolicy(Qt::ClickFocus); // skipped by Tab and Enter
    caption(label(RzPanel5, QStringLiteral("就诊时间"), QRect(8, 98, 54, 18)), RzDBDateTimeEdit1);
    DBEdit8 = make<QLineEdit>(RzPanel5, "DBEdit8", QRect(236, 96, 124, 20));
    // Like the date, the record number takes focus only by a click.
    DBEdit8->setFocusPolicy(Qt::ClickFocus);
    caption(label(RzPanel5, QStringLiteral("病历号"), QRect(190, 98, 44, 18)), DBEdit8);
    RzDBComboBox5 = make<QComboBox>(RzPanel5, "RzDBComboBox5", QRect(64, 120, 110, 20));
    // Editable, so a doctor's name not in the list can be typed in.
    RzDBComboBox5->setEditable(true);
    caption(label(RzPanel5, QStringLiteral("诊断医师"), QRect(8, 122, 54, 18)), RzDBComboBox5);
    RzDBComboBox2 = make<QComboBox>(RzPanel5, "RzDBComboBox2", QRect(236, 120, 124, 20));
    RzDBComboBox2->setEditable(true);
    caption(label(RzPanel5, QStringLiteral("主治医师"), QRect(182, 122, 52, 18)), RzDBComboBox2);
    DBMemo1 = make<QPlainTextEdit>(RzPanel5, "DBMemo1", QRect(64, 144, 296, 36));
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of typing a tab into the complaint.
    DBMemo1->setTabChangesFocus(true);
    caption(label(RzPanel5, QStringLiteral("患者主述"), QRect(8, 146, 54, 18)), DBMemo1);

    // Each rich editor gets its font on both the widget and its document, so text typed into an
    // empty document also starts in 宋体 at the given size. Rich text is accepted when pasted or
    // dropped.
    const auto richEdit = [&](QWidget *parent, const char *name, const QRect &at, int pixelSize) {
        auto *e = make<RichEdit>(parent, name, at);
        QFont f(QStringLiteral("宋体"));
        f.setPixelSize(pixelSize);
        e->setFont(f);
        e->document()->setDefaultFont(f);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        e->setLineWrapMode(QTextEdit::WidgetWidth);
        e->setAcceptRichText(true);
        return e;
    };
    RxRichEdit1 = richEdit(RzPanel5, "RxRichEdit1", QRect(64, 184, 250, 78), 12);
    caption(label(RzPanel5, QStringLiteral("医生\n诊断"), QRect(4, 184, 30, 30)), RxRichEdit1);
    RxRichEdit2 = richEdit(RzPanel5, "RxRichEdit2", QRect(64, 266, 250, 178), 12);
    caption(label(RzPanel5, QStringLiteral("治疗\n方案"), QRect(4, 266, 30, 30)), RxRichEdit2);
    const QString symbol = QStringLiteral("添加方位符");
    const QString format = QStringLiteral("更改文字格式");
    const QString enlarge = QStringLiteral("放大显示文本区域");
    // Each of the two notes has its own column of three small buttons at its left, 符, A and 大, 20
    // pixels apart.
    LbSpeedButton4 = speedButton(RzPanel5, "LbSpeedButton4", QStringLiteral("符"), symbol, QRect(35, 201, 22, 19));
    LbSpeedButton5 = speedButton(RzPanel5, "LbSpeedButton5", QStringLiteral("A"), format, QRect(35, 221, 22, 19));
    LbSpeedButton6 = speedButton(RzPanel5, "LbSpeedButton6", QStringLiteral("大"), enlarge, QRect(35, 241, 22, 19));
    LbSpeedButton7 = speedButton(RzPanel5, "LbSpeedButton7", QStringLiteral("符"), symbol, QRect(35, 288, 22, 19));
    LbSpeedButton8 = speedButton(RzPanel5, "LbSpeedButton8", QStringLiteral("A"), format, QRect(35, 308, 22, 19));
    LbSpeedButton9 = speedButton(RzPanel5, "LbSpeedButton9", QStringLiteral("大"), enlarge, QRect(35, 328, 22, 19));
    // These faces are single characters, so the accessible name is replaced with the tooltip's
    // words.
    for (QToolButton *b : {LbSpeedButton4, LbSpeedButton5, LbSpeedButton6, LbSpeedButton7, LbSpeedButton8,
                           LbSpeedButton9})
        b->setAccessibleName(b->toolTip());
    // The sign-off below the notes.
    lbConfirm = make<QLabel>(RzPanel5, "lbConfirm", QRect(8, 452, 226, 20));
    lbConfirm->setAccessibleName(QStringLiteral("确认状态"));
    // The sign-off buttons keep their frame, unlike the other speed buttons.
    const auto signOff = [&](const char *name, const QString &text, int left) {
        auto *b = speedButton(RzPanel5, name, text, QString(), QRect(left, 450, 60, 24));
        b->setAutoRaise(false);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    sbConfirm = signOff("sbConfirm", QStringLiteral("确认"), 236);
    sbAmend = signOff("sbAmend", QStringLiteral("修正"), 300);
    sbConfirm->setEnabled(false);
    sbAmend->setEnabled(false);
    // Below the notes: who changed the visit last, and the way to its history and the patient's.
    LaLastChange = make<QLabel>(RzPanel5, "LaLastChange", QRect(8, 476, 352, 18));
    LaLastChange->setAccessibleName(QStringLiteral("最后修改"));
    sbVisitHistory = speedButton(RzPanel5, "sbVisitHistory", QStringLiteral("本次就诊修改记录"), QString(),
                                 QRect(8, 498, 120, 22));
    sbPatientHistory = speedButton(RzPanel5, "sbPatientHistory", QStringLiteral("患者修改记录"), QString(),
                                   QRect(134, 498, 100, 22));
    for (QToolButton *b : {sbVisitHistory, sbPatientHistory}) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setEnabled(false);
    }

    // Carries the patient panel's tab order into the visit panel, so Tab goes from 联系地址 to 诊断医师;
    // the date and the record number take focus only by click and are skipped.
    QWidget::setTabOrder(DBEdit4, RzDBComboBox5);
    QWidget::setTabOrder(RzDBComboBox5, RzDBComboBox2);
    QWidget::setTabOrder(RzDBComboBox2, DBMemo1);
    QWidget::setTabOrder(DBMemo1, RxRichEdit1);
    QWidget::setTabOrder(RxRichEdit1, RxRichEdit2);

    // ---- status strip with the hidden last-tick box ---------------------------------------------
    // The box stays as the form has it; the shutter detector keeps the last tick itself.
    RzPanel11 = make<QWidget>(w, "RzPanel11", QRect(0, 719, 1020, 4));
    // The strip is only 4 pixels high, and Edit2 inside it is hidden as well.
    Edit2 = make<QLineEdit>(RzPanel11, "Edit2", QRect(0, 0, 80, 20));
    Edit2->setText(QStringLiteral("9999999"));
    Edit2->hide();
    // Below the design: how the clinic's copies stand.
    LaBackup = make<QLabel>(w, "LaBackup", QRect(6, 723, 1008, 18));
    LaBackup->setAccessibleName(QStringLiteral("备份状态"));

    // ---- floating panels, hidden at start; each shadow lies behind its panel ------------------
    RzPanel10 = shadow(w, "RzPanel10", QRect(595, 105, 428, 358));
    RzPanel9 = floatingPanel(w, "RzPanel9", QRect(588, 100, 428, 358), QColor(241, 249, 254));
    // The video window's title bar carries its own controls, the fit checkbox and the close
    // button, placed in the bar's coordinates.
    RzPanel13 = titleBar(RzPanel9, "RzPanel13", QStringLiteral("  视频窗口"), 428, 24);
    RzCheckBox1 = make<QCheckBox>(RzPanel13, "RzCheckBox1", QRect(310, 2, 86, 20));
    RzCheckBox1->setText(QStringLiteral("适合大小"));
    // The transparent background lets the bar's gradient show behind the checkbox's white text.
    RzCheckBox1->setStyleSheet(QStringLiteral("QCheckBox { color: white; background: transparent; }"));
    ASActiveButton7 = pictureButton(RzPanel13, "ASActiveButton7", QStringLiteral("关闭视频窗口"),
                                    QStringLiteral("×"), QRect(406, 4, 16, 16), QColor(160, 40, 40));
    // pance fills the panel below the 24-pixel title bar in black, with a 5-pixel margin at the
    // sides and bottom.
    pance = make<QWidget>(RzPanel9, "pance", QRect(5, 30, 418, 322));
    pance->setAutoFillBackground(true);
    QPalette black = pance->palette();
    black.setColor(QPalette::Window, Qt::black);
    pance->setPalette(black);

    RzPanel12 = shadow(w, "RzPanel12", QRect(590, 84, 429, 178));
    RzPanel14 = floatingPanel(w, "RzPanel14", QRect(585, 80, 429, 178), QColor(241, 249, 254));
    // This title bar is kept in no member. The settings panel's buttons are children of the panel
    // itself, made after the bar, so they are stacked over it.
    titleBar(RzPanel14, "RzPanel14Title", QStringLiteral("  摄像头拍照综合设置"), 429, 24);
    LbSpeedButton1 = speedButton(RzPanel14, "LbSpeedButton1", QStringLiteral("保存设置"), QString(),
                                 QRect(318, 2, 80, 20));
    ASActiveButton6 = pictureButton(RzPanel14, "ASActiveButton6", QStringLiteral("关闭"), QStringLiteral("×"),
                                    QRect(408, 4, 16, 16), QColor(160, 40, 40));
    RzPageControl2 = make<QTabWidget>(RzPanel14, "RzPageControl2", QRect(2, 26, 425, 150));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    TabSheet4 = new QWidget;
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    TabSheet5 = new QWidget;
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    RzPageControl2->addTab(TabSheet3, QStringLiteral(" 无驱摄像头测试"));
    RzPageControl2->addTab(TabSheet4, QStringLiteral("有驱动摄像头设置"));
    RzPageControl2->addTab(TabSheet5, QStringLiteral(" 摄像头类型选择设置 "));
    // The third page, the camera-type choice, is the one shown first.
    RzPageControl2->setCurrentWidget(TabSheet5);

    RzListBox1 = make<QListWidget>(TabSheet3, "RzListBox1", QRect(4, 4, 120, 112));
    RzListBox1->setAccessibleName(QStringLiteral("测试列表"));
    // push captures nothing: it only names, places and labels a push button.
    const auto push = [](QWidget *parent, const char *name, const QString &text, const QRect &at) {
        auto *b = make<QPushButton>(parent, name, at);
        b->setText(text);
        return b;
    };
    RzButton1 = push(TabSheet3, "RzButton1", QStringLiteral("测试"), QRect(130, 4, 50, 22));
    RzButton2 = push(TabSheet3, "RzButton2", QStringLiteral("停止"), QRect(184, 4, 50, 22));
    // 停止 starts disabled, while 测试 and 清除 are enabled.
    RzButton2->setEnabled(false);
    RzButton3 = push(TabSheet3, "RzButton3", QStringLiteral("清除"), QRect(238, 4, 50, 22));
    Edit3 = make<QLineEdit>(TabSheet3, "Edit3", QRect(352, 4, 60, 22));
    Edit3->setText(QStringLiteral("300"));
    Edit3->setToolTip(QStringLiteral("在测试的过程中如发现列表框中自动\n添加数据则加大该值继续测试!"));
    caption(label(TabSheet3, QStringLiteral("测试时间隔"), QRect(292, 7, 58, 18)), Edit3);
    auto *instruction = label(TabSheet3,
                              QStringLiteral("点测试后要手工按下摄像头上的按键,除第一行外,从其他行数据中选一个"
                                             "最小值与最大值填入到下面的摄像延时范围文本框中。"),
                              QRect(130, 30, 285, 54));
    instruction->setWordWrap(true);
    // The range caption is kept so it can be tied to eD once eD exists; the fields start at 700
    // and 1800.
    auto *range = label(TabSheet3, QStringLiteral("摄像延时范围: >="), QRect(130, 94, 100, 18));
    eD = make<QLineEdit>(TabSheet3, "eD", QRect(232, 92, 60, 22));
    eD->setText(QStringLiteral("700"));
    eD->setToolTip(QStringLiteral("这个值尽量不能低于500 !"));
    caption(range, eD);
    eG = make<QLineEdit>(TabSheet3, "eG", QRect(316, 92, 60, 22));
    eG->setText(QStringLiteral("1800"));
    caption(label(TabSheet3, QStringLiteral("<="), QRect(296, 94, 18, 18)), eG);

    Edit4 = make<QLineEdit>(TabSheet4, "Edit4", QRect(80, 8, 196, 22));
    caption(label(TabSheet4, QStringLiteral("拍照窗口名:"), QRect(8, 11, 70, 18)), Edit4);
    Edit5 = make<QLineEdit>(TabSheet4, "Edit5", QRect(80, 36, 60, 22));
    Edit5->setText(QStringLiteral("100"));
    caption(label(TabSheet4, QStringLiteral("时间间隔:"), QRect(8, 39, 70, 18)), Edit5);
    LaInfo = make<QLabel>(TabSheet4, "LaInfo", QRect(8, 68, 300, 18));
    Button2 = push(TabSheet4, "Button2", QStringLiteral("开始监听"), QRect(290, 8, 100, 24));
    Button3 = push(TabSheet4, "Button3", QStringLiteral("结束进程"), QRect(290, 36, 100, 24));

    // Both radio buttons have TabSheet5 as parent, which makes them exclusive; 无驱摄像头 is checked at
    // start.
    rzRqd1 = make<QRadioButton>(TabSheet5, "rzRqd1", QRect(20, 20, 140, 20));
    rzRqd1->setText(QStringLiteral("无驱摄像头"));
    rzRqd1->setChecked(true);
    rzRqd2 = make<QRadioButton>(TabSheet5, "rzRqd2", QRect(20, 50, 140, 20));
    rzRqd2->setText(QStringLiteral("有驱摄像头"));

    // Format toolbar: maroon, its buttons take no focus so they act on the current editor.
    RzPanel16 = floatingPanel(w, "RzPanel16", QRect(680, 304, 307, 34), QColor(128, 0, 0));
    RzToolbar1 = make<QWidget>(RzPanel16, "RzToolbar1", QRect(2, 2, 303, 30));
    // tx steps 27 pixels per button, so the eleven 26-pixel buttons starting at 2 end at 2 + 10 ×
    // 27 + 26 = 298, inside the 303-pixel toolbar.
    int tx = 2;
    const auto formatButton = [&](const char *name, const QString &face, const QString &hint) {
        auto *b = speedButton(RzToolbar1, name, face, hint, QRect(tx, 2, 26, 26));
        b->setAccessibleName(hint);
        // White faces stand out against the maroon panel.
        b->setStyleSheet(QStringLiteral("QToolButton { color: white; }"));
        tx += 27;
        return b;
    };
    RzToolButton1 = formatButton("RzToolButton1", QStringLiteral("字"), QStringLiteral("字体设置"));
    RzToolButton2 = formatButton("RzToolButton2", QStringLiteral("B"), QStringLiteral("文字加粗"));
    RzToolButton3 = formatButton("RzToolButton3", QStringLiteral("I"), QStringLiteral("文字倾斜"));
    RzToolButton4 = formatButton("RzToolButton4", QStringLiteral("U"), QStringLiteral("加下划线"));
    RzToolButton5 = formatButton("RzToolButton5", QStringLiteral("色"), QStringLiteral("文字颜色"));
    RzToolButton7 = formatButton("RzToolButton7", QStringLiteral("↶"), QStringLiteral("撤消"));
    RzToolButton8 = formatButton("RzToolButton8", QStringLiteral("↷"), QStringLiteral("重做"));
    RzToolButton9 = formatButton("RzToolButton9", QStringLiteral("复"), QStringLiteral("复制"));
    RzToolButton10 = formatButton("RzToolButton10", QStringLiteral("剪"), QStringLiteral("剪切"));
    RzToolButton11 = formatButton("RzToolButton11", QStringLiteral("贴"), QStringLiteral("粘贴"));
    RzToolButton12 = formatButton("RzToolButton12", QStringLiteral("×"), QStringLiteral("关闭工具栏"));

    RzPanel17 = shadow(w, "RzPanel17", QRect(543, 340, 457, 266));
    RzPanel18 = floatingPanel(w, "RzPanel18", QRect(538, 336, 459, 267), QColor(241, 249, 254));
    // The object-name selector keeps the border on this frame alone, not on frames inside it such
    // as RxRichEdit3.
    RzPanel18->setStyleSheet(QStringLiteral("QFrame#RzPanel18 { border: 2px solid #3f8f4e; border-radius: 4px; }"));
    RzPanel19 = titleBar(RzPanel18, "RzPanel19", QStringLiteral("  大段文字放大显示"), 459, 28);
    LbSpeedButton2 = speedButton(RzPanel19, "LbSpeedButton2", QStringLiteral("符"), symbol, QRect(370, 4, 22, 20));
    LbSpeedButton3 = speedButton(RzPanel19, "LbSpeedButton3", QStringLiteral("A"), QStringLiteral("更改文字方式"),
                                 QRect(394, 4, 22, 20));
    // The accessible names are set again over the ones speedButton gave from the faces, so a
    // reader hears the hints, as for the note buttons.
    LbSpeedButton2->setAccessibleName(symbol);
    LbSpeedButton3->setAccessibleName(QStringLiteral("更改文字方式"));
    ASActiveButton8 = pictureButton(RzPanel19, "ASActiveButton8", QStringLiteral("关闭"), QStringLiteral("×"),
                                    QRect(438, 6, 16, 16), QColor(160, 40, 40));
    RxRichEdit3 = richEdit(RzPanel18, "RxRichEdit3", QRect(5, 32, 448, 229), 13);
    // No frame of its own: the panel's border frames the enlarged text.
    RxRichEdit3->setFrameShape(QFrame::NoFrame);
    RxRichEdit3->setAccessibleName(QStringLiteral("大段文字放大显示"));

    // ---- timers --------------------------------------------------------------------------------
    Timer1 = timer(w, "Timer1", 10);
    TimerPhoto = timer(w, "TimerPhoto", 10);
    TimerJC = timer(w, "TimerJC", 100);
}

} // namespace tessaly
