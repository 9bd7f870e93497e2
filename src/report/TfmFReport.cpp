#include "report/TfmFReport.h"

#include "platform/base/Clock.h"
#include "platform/base/FileWrite.h"
#include "platform/database/History.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/reporting/ReportDesigner.h"
#include "platform/reporting/ReportPreview.h"
#include "platform/reporting/ReportPrinting.h"
#include "platform/richtext/RtfReader.h"
#include "report/VisitReportTemplate.h"
#include "shell/AppContext.h"
#include "shell/ClinicSchema.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace tessaly {

using namespace Qt::StringLiterals;
using reporting::ReportObject;
using reporting::ReportTemplate;

namespace {

// The designer may delete or rename objects; a value whose object is gone (or now names an
// object of another kind) is left out, so an edited layout still previews.
bool hasObject(const ReportTemplate &report, QStringView name, std::initializer_list<ReportObject::Kind> kinds)
{
    const ReportObject *object = report.findObject(name);
    return object && std::find(kinds.begin(), kinds.end(), object->kind) != kinds.end();
}

Status putText(ReportTemplate &report, const QString &name, const QString &text)
{
    if (!hasObject(report, name, {ReportObject::Kind::Text}))
        return {};
    return report.setText(name, text);
}

Status putRichText(ReportTemplate &report, const QString &name, const QByteArray &rtf)
{
    if (!hasObject(report, name, {ReportObject::Kind::RichText}))
        return {};
    return report.loadRichText(name, rtf);
}

Status putPictureFile(ReportTemplate &report, const QString &name, const QString &path)
{
    if (!hasObject(report, name, {ReportObject::Kind::Picture, ReportObject::Kind::Mark}))
        return {};
    return report.loadPictureFile(name, path, &TfmFReport::loadPictureFile);
}

// The picture and mark pass through a file in the program folder, which stays behind. It is read
// back at once and is worth nothing after a crash, so it is written plainly, without the flush
// to disk a safe save would cost for each of up to twelve files.
Status writeTemporary(const QByteArray &bytes, const QString &path)
{
    if (Status s = writeScratchFile(path, bytes); !s)
        return Status::failure(u"无法写入图片文件 %1: %2"_s.arg(QDir::toNativeSeparators(path), s.error()));
    return {};
}

// Keys are IDs, bound as numbers; anything else is bound as it is and simply finds no row.
QVariant keyValue(const QString &key)
{
    bool number = false;
    const qint64 id = key.trimmed().toLongLong(&number);
    return number ? QVariant(id) : QVariant(key);
}

} // namespace

TfmFReport::TfmFReport(AppContext &context, const QString &keys, QWidget *owner)
    : QDialog(owner),
      ADOQueryUnint(context.dm->ADOCqm),
      ADOQueryMaster(context.dm->ADOCqm),
      reportPictures(context.dm->ADOCqm),
      m_context(context),
      m_report(VisitReportTemplate::build())
{
    const QStringList pieces = keys.split(u'-');
    m_patientKey = pieces.value(0);
    m_visitKey = pieces.value(1);

    header = setUpFixedDialog(*this, u"fmFReport"_s, u"报表打印"_s, QSize(kClientWidth, kClientHeight),
                              QColor(206, 232, 226));

    const auto button = [this](QPushButton *&target, const QString &name, const QString &text, int left) {
        target = new QPushButton(text, this);
        target->setObjectName(name);
        target->setGeometry(left, 120, 75, 25);
        target->setAutoDefault(false);
        target->setAccessibleName(text);
    };
    button(Button1, u"Button1"_s, u"预览"_s, 64);
    button(Button2, u"Button2"_s, u"打印"_s, 152);
    button(Button3, u"Button3"_s, u"修改报表"_s, 240);
    connect(Button1, &QPushButton::clicked, this, &TfmFReport::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfmFReport::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfmFReport::Button3Click);

    // Centred on the desktop rather than on the main window.
    if (QScreen *where = screen())
        move(where->availableGeometry().center() - rect().center());

    FormCreate();
}

TfmFReport::~TfmFReport() = default;

QString TfmFReport::noContentMessage() { return u" 目前无可打印内容!请确保已经有记录被定位!"_s; }

