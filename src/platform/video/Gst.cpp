/*
 * Thin helpers over GStreamer for the video code: one-time initialization, element creation with a
 * readable error, bus message text, and setting a property from a QVariant. formatsFromCaps turns
 * what a device advertises into a finite list of concrete VideoFormats. It picks values from fixed
 * tables of common picture sizes and frame rates wherever a field is a range. capsFor goes the
 * other way, turning one chosen format into fixed caps.
 */
#include "platform/video/Gst.h"

#include <QVariant>

#include <algorithm>
#include <mutex>

namespace tessaly::video::gst {

namespace {

// Serves both as the candidates for a width or height range and as the filter on pairs built from
// ranges.
constexpr QSize kCommonSizes[] = {{160, 120}, {320, 240}, {352, 288}, {640, 480}, {800, 600},
                                  {1024, 768}, {1280, 720}, {1280, 960}, {1600, 1200}, {1920, 1080}};
// Highest first, so formats from a rate range are listed in this order.
constexpr int kCommonRates[] = {60, 30, 25, 20, 15, 10, 5};

// Values of one int field: itself, or the common values inside its range.
QList<int> intValues(const GValue *value, bool width)
{
    QList<int> values;
    if (!value)
        return values;
    if (G_VALUE_HOLDS_INT(value)) {
        values.append(g_value_get_int(value));
    } else if (GST_VALUE_HOLDS_INT_RANGE(value)) {
        const int low = gst_value_get_int_range_min(value);
        const int high = gst_value_get_int_range_max(value);
        // Guards the modulo against a zero step. Example: width range 320..1920 step 1 gives 320,
        // 352, 640, 800, 1024, 1280, 1600, 1920, in table order with duplicates skipped.
        const int step = std::max(1, gst_value_get_int_range_step(value));
        for (QSize size : kCommonSizes) {
            const int v = width ? size.width() : size.height();
            if (v >= low && v <= high && (v - low) % step == 0 && !values.contains(v))
                values.append(v);
        }
    }
    return values;
}

struct Rate {
    int num;
    int den;
};

QList<Rate> rateValues(const GValue *value)
{
    QList<Rate> rates;
    // A missing framerate field is shown as 30/1 rather than dropping the structure.
    if (!value) {
        rates.append({30, 1});
    } else if (GST_VALUE_HOLDS_FRACTION(value)) {
        const int num = gst_value_get_fraction_numerator(value);
        const int den = gst_value_get_fraction_denominator(value);
        // 0/1 means "as fast as frames come": show it as the usual 30.
        rates.append(num > 0 && den > 0 ? Rate{num, den} : Rate{30, 1});
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        const GValue *low = gst_value_get_fraction_range_min(value);
        const GValue *high = gst_value_get_fraction_range_max(value);
        // Denominators are clamped to at least 1 so a malformed bound cannot divide by zero.
        const double lo = double(gst_value_get_fraction_numerator(low))
                          / std::max(1, gst_value_get_fraction_denominator(low));
        const double hi = double(gst_value_get_fraction_numerator(high))
                          / std::max(1, gst_value_get_fraction_denominator(high));
        for (int rate : kCommonRates)
            if (rate >= lo && rate <= hi)
                rates.append({rate, 1});
        // Example: range 1/1..3/1 holds no common rate, so the maximum 3/1 is offered as is; a
        // range whose top is 0 yields nothing, and so does any other value type.
        if (rates.isEmpty() && hi > 0)
            rates.append({gst_value_get_fraction_numerator(high), gst_value_get_fraction_denominator(high)});
    }
    return rates;
}

} // namespace

Status ensureInitialized()
{
    static std::once_flag once;
    static QString failure;
    // Runs gst_init_check once per process; a failure is kept and returned by every later call
    // without retrying.
    std::call_once(once, [] {
        GError *error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            failure = QStringLiteral("GStreamer 无法启动: ")
                      + QString::fromUtf8(error ? error->message : "unknown error");
            g_clear_error(&error);
        }
    });
    return failure.isEmpty() ? Status() : Status::failure(failure);
}

Result<GstElement *> make(const char *factory, const char *name)
{
    GstElement *element = gst_element_factory_make(factory, name);
    // The element comes back floating; the message names the missing factory.
    if (!element)
        return Status::failure(QStringLiteral("缺少 GStreamer 组件 %1").arg(QString::fromUtf8(factory)));
    return element;
}

