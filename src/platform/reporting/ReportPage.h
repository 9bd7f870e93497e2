#pragma once

#include "platform/reporting/ReportObject.h"

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

namespace tessaly::reporting {

// One page of a template: paper of a custom size in millimetres, its margins, and the objects in
// the order they are drawn (later ones lie over earlier ones).
struct ReportPage {
    QSizeF paperSize{210.0, 297.0};
    QMarginsF margins{10.0, 10.0, 10.0, 10.0};
    QList<ReportObject> objects;

    QRectF printableRect() const
    {
        return QRectF(QPointF(0, 0), paperSize).marginsRemoved(margins);
    }
    // Where an object lies on the paper, measured from the paper's top-left corner.
    QRectF paperRect(const ReportObject &object) const
    {
        return object.frameRect().translated(margins.left(), margins.top());
    }
    int indexOf(QStringView name) const
    {
        for (qsizetype i = 0; i < objects.size(); ++i) {
            if (objects[i].name == name)
                return int(i);
        }
        return -1;
    }
};

} // namespace tessaly::reporting