void TfmFReport::FormCreate()
{
    header->titleLabel()->setText(ReadClinicName(*m_context.dm).valueOr(QString()));
    header->headerLabel()->setText(ClinicHeaderText(m_context.paths));
    // A failure here is tried again, and shown, when the dialog is shown.
    (void)m_context.dm->clinic.openClinicNames(ADOQueryUnint);
}

void TfmFReport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous() || m_shownOnce)
        return;
    m_shownOnce = true;
    FormShow();
}

void TfmFReport::FormShow()
{
    m_ready = false;
    if (m_patientKey.trimmed().isEmpty() || m_visitKey.trimmed().isEmpty()) {
        m_context.dialogs->information(noContentMessage());
        closeLater();
        return;
    }
    const QVariant patient = keyValue(m_patientKey);
    const QVariant visit = keyValue(m_visitKey);

    Status s;
    if (!ADOQueryUnint.isActive())
        s = ADOQueryUnint.open();
    ClinicData &clinic = m_context.dm->clinic;
    if (s) {
        const Result<qint64> pictures = clinic.pictureCountOf(visit);
        s = pictures.status();
        if (s)
            m_pictureCount = int(*pictures);
    }
    if (s) {
        ADOQueryMaster.close();
        s = clinic.openVisitRecord(ADOQueryMaster, patient, visit);
    }
    if (s) {
        s = clinic.openPicturesOf(reportPictures, visit);
        if (s)
            s = reportPictures.first();
    }
    if (!s) {
        showFailure(s);
        closeLater();
        return;
    }
    // A visit deleted meanwhile, or keys that do not belong together: nothing to print.
    if (ADOQueryMaster.recordCount() == 0) {
        m_context.dialogs->information(noContentMessage());
        closeLater();
        return;
    }
    m_ready = true;
}

