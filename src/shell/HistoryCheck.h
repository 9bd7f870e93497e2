#pragma once

#include "platform/base/Status.h"
#include "platform/database/History.h"

#include <QString>

namespace tessaly {

struct AppContext;

// The check the program makes of the clinic's history each time someone logs in: the newest rows
// fit their chain, and the row this workstation saw last is still the one it saw. That row (its
// key and hash) is kept in the settings file, outside the database: a history rewritten from an
// earlier row on, chain and all, no longer has it.
//
// Returns what is wrong in words for the administrator; empty when all is well. The settings file
// then remembers the newest row.
Result<QString> checkHistoryAtStart(const AppContext &context);

// Forgets the row remembered for this clinic (the clinic file was replaced by a restore).
Status forgetHistoryAnchor(const AppContext &context);

// The whole chain in words: "修改记录 1234 条,全部完好。" or why it does not hold.
QString chainCheckText(const db::ChainCheck &check);

} // namespace tessaly
