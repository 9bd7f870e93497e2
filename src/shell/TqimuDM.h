#pragma once

#include "platform/base/Status.h"
#include "platform/database/Database.h"
#include "shell/ClinicAccounts.h"
#include "shell/ClinicData.h"

#include <QObject>

namespace tessaly {

struct Paths;
class UserDialogs;

// The data module: the one connection to the clinic's database, and what the windows read and
// write of the clinic over it: its records and its accounts.
class TqimuDM : public QObject {
    Q_OBJECT
public:
    TqimuDM(QObject *parent = nullptr);

    // Opens the database beside the program. A failure is shown in the error box and start-up
    // goes on with the connection closed; every later statement then fails with the same text.
    Status DataModuleCreate(const Paths &paths, UserDialogs &dialogs);

    db::Database ADOCqm;
    ClinicData clinic;
    ClinicAccounts accounts;
};

} // namespace tessaly
