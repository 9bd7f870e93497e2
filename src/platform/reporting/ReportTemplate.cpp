/*
 * Serialises report templates to and from a JSON document, and fills named objects in them. toJson
 * walks the pages and sends each object through objectToJson, which writes only the fields that
 * matter for that object's kind. fromJson reverses this: objectFromJson reads every field for any
 * kind and keeps the ReportObject default wherever a key is absent. The fill-in methods all go
 * through objectOfKind, which finds the first object of that name across the pages and checks its
 * kind before anything is changed. saveToFile writes the indented JSON through replaceFile, and
 * loadFromFile parses it with QFile and QJsonDocument before calling fromJson.
 */
#include "platform/reporting/ReportTemplate.h"

#include "platform/base/FileWrite.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace tessaly::reporting {

namespace {

using Kind = ReportObject::Kind;

// Justify is tested before center and right, so a value carrying several horizontal flags is named
// by the first match. A value with none of them is written as left.
QString alignName(Qt::Alignment a)
{
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    return QStringLiteral("left");
}

// Center wins over bottom, and a value with no vertical flag is written as top.
QString vAlignName(Qt::Alignment a)
{
    if (a & Qt::AlignVCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignBottom)
        return QStringLiteral("bottom");
    return QStringLiteral("top");
}

// The inverse of alignName and vAlignName. Unknown or empty names fall back to left and top, so a
// missing key never fails the load.
Qt::Alignment alignFromNames(const QString &h, const QString &v)
{
    Qt::Alignment a = Qt::AlignLeft;
    if (h == QLatin1String("justify"))
        a = Qt::AlignJustify;
    else if (h == QLatin1String("center"))
        a = Qt::AlignHCenter;
    else if (h == QLatin1String("right"))
        a = Qt::AlignRight;
    // The vertical flag is ORed onto the horizontal one, and AlignTop is set explicitly, so
    // ("right", "") gives AlignRight | AlignTop.
    if (v == QLatin1String("center"))
        a |= Qt::AlignVCenter;
    else if (v == QLatin1String("bottom"))
        a |= Qt::AlignBottom;
    else
        a |= Qt::AlignTop;
    return a;
}

// Edge flags paired with their JSON labels. One table drives both writing and reading of the frame
// array, so the two stay in step.
const std::pair<Qt::Edge, const char *> kEdges[] = {
    {Qt::LeftEdge, "left"}, {Qt::TopEdge, "top"}, {Qt::RightEdge, "right"}, {Qt::BottomEdge, "bottom"}};

// Written in the order left, top, right, bottom, which matches the QMarginsF constructor that
// marginsFromJson calls.
QJsonArray marginsToJson(const QMarginsF &m)
{
    return QJsonArray{m.left(), m.top(), m.right(), m.bottom()};
}

// Anything other than a four-element array, including a missing key, yields the fallback rather
// than partial margins.
QMarginsF marginsFromJson(const QJsonValue &v, const QMarginsF &fallback)
{
    const QJsonArray a = v.toArray();
    if (a.size() != 4)
        return fallback;
    return QMarginsF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
}

// Only one size is written: pixelSize when it is positive, otherwise pointSize, so a font set in
// pixels round-trips as pixels.
QJsonObject fontToJson(const ReportFont &f)
{
    QJsonObject o{{QStringLiteral("face"), f.face}};
    if (f.pixelSize > 0)
        o.insert(QStringLiteral("pixelSize"), f.pixelSize);
    else
        o.insert(QStringLiteral("pointSize"), f.pointSize);
    o.insert(QStringLiteral("bold"), f.bold);
    o.insert(QStringLiteral("italic"), f.italic);
    o.insert(QStringLiteral("underline"), f.underline);
    o.insert(QStringLiteral("strikeOut"), f.strikeOut);
    return o;
}

// Starts from a default ReportFont, so face and pointSize keep their defaults when absent.
// pixelSize reads as 0 when absent, so a later save writes pointSize again, and the style flags
// default to false.
ReportFont fontFromJson(const QJsonObject &o)
{
    ReportFont f;
    f.face = o.value(QStringLiteral("face")).toString(f.face);
    f.pointSize = o.value(QStringLiteral("pointSize")).toDouble(f.pointSize);
    f.pixelSize = o.value(QStringLiteral("pixelSize")).toInt(0);
    f.bold = o.value(QStringLiteral("bold")).toBool();
    f.italic = o.value(QStringLiteral("italic")).toBool();
    f.underline = o.value(QStringLiteral("underline")).toBool();
    f.strikeOut = o.value(QStringLiteral("strikeOut")).toBool();
    return f;
}

// Name and geometry are written for every kind. Text settings go only with Text, base64 RTF with
// rich text, and font, padding, clipping and frame with both textual kinds. The pen goes with
// textual kinds and lines, and a PNG with objects that hold a non-null image.
QJsonObject objectToJson(const ReportObject &obj)
{
    QJsonObject o{{QStringLiteral("name"), obj.name},
                  {QStringLiteral("kind"), ReportObject::kindName(obj.kind)},
                  {QStringLiteral("left"), obj.rect.left()},
                  {QStringLiteral("top"), obj.rect.top()},
                  {QStringLiteral("width"), obj.rect.width()},
                  {QStringLiteral("height"), obj.rect.height()}};
    if (obj.isTextual()) {
        if (obj.kind == Kind::Text) {
            o.insert(QStringLiteral("text"), obj.text);
            o.insert(QStringLiteral("align"), alignName(obj.alignment));
            o.insert(QStringLiteral("verticalAlign"), vAlignName(obj.alignment));
            o.insert(QStringLiteral("wordWrap"), obj.wordWrap);
            // HexArgb keeps the alpha channel, so half-transparent red is written as #80ff0000,
            // and QColor::fromString reads it back.
            o.insert(QStringLiteral("textColor"), obj.textColor.name(QColor::HexArgb));
        } else {
            // RTF bytes are arbitrary binary, so they are stored as base64 text, which
            // objectFromJson decodes with fromBase64.
            o.insert(QStringLiteral("rtf"), QString::fromLatin1(obj.rtf.toBase64()));
        }
        o.insert(QStringLiteral("font"), fontToJson(obj.font));
        o.insert(QStringLiteral("padding"), marginsToJson(obj.padding));
        o.insert(QStringLiteral("clipped"), obj.clipped);
        // Only the edges that are set are listed, in kEdges order, so an empty array means no
        // frame.
        QJsonArray edges;
        for (const auto &[edge, label] : kEdges) {
            if (obj.frame & edge)
                edges.append(QString::fromLatin1(label));
        }
        o.insert(QStringLiteral("frame"), edges);
    }
    if (obj.isTextual() || obj.kind == Kind::Line) {
        o.insert(QStringLiteral("penWidth"), obj.penWidth);
        o.insert(QStringLiteral("penColor"), obj.penColor.name(QColor::HexArgb));
    }
    if (obj.hasImage()) {
        // A null image writes no image key, so on load the object keeps an empty image instead of
        // failing to decode.
        if (!obj.image.isNull()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // Encoded into an in-memory buffer, then turned into base64 so it fits in a JSON
            // string.
            obj.image.save(&buffer, "PNG");
            o.insert(QStringLiteral("image"), QString::fromLatin1(png.toBase64()));
        }
        if (obj.kind == Kind::Picture) {
            o.insert(QStringLiteral("keepAspectRatio"), obj.keepAspectRatio);
            o.insert(QStringLiteral("smooth"), obj.smooth);
        }
    }
    return o;
}

// Reads every key regardless of kind, so the object takes keys that objectToJson would never write
// for it. Only an unknown kind or an undecodable image fails.
Result<ReportObject> objectFromJson(const QJsonObject &o)
{
    ReportObject obj;
    const QString kindText = o.value(QStringLiteral("kind")).toString();
    const std::optional<Kind> kind = ReportObject::kindFromName(kindText);
    // The kind is resolved first, and an unknown name fails with a message quoting it before any
    // other field is read.
    if (!kind)
        return Status::failure(QStringLiteral("报表模板中有未知的对象类型“%1”").arg(kindText));
    obj.kind = *kind;
    obj.name = o.value(QStringLiteral("name")).toString();
    obj.rect = QRectF(o.value(QStringLiteral("left")).toDouble(), o.value(QStringLiteral("top")).toDouble(),
                      o.value(QStringLiteral("width")).toDouble(),
                      o.value(QStringLiteral("height")).toDouble());
    obj.text = o.value(QStringLiteral("text")).toString();
    obj.rtf = QByteArray::fromBase64(o.value(QStringLiteral("rtf")).toString().toLatin1());
    // Without a font key the object keeps its default font. With one, any key missing inside it
    // falls back to the ReportFont defaults.
    if (o.contains(QStringLiteral("font")))
        obj.font = fontFromJson(o.value(QStringLiteral("font")).toObject());
    obj.alignment = alignFromNames(o.value(QStringLiteral("align")).toString(),
                                   o.value(QStringLiteral("verticalAlign")).toString());
    obj.wordWrap = o.value(QStringLiteral("wordWrap")).toBool(obj.wordWrap);
    // Colours are replaced only when their key is present; otherwise the ReportObject defaults
    // stay.
    if (o.contains(QStringLiteral("textColor")))
        obj.textColor = QColor::fromString(o.value(QStringLiteral("textColor")).toString());
    obj.padding = marginsFromJson(o.value(QStringLiteral("padding")), obj.padding);
    obj.clipped = o.value(QStringLiteral("clipped")).toBool(obj.clipped);
    // Listed edges are ORed into the object's default frame, and a missing or non-array value adds
    // nothing.
    const QJsonArray edges = o.value(QStringLiteral("frame")).toArray();
    for (const auto &[edge, label] : kEdges) {
        if (edges.contains(QString::fromLatin1(label)))
            obj.frame |= edge;
    }
    obj.penWidth = o.value(QStringLiteral("penWidth")).toDouble(obj.penWidth);
    if (o.contains(QStringLiteral("penColor")))
        obj.penColor = QColor::fromString(o.value(QStringLiteral("penColor")).toString());
    if (o.contains(QStringLiteral("image"))) {
        const QByteArray png = QByteArray::fromBase64(o.value(QStringLiteral("image")).toString().toLatin1());
        // An image key that is present but does not decode as PNG fails the whole object, naming
        // it.
        if (!obj.image.loadFromData(png, "PNG"))
            return Status::failure(QStringLiteral("报表模板中对象“%1”的图片已损坏").arg(obj.name));
    }
    obj.keepAspectRatio = o.value(QStringLiteral("keepAspectRatio")).toBool(obj.keepAspectRatio);
    obj.smooth = o.value(QStringLiteral("smooth")).toBool(obj.smooth);
    return obj;
}

const QString kFormat = QStringLiteral("tessaly-report");

} // namespace

