#pragma once

// Helpers shared by the GStreamer code of this folder; nothing outside it includes this file.

#include "platform/base/Status.h"
#include "platform/video/VideoFormat.h"

#include <QList>
#include <QString>

#include <gst/gst.h>

namespace tessaly::video::gst {

// Initialises GStreamer once per process; every later call gives the first call's outcome.
Status ensureInitialized();

// Makes an element, or explains which plugin is missing.
Result<GstElement *> make(const char *factory, const char *name = nullptr);

// The formats a device's capabilities describe. Lists are taken apart; ranges (cameras that
// take any size in steps) give the usual sizes and rates that fall inside them.
QList<VideoFormat> formatsFromCaps(const GstCaps *caps);

// Caps that ask a source for exactly this format.
GstCaps *capsFor(const VideoFormat &format);

// The text of an error message, with the element that posted it.
QString errorText(GstMessage *message);

// Sets a property from a Qt value, converting to the property's own type. False when the
// element has no such property or the value does not convert.
bool setProperty(GstElement *element, const QString &name, const QVariant &value);

} // namespace tessaly::video::gst
