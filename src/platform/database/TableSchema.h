#pragma once

#include <span>

namespace tessaly::db {

// A table described once for both engines; each engine's Dialect writes the statements that make
// it. Names are UTF-8.
enum class ColumnKind {
    Key,      // the autonumber key the table starts with
    Integer,
    Text,
    DateTime,
    Bytes,
};

// What the history keeps of a column's changes.
enum class InHistory {
    Value,  // its old and new values
    Secret, // only that it changed (a password's hash)
    Left,   // nothing (a count of failed logins)
};

struct ColumnDef {
    const char *name;
    ColumnKind kind;
    int width = 0;         // Text: at most this many characters; 0 for no limit
    bool caseBlind = true; // Text: compared without regard to letter case
    InHistory history = InHistory::Value;
};

struct IndexDef {
    const char *column; // the index is named <table>_<column>
    // Found by a part of its text (Database::containsCondition): on the server also indexes of
    // its letters and letter pairs and of its trigrams.
    bool searched = false;
    // Only on the server: clinic files made before keep the indexes they have.
    bool serverOnly = false;
    // No two rows hold the same value.
    bool unique = false;
};

struct TableDef {
    const char *name;
    std::span<const ColumnDef> columns;
    std::span<const IndexDef> indexes = {};
    // Every change is told to the other workstations listening (on the server).
    bool toldToOthers = false;
    // Every insert, update and delete is recorded in the history (see History.h).
    bool recorded = false;
};

} // namespace tessaly::db
