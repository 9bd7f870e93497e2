#pragma once

#include "platform/base/Status.h"

#include <QString>

namespace tessaly {

// Whether a file the program needs may be read. A file that is there but that this user may not
// read (or that sits in a folder this user may not enter) looks to most checks like no file at
// all; saying it as missing sends a person looking for a file that is right where it should be.

// Fails with the system's reason when the file at path is there, or may be there, and cannot be
// opened for reading; a file that is not there is no failure. what names the file for a person
// ("程序的设置文件").
Status readableIfPresent(const QString &path, const QString &what);

} // namespace tessaly
