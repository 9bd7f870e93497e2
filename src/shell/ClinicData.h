#pragma once

#include "platform/base/Status.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <utility>
#include <vector>

namespace tessaly {

namespace db {
class Database;
class RecordSet;
struct TableDef;
} // namespace db

// What the windows read and write of the clinic, in one place: the only code that names the
// six tables in statements (their making is the schema's). Every value, key included, is bound.
// A record set is given its statement here and opened; a single value comes back as a result.
// Nothing here shows a box: the caller decides how a failure is said.
class ClinicData {
public:
    explicit ClinicData(db::Database &database) : m_database(database) {}

    // ---- patients (患者信息) ----------------------------------------------------------------
    // The patient set as it opens at start-up: empty (no patient has ID 0).
    Status openNoPatient(db::RecordSet &patients);
    Status openPatient(db::RecordSet &patients, const QVariant &id);
    Status openPatientsNamed(db::RecordSet &patients, const QString &name);
    // Every patient, the newest first (全显).
    Status openAllPatients(db::RecordSet &patients);
    // The patients a search condition picks (a where clause over the table's own columns, its
    // values bound).
    Status openPatientsWhere(db::RecordSet &patients, const QString &condition, std::vector<QVariant> values);
    Result<qint64> patientsNamed(const QString &name);
    // The key of the first patient of that name; 0 when there is none.
    Result<qint64> firstPatientNamed(const QString &name);

    // ---- visits (诊断表) --------------------------------------------------------------------
    // The patient's visits, the newest first; none for a patient not saved yet (a null key).
    Status openVisitsOf(db::RecordSet &visits, const QVariant &patient);
    // The same visits as the front desk sees them: their dates, doctors, case numbers and
    // ordinals, never their notes.
    Status openVisitDatesOf(db::RecordSet &visits, const QVariant &patient);
    Result<qint64> visitCountOf(const QVariant &patient);
    // Visits of a day: their dates are stored at midnight, so the day's visits equal it.
    Result<qint64> visitsOnDay(const QDate &day);
    // The ordinal the patient's next visit takes: one past the largest.
    Result<qint64> nextOrdinal(const QVariant &patient);
    // Whether no visit but exceptVisit (a null key for a new visit) has the case number.
    Result<bool> caseNumberFree(const QString &number, const QVariant &exceptVisit);
    // A patient and one visit of theirs in one row, for the printed visit record; no row when
    // the two do not belong together.
    Status openVisitRecord(db::RecordSet &record, const QVariant &patient, const QVariant &visit);
    // The patient's visits by key, each with its case number.
    Result<std::map<qint64, QString>> caseNumbersOf(qint64 patient);
    Result<bool> patientExists(qint64 patient);
    Result<bool> visitExists(qint64 visit);

    // ---- pictures (诊断图) ------------------------------------------------------------------
    // The visit's pictures; none for a visit not saved yet (a null key).
    Status openPicturesOf(db::RecordSet &pictures, const QVariant &visit);
    Result<qint64> pictureCountOf(const QVariant &visit);
    // The pictures of these visits: each picture's key with its visit's.
    Result<std::map<qint64, qint64>> picturesOf(const std::vector<qint64> &visits);
    Result<bool> pictureExists(qint64 picture);

    // ---- doctors (医生表), the login (用户表), the clinic (单位信息) ---------------------------
    // The doctors as the maintenance grid edits them, the newest first.
    Status openDoctors(db::RecordSet &doctors);
    Result<QStringList> doctorNames();
    struct DoctorRow {
        qint64 id = 0;
        QString name;
    };
    // Every doctor with the key an account names it by, in the order they were added.
    Result<std::vector<DoctorRow>> doctorRows();
    // The login password of a clinic made before the accounts (账户): any row of 用户表 that holds
    // the typed text, compared by the database's equality. Once the 管理员 account holds the hash,
    // every row holds movedPasswordMarker() instead, which no typed text matches.
    Result<bool> passwordMatches(const QString &password);
    // Sets every row. An empty password is stored as empty text, never NULL, so that it can be
    // typed at login.
    Status setPassword(const QString &password);
    Result<QString> clinicName();
    // Every clinic-name row, as the printed record reads them.
    Status openClinicNames(db::RecordSet &names);
    Status setClinicName(const QString &name);

    // ---- rows written whole (a made-up clinic of the data generator) -----------------------
    struct PatientRow {
        QString name, sex, phone, address, initials;
        int age = 0;
    };
    struct VisitRow {
        QString caseNumber;
        qint64 patient = 0;
        QDate day;
        int ordinal = 0;
        QString doctor, diagnosingDoctor, complaint;
        QByteArray diagnosis, plan; // RTF
    };
    // Each returns the key the row was given.
    Result<qint64> addPatient(const PatientRow &row);
    Result<qint64> addVisit(const VisitRow &row);
    Result<qint64> addPicture(qint64 visit, const QByteArray &jpeg, const QString &caption);
    Result<qint64> addDoctor(const QString &name);
    // A row put back as it was, its own key included (a deleted visit brought back from the
    // history). Only columns of the table's description are written; the others stay NULL.
    Status insertAsItWas(const db::TableDef &table, const std::vector<std::pair<QString, QVariant>> &values);

private:
    Result<qint64> number(const QString &sql, const std::vector<QVariant> &params);

    db::Database &m_database;
};

} // namespace tessaly
