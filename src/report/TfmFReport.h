#pragma once

#include "platform/base/Status.h"
#include "platform/database/RecordSet.h"
#include "platform/reporting/PreparedReport.h"
#include "platform/reporting/ReportPrinting.h"
#include "platform/reporting/ReportTemplate.h"

#include <QByteArrayView>
#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>

class QPushButton;
class QTextDocument;

namespace tessaly {

struct AppContext;
class DialogHeaderPanel;

// The report printing dialog "报表打印": one visit of one patient on the one-page visit record.
// It holds its own copy of the built-in template; every preview and print first puts the visit's
// values into it by name (FillReport). What the designer changes in that copy lasts until the
// dialog closes; the next dialog starts from the built-in template again.
//
// The keys come as one text, the patient's ID, "-" and the visit's ID, as the main window's link
// hands them over. The rows are read once, when the dialog is shown, so every preview of one
// dialog shows the same page.
class TfmFReport : public QDialog {
    Q_OBJECT
public:
    TfmFReport(AppContext &context, const QString &keys, QWidget *owner);
    ~TfmFReport() override;

    static constexpr int kClientWidth = 372;
    static constexpr int kClientHeight = 205;

    // " 目前无可打印内容!请确保已经有记录被定位!"
    static QString noContentMessage();

    // Checks the keys and reads the clinic, the visit and its pictures. Without a key or a
    // visit row, or when the database fails, it says why and the dialog closes. Runs when the
    // dialog is shown.
    void FormShow();
    void Button1Click(); // 预览
    void Button2Click(); // 打印
    void Button3Click(); // 修改报表

    // Puts the clinic name, the visit's fields, its two notes and up to six pictures with their
    // marks and captions into the template. A picture or mark goes through its temporary file in
    // the program folder ("reporttmp.jpg", "reportfwtmp.jpg"). Fails with the first error (a file
    // that cannot be written, a picture that cannot be read); objects the designer removed are
    // left out.
    Status FillReport();

    // How the report reads its rich text and its picture files: the program's RTF reader, and
    // JPEG decoding that never makes a picture larger than it prints.
    static void readRichText(QByteArrayView rtf, QTextDocument &document);

    // How 打印 and the preview's 打印 print: through the print dialog unless set otherwise.
    reporting::PrintFunction printing = reporting::dialogPrinting();
    // Records in the history that the visit's record was printed or exported (打印, 导出), with
    // the printer or the format and file. A failure to record is said in the error box.
    void recordOutput(const reporting::OutputDone &done);
    static Result<QImage> loadPictureFile(const QString &path, QSize atLeast);

    const QString &patientKey() const { return m_patientKey; }
    const QString &visitKey() const { return m_visitKey; }
    // True once FormShow found the visit.
    bool isReady() const { return m_ready; }
    int pictureCount() const { return m_pictureCount; }
    // The dialog's template, as filled in last and as the designer left it.
    const reporting::ReportTemplate &report() const { return m_report; }
    // The pages prepared by the last preview (or by a print that found none).
    const reporting::PreparedReport &preparedReport() const { return m_prepared; }

    DialogHeaderPanel *header = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;

    db::RecordSet ADOQueryUnint;
    db::RecordSet ADOQueryMaster;
    // The visit's pictures for the report's slots (the form's ADOQueryPIc, not the main window's
    // picture set).
    db::RecordSet reportPictures;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void closeLater();
    void prepare();
    void showFailure(const Status &status);
    Status fillPictures();
    // The history's row count and last hash, and when this is printed.
    QString historyLine() const;

    AppContext &m_context;
    QString m_patientKey;
    QString m_visitKey;
    int m_pictureCount = 0;
    bool m_shownOnce = false;
    bool m_ready = false;
    reporting::ReportTemplate m_report;
    reporting::PreparedReport m_prepared;
};

} // namespace tessaly
