#pragma once

#include "platform/base/Status.h"
#include "platform/profile/IniFile.h"

#include <QString>
#include <QStringList>

namespace tessaly {

struct Paths;
class TqimuDM;

// The settings file "qimu.dll" in the settings folder, first copied from the template among the
// program's read-only files when it is missing (a failed copy is ignored: reads then give empty values).
IniFile OpenSettingsFile(const Paths &paths);

// The clinic's name: the second column of the first 单位信息 row; empty when there is none.
Result<QString> ReadClinicName(TqimuDM &dm);

// address-phone-mobile-web, from the settings file's company section.
QString ReadClinicContact(const Paths &paths);
Status WriteClinicContact(const Paths &paths, const QString &address, const QString &phone,
                          const QString &mobile, const QString &webAddress);

// Splits at every occurrence of a one-character separator; an empty text gives no items.
QStringList SplitString(const QString &text, QChar separator);

// "诊所地址:" address LF "电话:" phone "  手机:" mobile LF "网址:" web address.
QString ClinicHeaderText(const Paths &paths);

} // namespace tessaly
