#pragma once

#include "platform/base/Status.h"
#include "shell/ClinicSchema.h"

#include <QString>

namespace tessaly {

// Makes the database file supplied with the program: the six tables, their indexes, one user with
// the initial password 888888 and one clinic row. Refuses to touch an existing file. The file is
// built under a temporary name beside the target and renamed into place only when complete.
Status createSuppliedDatabase(const QString &path, const QString &clinicName);


} // namespace tessaly
