#pragma once

#include "platform/base/Status.h"

#include <QString>

namespace tessaly {

struct ClinicSize {
    int patients = 100000;
    int visits = 300000;
    int pictures = 200;
};

// Fills a fresh clinic database with made-up but realistic records: Chinese names with their
// initials, phones, visits spread over five years with case numbers and ordinals, notes in the
// editors' format, and a few small pictures. Same seed, same clinic.
Status generateClinic(const QString &path, const ClinicSize &size, unsigned seed = 20260105);

} // namespace tessaly