// Returns a reference into m_pages so callers can add objects to the new page. That reference is
// no longer valid once the list reallocates, for example when another page is added.
ReportPage &ReportTemplate::addPage(QSizeF paperSizeMm, QMarginsF marginsMm)
{
    ReportPage page;
    page.paperSize = paperSizeMm;
    page.margins = marginsMm;
    m_pages.append(std::move(page));
    return m_pages.last();
}

// Searches the pages in order and returns the first match. The pointer points into that page's
// objects list and is invalidated by any change that reallocates the list.
ReportObject *ReportTemplate::findObject(QStringView name)
{
    for (ReportPage &page : m_pages) {
        const int i = page.indexOf(name);
        if (i >= 0)
            return &page.objects[i];
    }
    return nullptr;
}

// The const overload shares the non-const search loop, which modifies nothing.
const ReportObject *ReportTemplate::findObject(QStringView name) const
{
    return const_cast<ReportTemplate *>(this)->findObject(name);
}

// Shared check for the fill-in methods: it fails if no object has the name, or if the object's
// kind is not in kinds, putting kindText into the message. The template is untouched in both
// cases.
Result<ReportObject *> ReportTemplate::objectOfKind(QStringView name,
                                                    std::initializer_list<ReportObject::Kind> kinds,
                                                    const QString &kindText)
{
    ReportObject *object = findObject(name);
    if (!object)
        return Status::failure(QStringLiteral("报表中没有名为“%1”的对象").arg(name));
    if (std::find(kinds.begin(), kinds.end(), object->kind) == kinds.end())
        return Status::failure(QStringLiteral("报表对象“%1”不是%2").arg(name, kindText));
    return object;
}

