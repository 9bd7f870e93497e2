/*
 * Builds every statement that reads or writes the clinic's patients, visits, pictures, doctors,
 * login and clinic name, always binding the values. Record-set readers go through open(), which
 * sets the statement on the caller's set and opens it. Counts and single keys go through number().
 * keyOrNone turns an unsaved key into 0 so that it selects no row. Lookups over many visits are
 * split into statements of kKeysAtOnce keys.
 */
#include "shell/ClinicData.h"

#include "platform/database/Database.h"
#include "platform/database/FieldInfo.h"
#include "platform/database/RecordSet.h"
#include "platform/database/RowStore.h"
#include "platform/database/TableSchema.h"
#include "shell/ClinicSchema.h"

#include <QDateTime>

#include <algorithm>

namespace tessaly {

namespace {

// A key not saved yet (a new row's, or none at all) picks no row: no row has key 0.
QVariant keyOrNone(const QVariant &key)
{
    // For example, a null QVariant or "" becomes 0, while 42 passes unchanged. Any other non-empty
    // text is bound as it is.
    return key.isNull() || key.toString().isEmpty() ? QVariant(qint64(0)) : key;
}

// The parameters are moved into the set; the set's own open() status is what the caller gets back.
Status open(db::RecordSet &set, const QString &sql, std::vector<QVariant> params = {})
{
    set.setSql(sql, std::move(params));
    return set.open();
}

// "?, ?, ?" for count values.
QString placeholders(size_t count)
{
    // For example, 3 gives "?, ?, ?" and 0 gives an empty string. Callers never build a statement
    // from 0: picturesOf runs no slice for an empty list, and insertAsItWas fails first.
    QString text;
    for (size_t i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

// Bound values stay well below the least number an engine takes in one statement.
constexpr size_t kKeysAtOnce = 400;

} // namespace

// A NULL scalar converts to 0 through toLongLong. nextOrdinal relies on this for a patient with no
// visits.
Result<qint64> ClinicData::number(const QString &sql, const std::vector<QVariant> &params)
{
    Result<QVariant> value = m_database.scalar(sql, params);
    if (!value)
        return value.status();
    return value->toLongLong();
}

// ---- patients ------------------------------------------------------------------------------

Status ClinicData::openNoPatient(db::RecordSet &patients)
{
    // id=0 matches no row, but the set still learns the table's columns.
    return open(patients, QStringLiteral("select * from 患者信息 where id=0 order by id desc limit 1"));
}

Status ClinicData::openPatient(db::RecordSet &patients, const QVariant &id)
{
    return open(patients, QStringLiteral("select * from 患者信息 where ID=?"), {keyOrNone(id)});
}

Status ClinicData::openPatientsNamed(db::RecordSet &patients, const QString &name)
{
    return open(patients, QStringLiteral("select * from 患者信息 where 患者姓名=?"), {name});
}

Status ClinicData::openAllPatients(db::RecordSet &patients)
{
    return open(patients, QStringLiteral("select * from 患者信息 order by id DESC"));
}

Status ClinicData::openPatientsWhere(db::RecordSet &patients, const QString &condition, std::vector<QVariant> values)
{
    // The condition is appended right after the table name, so it must carry its own "where"
    // keyword. Its ? marks are filled from values in order.
    return open(patients, QStringLiteral("select * from 患者信息 ") + condition, std::move(values));
}

Result<qint64> ClinicData::patientsNamed(const QString &name)
{
    return number(QStringLiteral("select count(*) from 患者信息  where 患者姓名=?"), {name});
}

Result<qint64> ClinicData::firstPatientNamed(const QString &name)
{
    // Ascending ID makes "first" the patient of that name that was added earliest.
    return number(QStringLiteral("select ID from 患者信息 where 患者姓名=? order by ID limit 1"), {name});
}

// ---- visits --------------------------------------------------------------------------------

Status ClinicData::openVisitsOf(db::RecordSet &visits, const QVariant &patient)
{
    // An unsaved patient gets a fixed statement with nothing bound. Any other key is bound as
    // given, since the check above already rejected empty ones.
    if (keyOrNone(patient).toLongLong() == 0)
        return open(visits, QStringLiteral("select  *  from  诊断表 where 患者ID=0"));
    return open(visits, QStringLiteral("select  *  from  诊断表 where 患者ID=?  order by ID desc"), {patient});
}

Status ClinicData::openVisitDatesOf(db::RecordSet &visits, const QVariant &patient)
{
    return open(visits,
                QStringLiteral("select ID, 病历号, 患者ID, 就诊时间, 主治医生, 诊断医生, 就诊次数 from 诊断表 "
                               "where 患者ID=? order by ID desc"),
                {keyOrNone(patient)});
}

Result<qint64> ClinicData::visitCountOf(const QVariant &patient)
{
    return number(QStringLiteral("select count(*) from 诊断表 where 患者ID=?"), {keyOrNone(patient)});
}

Result<qint64> ClinicData::visitsOnDay(const QDate &day)
{
    // The day is bound as midnight, which is how addVisit stores every visit's date, so plain
    // equality finds the day's visits.
    return number(QStringLiteral("select count(*) from 诊断表 where 就诊时间=?"), {QVariant(QDateTime(day, QTime(0, 0)))});
}

Result<qint64> ClinicData::nextOrdinal(const QVariant &patient)
{
    // For example, ordinals 1, 2 and 3 give 4. With no visits max() is NULL, which number() reads
    // as 0, so the result is 1.
    Result<qint64> largest = number(QStringLiteral("select max(就诊次数) from 诊断表 where 患者ID=?"), {keyOrNone(patient)});
    if (!largest)
        return largest;
    return *largest + 1;
}

Result<bool> ClinicData::caseNumberFree(const QString &number, const QVariant &exceptVisit)
{
    // this-> is needed because the parameter named number hides the member. For a new visit
    // exceptVisit becomes 0, so every visit counts. Checking visit 7 leaves out its own row.
    Result<qint64> taken = this->number(QStringLiteral("select count(*) from 诊断表 where 病历号=? and ID<>?"),
                                        {number, keyOrNone(exceptVisit)});
    if (!taken)
        return taken.status();
    return *taken == 0;
}

Status ClinicData::openVisitRecord(db::RecordSet &record, const QVariant &patient, const QVariant &visit)
{
    // Both keys must match and the join ties the visit to that patient, so a visit of another
    // patient yields an empty set.
    return open(record,
                QStringLiteral("SELECT 患者信息.*, 诊断表.病历号, 诊断表.就诊时间, 诊断表.过敏史, 诊断表.检查禁忌, 诊断表.原因, "
                               "诊断表.主治医生,诊断表.诊断医生,诊断表.主治医生, 诊断表.患者主述, 诊断表.医生诊断, 诊断表.治疗方案 "
                               "FROM 患者信息,诊断表 where 患者信息.ID = 诊断表.患者ID AND 患者信息.ID=? AND  诊断表.ID=?"),
                {patient, visit});
}

Result<std::map<qint64, QString>> ClinicData::caseNumbersOf(qint64 patient)
{
    std::vector<db::FieldInfo> fields;
    db::RowStore rows;
    // The map is keyed by visit ID, so its entries come back in ascending key order whatever order
    // the rows had.
    if (Status s = m_database.select(QStringLiteral("select ID, 病历号 from 诊断表 where 患者ID=?"), {patient}, fields, rows); !s)
        return s;
    std::map<qint64, QString> numbers;
    for (int r = 0; r < rows.rowCount(); ++r)
        numbers[rows.value(r, 0).toLongLong()] = rows.value(r, 1).toString();
    return numbers;
}

Result<bool> ClinicData::patientExists(qint64 patient)
{
    Result<qint64> found = number(QStringLiteral("select count(*) from 患者信息 where ID=?"), {patient});
    if (!found)
        return found.status();
    // Any count above zero means present; the key is bound as given, with no keyOrNone mapping.
    return *found > 0;
}

Result<bool> ClinicData::visitExists(qint64 visit)
{
    Result<qint64> found = number(QStringLiteral("select count(*) from 诊断表 where ID=?"), {visit});
    if (!found)
        return found.status();
    return *found > 0;
}

// ---- pictures ------------------------------------------------------------------------------

Result<std::map<qint64, qint64>> ClinicData::picturesOf(const std::vector<qint64> &visits)
{
    std::map<qint64, qint64> pictures;
    // For example, 1000 visits run three statements, of 400, 400 and 200 keys. An empty list runs
    // none and returns an empty map.
    for (size_t from = 0; from < visits.size(); from += kKeysAtOnce) {
        const size_t count = std::min(kKeysAtOnce, visits.size() - from);
        std::vector<QVariant> keys(visits.begin() + static_cast<std::ptrdiff_t>(from),
                                   visits.begin() + static_cast<std::ptrdiff_t>(from + count));
        std::vector<db::FieldInfo> fields;
        db::RowStore rows;
        if (Status s = m_database.select(
                QStringLiteral("select ID, 诊断ID from 诊断图 where 诊断ID in (%1)").arg(placeholders(count)), keys, fields, rows);
            !s)
            return s;
        for (int r = 0; r < rows.rowCount(); ++r)
            pictures[rows.value(r, 0).toLongLong()] = rows.value(r, 1).toLongLong();
    }
    return pictures;
}

Result<bool> ClinicData::pictureExists(qint64 picture)
{
    Result<qint64> found = number(QStringLiteral("select count(*) from 诊断图 where ID=?"), {picture});
    if (!found)
        return found.status();
    return *found > 0;
}


Status ClinicData::openPicturesOf(db::RecordSet &pictures, const QVariant &visit)
{
    return open(pictures, QStringLiteral("select * from 诊断图 where 诊断ID=?"), {keyOrNone(visit)});
}

Result<qint64> ClinicData::pictureCountOf(const QVariant &visit)
{
    return number(QStringLiteral("select count(*) from 诊断图 where 诊断ID=?"), {keyOrNone(visit)});
}

// ---- doctors, the login, the clinic --------------------------------------------------------

Status ClinicData::openDoctors(db::RecordSet &doctors)
{
    return open(doctors, QStringLiteral("select * from 医生表 order by ID desc"));
}

Result<QStringList> ClinicData::doctorNames()
{
    db::RecordSet doctors(m_database);
    // The statement has no order by, so the names come in whatever order the database returns
    // them.
    if (Status s = open(doctors, QStringLiteral("select 医生姓名 from 医生表")); !s)
        return s;
    QStringList names;
    for (int row = 0; row < doctors.recordCount(); ++row)
        names << doctors.valueAt(row, 0).toString();
    return names;
}

Result<std::vector<ClinicData::DoctorRow>> ClinicData::doctorRows()
{
    db::RecordSet doctors(m_database);
    if (Status s = open(doctors, QStringLiteral("select ID, 医生姓名 from 医生表 order by ID")); !s)
        return s;
    std::vector<DoctorRow> rows;
    for (int row = 0; row < doctors.recordCount(); ++row)
        rows.push_back({doctors.valueAt(row, 0).toLongLong(), doctors.valueAt(row, 1).toString()});
    return rows;
}

Result<bool> ClinicData::passwordMatches(const QString &password)
{
    // The marker says the password has moved into the 管理员 account; it is no password.
    if (password == movedPasswordMarker())
        return false;
    // The typed password is bound, never pasted into the statement: a quote is just a character.
    Result<qint64> matching = number(QStringLiteral("select count(*) from 用户表 where PassWord=?"), {password});
    if (!matching)
        return matching.status();
    return *matching > 0;
}

Status ClinicData::setPassword(const QString &password)
{
    // There is no where clause, so every row of 用户表 gets the same password.
    return m_database
        .execute(QStringLiteral("update 用户表 set PassWord=?"), {password.isNull() ? QStringLiteral("") : password})
        .status();
}

Result<QString> ClinicData::clinicName()
{
    db::RecordSet clinic(m_database);
    // The name is read as field 1 of the first row.
    if (Status s = open(clinic, QStringLiteral("select * from 单位信息 limit 1")); !s)
        return s;
    return clinic.fields(1).asString();
}

Status ClinicData::openClinicNames(db::RecordSet &names)
{
    return open(names, QStringLiteral("select 单位信息 from 单位信息"));
}

Status ClinicData::setClinicName(const QString &name)
{
    // The name is bound: a quote in it is stored as typed.
    return m_database.execute(QStringLiteral("update 单位信息 set 单位信息=?"), {name}).status();
}

// ---- rows written whole --------------------------------------------------------------------

Result<qint64> ClinicData::addPatient(const PatientRow &row)
{
    // insertRow gets the ID column's name so that it can hand back the key the new row was given.
    return m_database.insertRow(
        QStringLiteral("insert into 患者信息 (患者姓名, 年龄, 性别, 手机电话, 联系地址, 首拼) values (?,?,?,?,?,?)"),
        {row.name, row.age, row.sex, row.phone, row.address, row.initials}, QStringLiteral("ID"));
}

Result<qint64> ClinicData::addVisit(const VisitRow &row)
{
    return m_database.insertRow(
        QStringLiteral("insert into 诊断表 (病历号, 患者ID, 就诊时间, 主治医生, 患者主述, 就诊次数, 诊断医生, 医生诊断, 治疗方案) "
                       "values (?,?,?,?,?,?,?,?,?)"),
        {row.caseNumber, row.patient, QDateTime(row.day, QTime(0, 0)), row.doctor, row.complaint, row.ordinal,
         row.diagnosingDoctor, row.diagnosis, row.plan},
        QStringLiteral("ID"));
}

Result<qint64> ClinicData::addPicture(qint64 visit, const QByteArray &jpeg, const QString &caption)
{
    return m_database.insertRow(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (?,?,?)"),
                                {visit, jpeg, caption}, QStringLiteral("ID"));
}

Result<qint64> ClinicData::addDoctor(const QString &name)
{
    return m_database.insertRow(QStringLiteral("insert into 医生表 (医生姓名) values (?)"), {name}, QStringLiteral("ID"));
}

Status ClinicData::insertAsItWas(const db::TableDef &table, const std::vector<std::pair<QString, QVariant>> &values)
{
    // The names in the statement are the description's own, never the caller's text.
    QStringList columns;
    std::vector<QVariant> params;
    // The columns follow the table description's order, not the order of values. A given name the
    // description lacks is dropped. When a name is given twice, the first one wins.
    for (const db::ColumnDef &column : table.columns) {
        const QString name = QString::fromUtf8(column.name);
        for (const auto &[given, value] : values) {
            if (given == name) {
                columns << name;
                params.push_back(value);
                break;
            }
        }
    }
    // When no name matched, the method fails rather than build an insert with an empty column
    // list.
    if (columns.isEmpty())
        return Status::failure(QStringLiteral("没有可以写回的内容。"));
    return m_database
        .execute(QStringLiteral("insert into %1 (%2) values (%3)")
                     .arg(QString::fromUtf8(table.name), columns.join(QStringLiteral(", ")), placeholders(params.size())),
                 params)
        .status();
}

} // namespace tessaly