QList<VideoFormat> formatsFromCaps(const GstCaps *caps)
{
    QList<VideoFormat> formats;
    // ANY, empty or null caps name no concrete format, so nothing is listed.
    if (!caps || gst_caps_is_any(caps) || gst_caps_is_empty(caps))
        return formats;
    // Normalizing takes ownership of its argument, hence the copy of the const caps; it also
    // splits list-valued fields into separate structures, so only single values and ranges reach
    // the helpers.
    GstCaps *normal = gst_caps_normalize(gst_caps_copy(caps));
    for (guint i = 0; i < gst_caps_get_size(normal); ++i) {
        GstCapsFeatures *features = gst_caps_get_features(normal, i);
        // Structures needing memory other than system memory are skipped; those with ANY features
        // are kept.
        if (features && !gst_caps_features_is_any(features)
            && !gst_caps_features_contains(features, GST_CAPS_FEATURE_MEMORY_SYSTEM_MEMORY))
            continue;
        const GstStructure *s = gst_caps_get_structure(normal, i);
        const bool raw = gst_structure_has_name(s, "video/x-raw");
        const bool jpeg = gst_structure_has_name(s, "image/jpeg");
        if (!raw && !jpeg)
            continue;
        const QList<int> widths = intValues(gst_structure_get_value(s, "width"), true);
        const QList<int> heights = intValues(gst_structure_get_value(s, "height"), false);
        const QList<Rate> rates = rateValues(gst_structure_get_value(s, "framerate"));
        // Becomes true when either dimension came from a range, even if the other is fixed; a
        // fixed width and height are kept even when unusual.
        const bool ranged = widths.size() > 1 || heights.size() > 1;
        for (int w : widths) {
            for (int h : heights) {
                // From a range keep only the pairs that are real picture sizes.
                if (ranged && std::none_of(std::begin(kCommonSizes), std::end(kCommonSizes),
                                           [&](QSize c) { return c == QSize(w, h); }))
                    continue;
                for (const Rate &rate : rates) {
                    VideoFormat format{QSize(w, h), rate.num, rate.den, jpeg};
                    // Drops invalid formats and repeats that arise from several structures.
                    if (format.isValid() && !formats.contains(format))
                        formats.append(format);
                }
            }
        }
    }
    gst_caps_unref(normal);
    return formats;
}

GstCaps *capsFor(const VideoFormat &format)
{
    // The caller owns the returned caps.
    return gst_caps_new_simple(format.jpeg ? "image/jpeg" : "video/x-raw",
                               "width", G_TYPE_INT, format.size.width(),
                               "height", G_TYPE_INT, format.size.height(),
                               "framerate", GST_TYPE_FRACTION, format.rateNumerator, format.rateDenominator,
                               nullptr);
}

QString errorText(GstMessage *message)
{
    GError *error = nullptr;
    gchar *debug = nullptr;
    // Only error and warning messages are parsed; any other type yields "unknown error".
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        gst_message_parse_error(message, &error, &debug);
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING)
        gst_message_parse_warning(message, &error, &debug);
    QString text = QString::fromUtf8(error ? error->message : "unknown error");
    g_clear_error(&error);
    // The debug detail is freed unused; only the human-readable message is returned.
    g_free(debug);
    return text;
}

bool setProperty(GstElement *element, const QString &name, const QVariant &value)
{
    const QByteArray key = name.toUtf8();
    GParamSpec *paramSpec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), key.constData());
    // Unknown and read-only properties are refused before any value is built.
    if (!paramSpec || !(paramSpec->flags & G_PARAM_WRITABLE))
        return false;
    GValue v = G_VALUE_INIT;
    g_value_init(&v, paramSpec->value_type);
    bool ok = true;
    // Dispatches on the fundamental type, so an enum property of any enum type is set by its
    // integer value.
    switch (G_TYPE_FUNDAMENTAL(paramSpec->value_type)) {
    case G_TYPE_BOOLEAN:
        g_value_set_boolean(&v, value.toBool());
        break;
    case G_TYPE_INT:
        g_value_set_int(&v, value.toInt(&ok));
        break;
    case G_TYPE_UINT:
        g_value_set_uint(&v, value.toUInt(&ok));
        break;
    case G_TYPE_INT64:
        g_value_set_int64(&v, value.toLongLong(&ok));
        break;
    case G_TYPE_UINT64:
        g_value_set_uint64(&v, value.toULongLong(&ok));
        break;
    case G_TYPE_DOUBLE:
        g_value_set_double(&v, value.toDouble(&ok));
        break;
    case G_TYPE_ENUM:
        g_value_set_enum(&v, value.toInt(&ok));
        break;
    case G_TYPE_STRING:
        g_value_set_string(&v, value.toString().toUtf8().constData());
        break;
    // Flags, objects, boxed types and anything else are not supported.
    default:
        ok = false;
    }
    // Nothing is written when the variant did not convert, such as text given for an int.
    if (ok)
        g_object_set_property(G_OBJECT(element), key.constData(), &v);
    g_value_unset(&v);
    return ok;
}

} // namespace tessaly::video::gst