void TfmFReport::closeLater()
{
    // The dialog may still be on its way to the screen (this runs while it is being shown), so
    // it is closed from the event loop it is about to run.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

Status TfmFReport::FillReport()
{
    if (!m_ready) {
        m_context.dialogs->information(noContentMessage());
        return Status::aborted();
    }
    Status s = putText(m_report, u"mTitle"_s, ADOQueryUnint.fieldByName(u"单位信息").asString());

    static const std::pair<const char16_t *, const char16_t *> fields[] = {
        {u"Memo10", u"病历号"},   {u"Memo2", u"患者姓名"}, {u"Memo4", u"年龄"},     {u"Memo6", u"性别"},
        {u"Memo8", u"手机电话"},  {u"Memo12", u"联系地址"}, {u"Memo14", u"家庭电话"}, {u"Memo1", u"诊断医生"},
        {u"Memo3", u"主治医生"},  {u"Memo24", u"患者主述"}};
    for (const auto &[object, column] : fields) {
        if (s)
            s = putText(m_report, QString::fromUtf16(object), ADOQueryMaster.fieldByName(column).asString());
    }
    if (s)
        s = putRichText(m_report, u"Rich1"_s, ADOQueryMaster.fieldByName(u"医生诊断").asBytes());
    if (s)
        s = putRichText(m_report, u"Rich2"_s, ADOQueryMaster.fieldByName(u"治疗方案").asBytes());
    if (s)
        s = fillPictures();
    if (s)
        s = putText(m_report, u"mHistory"_s, historyLine());
    return s;
}

QString TfmFReport::historyLine() const
{
    // A clinic without a history yet prints none.
    const Result<db::ChainHead> head = db::historyHead(m_context.dm->ADOCqm);
    if (!head || head->rows == 0)
        return {};
    const QDateTime now = m_context.clock ? m_context.clock->now() : QDateTime::currentDateTime();
    return db::chainHeadText(*head) + QStringLiteral(" · 打印于 ") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

Status TfmFReport::fillPictures()
{
    if (Status s = reportPictures.first(); !s)
        return s;
    const QString picturePath = m_context.paths.inProgramDir(u"reporttmp.jpg"_s);
    const QString markPath = m_context.paths.inProgramDir(u"reportfwtmp.jpg"_s);
    // The count was read with the rows; the rows themselves bound the loop all the same.
    const int slots = std::min({m_pictureCount, VisitReportTemplate::kSlots, reportPictures.recordCount()});
    for (int slot = 1; slot <= slots; ++slot) {
        if (slot > 1) {
            if (Status s = reportPictures.next(); !s)
                return s;
        }
        // A row without a picture still takes its slot: the slot stays blank, mark and caption
        // included, and the next row goes into the next slot.
        const QByteArray image = reportPictures.fieldByName(u"图像").asBytes();
        if (image.isEmpty())
            continue;
        Status s = writeTemporary(image, picturePath);
        if (s)
            s = putPictureFile(m_report, VisitReportTemplate::pictureName(slot), picturePath);
        const QByteArray mark = reportPictures.fieldByName(u"方向").asBytes();
        if (s && !mark.isEmpty()) {
            s = writeTemporary(mark, markPath);
            if (s)
                s = putPictureFile(m_report, VisitReportTemplate::markName(slot), markPath);
        }
        if (s)
            s = putText(m_report, VisitReportTemplate::captionName(slot), reportPictures.fieldByName(u"说明").asString());
        if (!s)
            return s;
    }
    return {};
}

void TfmFReport::prepare() { m_prepared = reporting::PreparedReport::prepare(m_report, &TfmFReport::readRichText); }

void TfmFReport::showFailure(const Status &status) { m_context.report(status); }

void TfmFReport::Button1Click()
{
    if (Status s = FillReport(); !s) {
        showFailure(s);
        return;
    }
    // Pages prepared before are dropped: the preview shows the template as it is now.
    prepare();
    reporting::ReportPreview preview(m_prepared, *m_context.dialogs, this);
    preview.printing = printing;
    preview.onOutput = [this](const reporting::OutputDone &done) { recordOutput(done); };
    m_context.dialogs->runModal(preview);
}

void TfmFReport::Button2Click()
{
    if (Status s = FillReport(); !s) {
        showFailure(s);
        return;
    }
    // Printing prints the pages the last preview prepared; without a preview there would be
    // none, so they are prepared here.
    if (m_prepared.isEmpty())
        prepare();
    QString printer;
    const Status printed = printing(m_prepared, *m_context.dialogs, this, printer);
    if (printed)
        recordOutput({reporting::OutputDone::Kind::Printed, printer});
    showFailure(printed);
}

void TfmFReport::recordOutput(const reporting::OutputDone &done)
{
    using Kind = reporting::OutputDone::Kind;
    const bool printed = done.kind == Kind::Printed;
    QVariantMap content;
    if (printed) {
        content = {{u"格式"_s, u"打印"_s}, {u"打印机"_s, done.target}};
    } else {
        content = {{u"格式"_s, done.kind == Kind::Pdf ? u"PDF"_s : u"PNG"_s},
                   {u"文件"_s, QDir::toNativeSeparators(done.target)}};
    }
    const QString action = printed ? u"打印"_s : u"导出"_s;
    const Status recorded = recordEvent(m_context.dm->ADOCqm, action, u"诊断表"_s, keyValue(m_visitKey),
                                        eventContent(content));
    if (!recorded)
        m_context.dialogs->error(u"%1已经完成,但没有记入修改记录: %2"_s.arg(action, recorded.error()));
}

void TfmFReport::Button3Click()
{
    reporting::ReportDesigner designer(m_report, &TfmFReport::readRichText, *m_context.dialogs, this);
    m_context.dialogs->runModal(designer);
}

void TfmFReport::readRichText(QByteArrayView rtf, QTextDocument &document)
{
    // Damaged notes still show what could be read.
    (void)richtext::readRtf(rtf, &document);
}

Result<QImage> TfmFReport::loadPictureFile(const QString &path, QSize atLeast)
{
    const auto failure = [&path](const QString &why) {
        return Status::failure(u"无法读取图片文件 %1: %2"_s.arg(QDir::toNativeSeparators(path), why));
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(file.errorString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(file.errorString());
    // A mark is kept whole; a picture is decoded at the smallest reduction that still covers
    // what its box prints. A picture cut short prints with what could be read.
    Result<QImage> image = atLeast.isEmpty() ? jpeg::decode(data) : jpeg::decodeScaled(data, atLeast);
    if (!image)
        return failure(image.error());
    return image;
}

} // namespace tessaly
