/*
 * Reads and writes the clinic's contact details in the settings file and lays them out for the
 * window header. OpenSettingsFile is the single way in to that file and seeds it from the template
 * the first time. ReadClinicContact joins four company-section values with '-', and
 * ClinicHeaderText splits the result with SplitString into three display lines. The clinic name
 * comes from the database through the data module instead.
 */
#include "shell/publicfunction.h"

#include "platform/base/Paths.h"
#include "platform/profile/ClinicFolder.h"
#include "shell/TqimuDM.h"

#include <QDir>
#include <QFile>

namespace tessaly {

namespace {
// Reads and writes share this section name, so values written by WriteClinicContact are the ones
// ReadClinicContact finds.
const QString kCompany = QStringLiteral("company");
} // namespace

IniFile OpenSettingsFile(const Paths &paths)
{
    const QString path = paths.inSettingsDir(settingsFileName());
    // The template is copied only when the file is missing, so an existing settings file is never
    // overwritten.
    if (!QFile::exists(path)) {
        const QString templatePath = paths.inResourceDir(settingsFileName());
        if (QFile::exists(templatePath)) {
            QDir().mkpath(paths.settingsDir);
            QFile::copy(templatePath, path);
            // The template may be read-only (an installed one always is); the copy must be writable.
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        }
    }
    // An IniFile is returned even when there was no template or the copy failed.
    return IniFile(path);
}

Result<QString> ReadClinicName(TqimuDM &dm) { return dm.clinic.clinicName(); }

QString ReadClinicContact(const Paths &paths)
{
    const IniFile settings = OpenSettingsFile(paths);
    // ClinicHeaderText splits this text at every '-', so a '-' inside any of the values is split
    // as well.
    return settings.readString(kCompany, QStringLiteral("address")) + u'-'
           + settings.readString(kCompany, QStringLiteral("phone")) + u'-'
           + settings.readString(kCompany, QStringLiteral("Tel")) + u'-'
           + settings.readString(kCompany, QStringLiteral("webAddress"));
}

Status WriteClinicContact(const Paths &paths, const QString &address, const QString &phone,
                          const QString &mobile, const QString &webAddress)
{
    const IniFile settings = OpenSettingsFile(paths);
    // Stops at the first failed write and returns its status; the keys after it are left as they
    // were.
    Status s = settings.writeString(kCompany, QStringLiteral("address"), address);
    if (s)
        s = settings.writeString(kCompany, QStringLiteral("phone"), phone);
    if (s)
        s = settings.writeString(kCompany, QStringLiteral("Tel"), mobile);
    if (s)
        s = settings.writeString(kCompany, QStringLiteral("webAddress"), webAddress);
    return s;
}

// Empty pieces are kept. For example, "a--b" gives "a", "", "b", and "a-" gives "a", "".
QStringList SplitString(const QString &text, QChar separator)
{
    QStringList items;
    if (text.isEmpty())
        return items;
    QStringView rest(text);
    qsizetype at;
    while ((at = rest.indexOf(separator)) >= 0) {
        items.append(rest.first(at).toString());
        rest = rest.sliced(at + 1);
    }
    items.append(rest.toString());
    return items;
}

QString ClinicHeaderText(const Paths &paths)
{
    QStringList pieces = SplitString(ReadClinicContact(paths), u'-');
    // Guarantees four pieces before pieces[0] through pieces[3] are indexed.
    while (pieces.size() < 4)
        pieces.append(QString());
    return QStringLiteral("诊所地址:") + pieces[0] + u'\n' + QStringLiteral("电话:") + pieces[1]
           + QStringLiteral("  ") + QStringLiteral("手机:") + pieces[2] + u'\n'
           + QStringLiteral("网址:") + pieces[3];
}

} // namespace tessaly