Status ReportTemplate::setText(QStringView name, const QString &text)
{
    Result<ReportObject *> object = objectOfKind(name, {Kind::Text}, QStringLiteral("文本对象"));
    if (!object)
        return object.status();
    (*object)->text = text;
    return {};
}

Status ReportTemplate::loadRichText(QStringView name, QByteArrayView rtf)
{
    Result<ReportObject *> object = objectOfKind(name, {Kind::RichText}, QStringLiteral("富文本对象"));
    if (!object)
        return object.status();
    (*object)->rtf = rtf.toByteArray();
    return {};
}

Status ReportTemplate::setPicture(QStringView name, const QImage &image)
{
    Result<ReportObject *> object =
        objectOfKind(name, {Kind::Picture, Kind::Mark}, QStringLiteral("图片对象"));
    if (!object)
        return object.status();
    (*object)->image = image;
    return {};
}

Status ReportTemplate::loadPictureFile(QStringView name, const QString &path, const ImageLoader &loader)
{
    Result<ReportObject *> object =
        objectOfKind(name, {Kind::Picture, Kind::Mark}, QStringLiteral("图片对象"));
    if (!object)
        return object.status();
    // Left as an invalid QSize for marks, so only pictures pass a size to the loader.
    QSize atLeast;
    if ((*object)->kind == Kind::Picture) {
        // The box size in millimetres times pixels per millimetre, rounded up. A 50 x 30 mm box at
        // 300 dpi (about 11.81 px/mm) asks for 591 x 355 pixels.
        const double pixelsPerMm = kPictureDpi / 25.4;
        atLeast = QSize(int(std::ceil((*object)->rect.width() * pixelsPerMm)),
                        int(std::ceil((*object)->rect.height() * pixelsPerMm)));
    }
    // A caller-supplied loader replaces loadImageFile. Either way, a failure is returned before
    // the object is touched.
    Result<QImage> image = loader ? loader(path, atLeast) : loadImageFile(path, atLeast);
    if (!image)
        return image.status();
    (*object)->image = std::move(image).value();
    return {};
}

