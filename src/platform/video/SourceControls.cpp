/*
 * Lists and sets the adjustable settings of a running source element, choosing by device kind:
 * cameras go through the GStreamer colour-balance interface, the test pattern through a fixed
 * table of its GObject properties. Each control carries an id that the matching setter parses
 * back: a camera id is the channel's label behind the prefix "balance:", a test-pattern id is the
 * property name itself. Setters look the control up again on every call and keep no state, so they
 * must be given the same element the list came from. Out-of-range values are clamped, except enum
 * choices, which fail.
 */
#include "platform/video/SourceControls.h"

#include <QHash>

#include <gst/video/colorbalance.h>

#include <algorithm>

namespace tessaly::video {

namespace {

// Marks camera ids; setCameraControl strips exactly this many characters to get the channel label
// back, so both sides follow any change to it.
const QLatin1String kBalancePrefix("balance:");

// The properties of the test pattern that its source dialog offers.
struct TestPatternProperty {
    const char *name;
    const char *label; // UTF-8
    int minimum;
    int maximum;
};
// A property the element's class lacks is skipped when listing and reported as no such control
// when setting. The 0..0 range of the enum entries is never read: enum properties take their range
// from the enum's value count.
constexpr TestPatternProperty kTestPatternProperties[] = {
    {"pattern", "图案", 0, 0},
    {"motion", "运动方式", 0, 0},
    {"horizontal-speed", "水平滚动速度", -20, 20},
};

// Shown for the usual V4L2 control names; others keep the driver's own name.
QString balanceLabel(const QString &driverLabel)
{
    // Keys are lower-case and trimmed, and the lookup normalises the driver label the same way, so
    // "Brightness " finds the brightness entry.
    static const QHash<QString, QString> known = {
        {QStringLiteral("brightness"), QStringLiteral("亮度")},
        {QStringLiteral("contrast"), QStringLiteral("对比度")},
        {QStringLiteral("saturation"), QStringLiteral("饱和度")},
        {QStringLiteral("hue"), QStringLiteral("色调")},
        {QStringLiteral("gain"), QStringLiteral("增益")},
        {QStringLiteral("gamma"), QStringLiteral("伽马")},
        {QStringLiteral("exposure"), QStringLiteral("曝光")},
        {QStringLiteral("sharpness"), QStringLiteral("锐度")},
        {QStringLiteral("white balance temperature"), QStringLiteral("白平衡色温")},
        {QStringLiteral("backlight compensation"), QStringLiteral("背光补偿")},
    };
    // An unknown label comes back exactly as the driver gave it, untrimmed and in its own case.
    return known.value(driverLabel.trimmed().toLower(), driverLabel);
}

Status noSuchControl(const QString &id)
{
    return Status::failure(QStringLiteral("没有这个视频调整项: ") + id);
}

// ---- cameras ---------------------------------------------------------------------------------

QList<VideoControl> cameraControls(GstElement *source)
{
    QList<VideoControl> list;
    // An element without the colour-balance interface offers no controls rather than failing.
    if (!GST_IS_COLOR_BALANCE(source))
        return list;
    GstColorBalance *balance = GST_COLOR_BALANCE(source);
    // The channel list belongs to the element; it is only walked here, never freed.
    for (const GList *item = gst_color_balance_list_channels(balance); item; item = item->next) {
        auto *channel = GST_COLOR_BALANCE_CHANNEL(item->data);
        VideoControl control;
        const QString driverLabel = QString::fromUtf8(channel->label);
        // The id keeps the driver's label, not the display label, so setCameraControl can compare
        // it byte for byte with channel->label.
        control.id = kBalancePrefix + driverLabel;
        control.label = balanceLabel(driverLabel);
        control.minimum = channel->min_value;
        control.maximum = channel->max_value;
        // Only a channel ranging exactly 0 to 1 becomes a Toggle; one ranging -64 to 64, or 0 to
        // 2, is a Range.
        control.kind = control.minimum == 0 && control.maximum == 1 ? VideoControl::Kind::Toggle
                                                                     : VideoControl::Kind::Range;
        control.value = gst_color_balance_get_value(balance, channel);
        list.append(control);
    }
    return list;
}

Status setCameraControl(GstElement *source, const QString &id, int value)
{
    if (!id.startsWith(kBalancePrefix) || !GST_IS_COLOR_BALANCE(source))
        return noSuchControl(id);
    GstColorBalance *balance = GST_COLOR_BALANCE(source);
    // Everything after the prefix, back in UTF-8, is compared with each channel label; the first
    // equal label wins.
    const QByteArray label = id.mid(kBalancePrefix.size()).toUtf8();
    for (const GList *item = gst_color_balance_list_channels(balance); item; item = item->next) {
        auto *channel = GST_COLOR_BALANCE_CHANNEL(item->data);
        if (label == channel->label) {
            // The value is clamped to the channel's own range: on a 0..255 channel, 200 is set as
            // given and 300 becomes 255.
            gst_color_balance_set_value(balance, channel, std::clamp(value, channel->min_value, channel->max_value));
            return {};
        }
    }
    // Reached when no channel carries that label.
    return noSuchControl(id);
}

// ---- the test pattern ------------------------------------------------------------------------

QList<VideoControl> testPatternControls(GstElement *source)
{
    QList<VideoControl> list;
    for (const TestPatternProperty &property : kTestPatternProperties) {
        // Looking the property up on the class lets an element lacking one of the table's
        // properties still list the others.
        GParamSpec *paramSpec = g_object_class_find_property(G_OBJECT_GET_CLASS(source), property.name);
        if (!paramSpec)
            continue;
        VideoControl control;
        control.id = QString::fromLatin1(property.name);
        control.label = QString::fromUtf8(property.label);
        // Enum values are offered by position, not by numeric value: control.value is the index
        // into choices, found by comparing each enum value with the current one; if none matches,
        // value stays 0.
        if (G_IS_PARAM_SPEC_ENUM(paramSpec)) {
            GEnumClass *enumClass = G_PARAM_SPEC_ENUM(paramSpec)->enum_class;
            gint current = 0;
            g_object_get(source, property.name, &current, nullptr);
            control.kind = VideoControl::Kind::Choice;
            for (guint i = 0; i < enumClass->n_values; ++i) {
                control.choices.append(QString::fromUtf8(enumClass->values[i].value_nick));
                if (enumClass->values[i].value == current)
                    control.value = int(i);
            }
            control.maximum = int(enumClass->n_values) - 1;
        } else {
            // A non-enum property is read as gint and shown clamped to the table's range, so a
            // horizontal-speed of 50 appears as 20.
            gint current = 0;
            g_object_get(source, property.name, &current, nullptr);
            control.minimum = property.minimum;
            control.maximum = property.maximum;
            control.value = std::clamp(current, property.minimum, property.maximum);
        }
        list.append(control);
    }
    return list;
}

Status setTestPatternControl(GstElement *source, const QString &id, int value)
{
    for (const TestPatternProperty &property : kTestPatternProperties) {
        // Only ids from the table are accepted, so a property outside it cannot be set even when
        // the element has it.
        if (id != QLatin1String(property.name))
            continue;
        GParamSpec *paramSpec = g_object_class_find_property(G_OBJECT_GET_CLASS(source), property.name);
        // Falls through to the shared no-such-control failure below.
        if (!paramSpec)
            break;
        if (G_IS_PARAM_SPEC_ENUM(paramSpec)) {
            GEnumClass *enumClass = G_PARAM_SPEC_ENUM(paramSpec)->enum_class;
            // Checked before indexing values[]: with three enum values, 0 to 2 pass and 3 fails.
            if (value < 0 || guint(value) >= enumClass->n_values)
                return Status::failure(QStringLiteral("无效的取值 %1").arg(value));
            // The index is turned back into the enum's own value, the reverse of the mapping made
            // when listing.
            g_object_set(source, property.name, enumClass->values[value].value, nullptr);
        } else {
            g_object_set(source, property.name, std::clamp(value, property.minimum, property.maximum), nullptr);
        }
        return {};
    }
    return noSuchControl(id);
}

} // namespace

QList<VideoControl> sourceControls(GstElement *source, VideoDeviceInfo::Kind kind)
{
    // Every kind other than TestPattern is treated as a camera.
    if (kind == VideoDeviceInfo::Kind::TestPattern)
        return testPatternControls(source);
    return cameraControls(source);
}

Status setSourceControl(GstElement *source, VideoDeviceInfo::Kind kind, const QString &id, int value)
{
    if (kind == VideoDeviceInfo::Kind::TestPattern)
        return setTestPatternControl(source, id, value);
    return setCameraControl(source, id, value);
}

} // namespace tessaly::video
