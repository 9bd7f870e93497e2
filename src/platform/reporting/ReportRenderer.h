#pragma once

#include <QRectF>
#include <QTransform>

class QPaintDevice;
class QPainter;

namespace tessaly::reporting {

class PreparedPage;
struct ReportObject;

// Draws prepared pages. The one drawing routine behind the preview, the designer, the printer,
// PDF and PNG files, so all of them show the same page.
class ReportRenderer {
public:
    struct Options {
        // Fill the paper white first (screens and images; a printer's paper is white already).
        bool paper = false;
        // Outline every object and show empty ones by name, as the designer shows them.
        bool designFrames = false;
        // Pictures are handed to the device at no more than this resolution; larger images are
        // reduced first, which keeps PDF files and print jobs small without a visible loss.
        double maxPictureDpi = 300.0;
    };

    // Draws the page with the painter's coordinates taken as millimetres from the top-left
    // corner of the paper (see millimetres()). Leaves the painter's state as it found it.
    static void drawPage(QPainter &painter, const PreparedPage &page, const Options &options);
    static void drawPage(QPainter &painter, const PreparedPage &page) { drawPage(painter, page, Options()); }

    // The transform from millimetres to the device's pixels.
    static QTransform millimetres(const QPaintDevice &device);

    // The area the designer shows for an object, in the object's own coordinates: its frame,
    // with a small box for a mark that has no image yet.
    static QRectF designRect(const ReportObject &object);

private:
    static void drawObject(QPainter &painter, const PreparedPage &page, int index, const Options &options);
};

} // namespace tessaly::reporting