// Each page holds its paper size, margins and objects in order. The top level carries the format
// tag, which fromJson checks, and version 1, which fromJson does not read.
QJsonObject ReportTemplate::toJson() const
{
    QJsonArray pages;
    for (const ReportPage &page : m_pages) {
        QJsonArray objects;
        for (const ReportObject &object : page.objects)
            objects.append(objectToJson(object));
        pages.append(QJsonObject{{QStringLiteral("width"), page.paperSize.width()},
                                 {QStringLiteral("height"), page.paperSize.height()},
                                 {QStringLiteral("margins"), marginsToJson(page.margins)},
                                 {QStringLiteral("objects"), objects}});
    }
    return QJsonObject{{QStringLiteral("format"), kFormat}, {QStringLiteral("version"), 1},
                       {QStringLiteral("pages"), pages}};
}

// Anything without the expected format tag is rejected. Missing page sizes read as 0 and missing
// margins as zero margins. The first bad object aborts the whole load and returns its error, with
// no partial template.
Result<ReportTemplate> ReportTemplate::fromJson(const QJsonObject &json)
{
    if (json.value(QStringLiteral("format")).toString() != kFormat)
        return Status::failure(QStringLiteral("不是报表模板文件"));
    ReportTemplate out;
    const QJsonArray pages = json.value(QStringLiteral("pages")).toArray();
    for (const QJsonValue &pageValue : pages) {
        const QJsonObject p = pageValue.toObject();
        ReportPage &page = out.addPage(QSizeF(p.value(QStringLiteral("width")).toDouble(),
                                              p.value(QStringLiteral("height")).toDouble()),
                                       marginsFromJson(p.value(QStringLiteral("margins")), {}));
        for (const QJsonValue &objectValue : p.value(QStringLiteral("objects")).toArray()) {
            Result<ReportObject> object = objectFromJson(objectValue.toObject());
            if (!object)
                return object.status();
            page.objects.append(std::move(object).value());
        }
    }
    return out;
}

Status ReportTemplate::saveToFile(const QString &path) const
{
    // replaceFile's error text is wrapped in a message that names the path.
    const QByteArray bytes = QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
    if (Status s = replaceFile(path, bytes); !s)
        return Status::failure(QStringLiteral("无法写入文件 %1: %2").arg(path, s.error()));
    return {};
}

Result<ReportTemplate> ReportTemplate::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("无法读取文件 %1: %2").arg(path, file.errorString()));
    // A null document means the bytes did not parse, and error then describes why. A document
    // whose root is an array does parse, but it gives an empty object, which fromJson rejects for
    // lacking the format tag.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (doc.isNull())
        return Status::failure(QStringLiteral("无法读取文件 %1: %2").arg(path, error.errorString()));
    return fromJson(doc.object());
}

} // namespace tessaly::reporting
