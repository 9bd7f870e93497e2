#pragma once

#include "platform/base/Status.h"

#include <QByteArrayView>
#include <QString>

namespace tessaly {

// An INI settings file read and written one key at a time, the way profile strings work: every
// read opens the file anew, every write reaches the disk before it returns, nothing is cached.
// Values are held in the Chinese ANSI code page on disk. Section and key names match without
// regard to letter case.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }

    // The value, or fallback when the file, the section or the key is missing. Blanks around the
    // value and one pair of enclosing double quotes are dropped; at most 2047 bytes are read.
    QString readString(const QString &section, const QString &key,
                       const QString &fallback = QString()) const;

    // Replaces or adds the key. The file is rewritten beside itself and renamed over the old one,
    // so a failure leaves it whole. A refused write fails with "Unable to write to <path>".
    Status writeString(const QString &section, const QString &key, const QString &value) const;

    static constexpr int kMaxValueBytes = 2047;

    // The bytes a read drops around section names, keys and values.
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\0'; }
    static QByteArrayView trimmed(QByteArrayView bytes);

private:
    QString m_path;
};

} // namespace tessaly
