#pragma once

#include "platform/base/Status.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"

#include <QObject>

namespace tessaly {

struct Paths;
class UserDialogs;

// The data module: the one connection to the clinic's database file and the two scratch queries
// every window uses for its short statements.
class TqimuDM : public QObject {
    Q_OBJECT
public:
    TqimuDM(QObject *parent = nullptr);

    // Opens the database beside the program. A failure is shown in the error box and start-up
    // goes on with the connection closed; every later statement then fails with the same text.
    Status DataModuleCreate(const Paths &paths, UserDialogs &dialogs);

    db::Database ADOCqm;
    db::RecordSet ADOQueryTemp;
    db::RecordSet ADOQueryTemp1;
};

} // namespace tessaly
