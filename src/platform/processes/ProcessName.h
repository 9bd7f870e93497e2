#pragma once

#include <QString>

namespace tessaly::processes {

struct ProcessEntry;

// How a program name is matched against a process, kept apart from /proc so it can be tested on
// plain names.

// The file-name part of a path: the text after the last '/', '\' or ':' (the whole text when
// there is none). Windows paths seen through Wine and our own paths split alike.
QString fileNamePart(const QString &path);

// Upper-cases the letters a to z only; every other character, Chinese text and accented letters
// included, stays as it is.
QString upperAscii(const QString &text);

// One name the process is known by (executable path or argv[0]) against the program name: equal
// file-name parts, or equal whole texts, ignoring the case of a to z. An empty name on either
// side matches nothing. So "snap.exe" matches "C:\Cam\SNAP.EXE" and "/opt/cam/snap.exe", while
// a program name with its path matches only that same path.
bool nameMatches(const QString &processName, const QString &programName);

// The process matches when its executable path or its argv[0] does.
bool matches(const ProcessEntry &process, const QString &programName);

} // namespace tessaly::processes
