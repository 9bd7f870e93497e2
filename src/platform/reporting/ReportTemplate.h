#pragma once

#include "platform/base/Status.h"
#include "platform/reporting/ReportCallbacks.h"
#include "platform/reporting/ReportPage.h"

#include <QByteArrayView>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

namespace tessaly::reporting {

// A report template: pages of named objects, built in code and filled in by name before it is
// prepared. A template is a plain value; copies are independent (images and byte arrays are
// shared until one side changes them).
//
// The fill-in operations fail with a message that names the object when there is no object of
// that name or it is of the wrong kind; the template is then left unchanged.
class ReportTemplate {
public:
    // Pictures are loaded at no more than this resolution for the size of their box.
    static constexpr double kPictureDpi = 300.0;

    ReportTemplate() = default;

    ReportPage &addPage(QSizeF paperSizeMm, QMarginsF marginsMm);
    QList<ReportPage> &pages() { return m_pages; }
    const QList<ReportPage> &pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }

    // The first object of that name on any page, or null.
    ReportObject *findObject(QStringView name);
    const ReportObject *findObject(QStringView name) const;

    // Replaces a text object's whole text.
    Status setText(QStringView name, const QString &text);
    // Replaces a rich-text object's document; empty bytes give an empty block.
    Status loadRichText(QStringView name, QByteArrayView rtf);
    // Puts an image into a picture or mark object (a null image empties it).
    Status setPicture(QStringView name, const QImage &image);
    // Loads a picture or mark object from an image file, through the loader when one is given.
    // A picture is decoded no larger than it needs for its box at kPictureDpi; a mark whole.
    Status loadPictureFile(QStringView name, const QString &path, const ImageLoader &loader = {});

    // The template as a JSON document (images as PNG, RTF as base64), and back. The program only
    // writes these files, for people to keep; reading them back is for tests and tools.
    QJsonObject toJson() const;
    static Result<ReportTemplate> fromJson(const QJsonObject &json);
    // Writes the JSON file whole or not at all.
    Status saveToFile(const QString &path) const;
    static Result<ReportTemplate> loadFromFile(const QString &path);

private:
    Result<ReportObject *> objectOfKind(QStringView name, std::initializer_list<ReportObject::Kind> kinds,
                                        const QString &kindText);

    QList<ReportPage> m_pages;
};

} // namespace tessaly::reporting
