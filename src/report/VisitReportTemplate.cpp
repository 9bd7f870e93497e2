/*
 * Builds the one-page visit record as named report objects on a single page, using small helpers
 * for fonts, boxes and the names of each picture slot's three objects. TfmFReport fills the
 * objects by these names, so the names here and those pictureName, markName and captionName return
 * must stay as they are. The order of the objects in the list is the order they are drawn in.
 */
#include "report/VisitReportTemplate.h"

#include "platform/reporting/PlainRtf.h"

namespace tessaly {

namespace {

using reporting::ReportFont;
using reporting::ReportObject;

// Sets only face, size and weight; every other font property keeps ReportFont's defaults.
ReportFont font(const char *face, double points, bool bold = false)
{
    ReportFont f;
    f.face = QString::fromUtf8(face);
    f.pointSize = points;
    f.bold = bold;
    return f;
}

// The numbers pass through unchanged, so they are in the page's own unit, the one its 130 by 184
// size is given in.
QRectF mm(double left, double top, double width, double height)
{
    return QRectF(left, top, width, height);
}

ReportObject text(const char *name, QRectF rect, const ReportFont &f)
{
    return ReportObject::makeText(QString::fromLatin1(name), rect, f);
}

// A fixed label is a rich-text object whose content is already its caption turned into RTF in the
// label font, so it prints even when nothing is filled in.
ReportObject label(const char *name, QRectF rect, const char *caption)
{
    const ReportFont f = VisitReportTemplate::labelFont();
    return ReportObject::makeRichText(QString::fromLatin1(name), rect, f,
                                      reporting::plainTextToRtf(QString::fromUtf8(caption), f));
}

// An empty rich-text box in the label font, for notes that are loaded into it later by name.
ReportObject richText(const char *name, QRectF rect)
{
    return ReportObject::makeRichText(QString::fromLatin1(name), rect, VisitReportTemplate::labelFont());
}

// A horizontal line, since its size has zero height.
ReportObject rule(const char *name, double left, double top, double width)
{
    return ReportObject::makeLine(QString::fromLatin1(name), QPointF(left, top), QSizeF(width, 0));
}

ReportObject picture(int slot, QRectF rect)
{
    return ReportObject::makePicture(VisitReportTemplate::pictureName(slot), rect);
}

// A mark is given only a position, with no box.
ReportObject mark(int slot, double left, double top)
{
    return ReportObject::makeMark(VisitReportTemplate::markName(slot), QPointF(left, top));
}

ReportObject caption(int slot, QRectF rect)
{
    return ReportObject::makeText(VisitReportTemplate::captionName(slot), rect, font("Arial", 8.25));
}

} // namespace

reporting::ReportFont VisitReportTemplate::labelFont()
{
    return font("MS Sans Serif", 10);
}

// Slots are numbered from 1, so slot 3 gives "Picture3", "pfw3" and "ms3", matching the slot loop
// in TfmFReport.
QString VisitReportTemplate::pictureName(int slot)
{
    return QStringLiteral("Picture%1").arg(slot);
}

QString VisitReportTemplate::markName(int slot)
{
    return QStringLiteral("pfw%1").arg(slot);
}

QString VisitReportTemplate::captionName(int slot)
{
    return QStringLiteral("ms%1").arg(slot);
}

reporting::ReportTemplate VisitReportTemplate::build()
{
    const ReportFont title = font("楷体_GB2312", 15, true);
    const ReportFont field = font("Arial", 9);

    ReportObject complaint = text("Memo24", mm(16.38, 20.19, 91.00, 5.00), field);
    // Unlike the other text fields, the complaint is set not to wrap.
    complaint.wordWrap = false;

    reporting::ReportTemplate report;
    // A single page: the six slots lie in three rows of two, the left column near 0.8 and the
    // right near 57, with each mark just inside its picture's corner.
    reporting::ReportPage &page = report.addPage(QSizeF(130, 184), QMarginsF(10, 10, 10, 10));
    // Drawn in this order, so each mark lies over its picture.
    page.objects = {
        text("mTitle", mm(9.56, 0.47, 101.00, 8.00), title),
        label("Rich4", mm(72.08, 6.00, 14.00, 5.00), "病历号:"),
        text("Memo10", mm(85.99, 6.88, 57.00, 5.00), field),
        label("Rich3", mm(0.26, 9.26, 17.00, 5.00), "患者姓名:"),
        label("Rich6", mm(28.26, 9.41, 10.00, 5.00), "性别:"),
        label("Rich7", mm(46.82, 9.65, 10.00, 5.00), "年龄:"),
        text("Memo2", mm(16.26, 9.94, 25.00, 4.00), field),
        text("Memo6", mm(37.76, 10.21, 5.00, 5.00), field),
        text("Memo4", mm(56.89, 10.21, 6.00, 5.00), field),
        label("Rich8", mm(75.43, 10.47, 11.00, 5.00), "手机:"),
        text("Memo8", mm(86.05, 11.00, 50.00, 5.00), field),
        label("Rich9", mm(75.43, 14.47, 11.00, 5.00), "电话:"),
        label("Rich5", mm(0.26, 14.53, 18.00, 5.00), "联系地址:"),
        text("Memo14", mm(86.03, 15.04, 47.00, 5.00), field),
        text("Memo12", mm(16.32, 15.09, 61.00, 5.00), field),
        rule("Line1", -1.68, 19.24, 109.00),
        label("Rich10", mm(-0.01, 19.47, 17.00, 5.00), "患者主述:"),
        complaint,
        rule("Line3", -1.41, 24.92, 109.00),
        richText("Rich1", mm(17.26, 25.41, 89.00, 17.00)),
        label("Rich11", mm(0.26, 25.47, 18.00, 5.00), "医生诊断:"),
        label("Rich13", mm(-0.01, 42.32, 25.00, 5.00), "治疗方案:"),
        rule("Line6", -0.09, 42.51, 108.00),
        richText("Rich2", mm(16.99, 43.59, 89.00, 32.00)),
        label("Rich15", mm(69.93, 73.61, 19.00, 5.00), "治疗医师 :"),
        label("Rich12", mm(34.93, 73.73, 19.00, 5.00), "诊断医师 :"),
        text("Memo3", mm(87.93, 73.88, 17.00, 5.00), field),
        label("Rich14", mm(-1.07, 73.91, 25.00, 5.00), "影像资料:"),
        text("Memo1", mm(52.73, 74.09, 17.00, 5.00), field),
        picture(2, mm(57.58, 78.85, 39.00, 28.00)),
        caption(2, mm(94.56, 78.94, 16.00, 28.00)),
        picture(1, mm(0.79, 79.06, 39.00, 28.00)),
        caption(1, mm(39.13, 79.41, 16.00, 28.00)),
        mark(1, 1.12, 79.79),
        mark(2, 57.79, 79.79),
        picture(3, mm(0.79, 107.44, 39.00, 28.00)),
        picture(4, mm(57.31, 107.50, 39.00, 28.00)),
        caption(4, mm(94.56, 107.74, 16.00, 28.00)),
        mark(3, 1.12, 107.79),
        mark(4, 57.79, 107.79),
        caption(3, mm(38.13, 108.41, 17.00, 27.00)),
        picture(6, mm(57.31, 135.74, 39.00, 28.00)),
        picture(5, mm(0.79, 135.89, 39.00, 28.00)),
        caption(6, mm(94.35, 136.21, 16.00, 28.00)),
        mark(5, 1.12, 136.32),
        mark(6, 57.79, 136.32),
        caption(5, mm(38.13, 137.41, 17.00, 27.00)),
        // Small, under everything: the clinic's history as it stood when this was printed, so a
        // later rewrite of it shows against the paper.
        text("mHistory", mm(0.26, 164.60, 108.00, 3.00), font("Arial", 5)),
    };
    return report;
}

} // namespace tessaly
