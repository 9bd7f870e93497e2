/*
 * Keeps the clinic's user accounts in the 账户 table: reading them, adding users, changing passwords
 * and the disabled flag, and deciding logins and unlocks. Reads go through select, which first
 * makes sure the history tables exist. Writes that must see fresh data run through inWriteTurn,
 * which joins a transaction the caller already has open. Updates are guarded by the values an
 * Account was read with, so a row changed meanwhile gives a Conflict instead of being overwritten.
 * A clinic made before accounts keeps the administrator's password in ClinicData until a login or
 * a password change moves it into 账户.
 */
#include "shell/ClinicAccounts.h"

#include "platform/base/PasswordHash.h"
#include "platform/database/Database.h"
#include "platform/database/RowStore.h"
#include "shell/ClinicSchema.h"

#include <QMap>

#include <functional>

namespace tessaly {

namespace {

const QString kAccounts = QStringLiteral("账户");
// The order here is the order select reads by index, from 0 (ID) to 8 (锁定至); adding or moving a
// column means changing both.
const QString kColumns = QStringLiteral("ID, 用户名, 角色, 医生ID, 密码散列, 须改密码, 停用, 失败次数, 锁定至");

// Names compare trimmed and case-folded, so " Admin" and "admin" are one name; the same key files
// unknown-name failures in m_unknown.
QString nameKey(const QString &name) { return name.trimmed().toCaseFolded(); }

bool sameName(const QString &a, const QString &b) { return nameKey(a) == nameKey(b); }

// Counts code points, so a character outside the basic plane counts as one toward kMaxNameLength,
// not as two UTF-16 units.
qsizetype characters(const QString &text) { return text.toUcs4().size(); }

// A write transaction around work, unless the caller has one open already.
Status inWriteTurn(db::Database &database, const std::function<Status()> &work)
{
    // When the caller already has a transaction open, the work joins it: nothing is committed or
    // rolled back here, and a failure is only returned for the caller to undo.
    const bool own = !database.inTransaction();
    if (own) {
        if (Status s = database.beginWrite(); !s)
            return s;
    }
    Status done = work();
    if (done && own)
        done = database.commit();
    // A commit that fails also turns done into a failure, so that case is rolled back too.
    if (!done && own)
        database.rollback();
    return done;
}

Status insertAdministrator(db::Database &database, const QString &hash, bool mustChange)
{
    // The new row starts enabled, with no failures and no doctor; the inserted ID is dropped and
    // only the status is returned.
    return database
        .insertRow(QStringLiteral("insert into 账户 (用户名, 角色, 医生ID, 密码散列, 须改密码, 停用, 失败次数) "
                                  "values (?, ?, ?, ?, ?, 0, 0)"),
                   {ClinicAccounts::administratorName(), roleName(Role::Administrator), QVariant(), hash,
                    mustChange ? 1 : 0},
                   QStringLiteral("ID"))
        .status();
}

// Spends on a name with no account the time a wrong password of an account costs, so that the
// answer's delay does not tell which names exist.
void spendCheckTime(const QString &password)
{
    // The decoy hash is made once and kept across calls. It is made again when the hash cost
    // changes, so that checking it keeps costing what a real account's check costs. It is also
    // made again when making it failed and left it empty.
    static QString decoy;
    static PasswordHash::Cost madeAt;
    const PasswordHash::Cost now = PasswordHash::cost();
    if (decoy.isEmpty() || madeAt.passes != now.passes || madeAt.memoryBytes != now.memoryBytes) {
        decoy = PasswordHash::make(QStringLiteral("没有这个用户")).valueOr(QString());
        madeAt = now;
    }
    (void)PasswordHash::matches(decoy, password);
}

// An invalid time means no lock, and a lock ends exactly at its time, because until must be
// strictly later than now.
bool lockedAt(const QDateTime &until, const QDateTime &now) { return until.isValid() && until > now; }

} // namespace

// Only the name decides, with case and surrounding spaces ignored; the role stored in the row
// plays no part.
bool Account::isAdministratorAccount() const { return sameName(name, ClinicAccounts::administratorName()); }

Session ClinicAccounts::Answer::session() const
{
    Session s;
    s.account = account.id;
    s.user = account.name;
    s.role = account.role;
    s.doctor = account.doctor;
    s.personalLogins = personalLogins;
    return s;
}

ClinicAccounts::ClinicAccounts(db::Database &database) : m_database(database), m_clinic(database) {}

QString ClinicAccounts::conflictText()
{
    return QStringLiteral("这个用户已经被其他人修改,您的修改没有保存。\n已重新读取用户资料,请核对后再操作。");
}

// Only a success is remembered; a failed preparation is tried again on the next call.
Status ClinicAccounts::ready()
{
    if (m_ready)
        return {};
    Status s = prepareHistory(m_database);
    m_ready = s.ok();
    return s;
}

Status ClinicAccounts::addAdministrator(db::Database &database, const QString &password, bool mustChange)
{
    const Result<QString> hash = PasswordHash::make(password);
    if (!hash)
        return hash.status();
    return insertAdministrator(database, *hash, mustChange);
}

// ---- reading -----------------------------------------------------------------------------------

Result<std::vector<Account>> ClinicAccounts::select(const QString &condition, const std::vector<QVariant> &values)
{
    if (Status s = ready(); !s)
        return s;
    std::vector<db::FieldInfo> fields;
    db::RowStore rows;
    // condition is pasted into the statement text after the table name, so callers pass fixed text
    // such as "where ID = ?" and supply the values separately.
    if (Status s = m_database.select(QStringLiteral("select %1 from 账户 %2 order by ID").arg(kColumns, condition), values,
                                     fields, rows);
        !s)
        return s;
    QMap<qint64, QString> doctorNames;
    // Doctor names are read only when there are rows to name, so an empty result costs no second
    // query.
    if (rows.rowCount() > 0) {
        Result<std::vector<ClinicData::DoctorRow>> doctorRows = m_clinic.doctorRows();
        if (!doctorRows)
            return doctorRows.status();
        for (const ClinicData::DoctorRow &doctor : *doctorRows)
            doctorNames.insert(doctor.id, doctor.name);
    }
    std::vector<Account> accounts;
    for (int row = 0; row < rows.rowCount(); ++row) {
        Account a;
        a.id = rows.value(row, 0).toLongLong();
        a.name = rows.value(row, 1).toString();
        // A role the program does not know gives no more than the front desk may do.
        a.role = a.isAdministratorAccount() ? Role::Administrator
                                            : roleNamed(rows.value(row, 2).toString()).value_or(Role::FrontDesk);
        // A null 医生ID converts to 0, and doctorNames.value gives an empty name for any ID the map
        // lacks.
        a.doctorId = rows.value(row, 3).toLongLong();
        a.doctor = doctorNames.value(a.doctorId);
        // The raw values are kept beside the decoded ones so that updateAccount can compare them
        // with the row and tell whether it changed since this read.
        a.storedHash = rows.value(row, 4);
        a.passwordHash = a.storedHash.toString();
        a.storedMustChange = rows.value(row, 5);
        a.mustChangePassword = a.storedMustChange.toLongLong() != 0;
        a.storedDisabled = rows.value(row, 6);
        a.disabled = a.storedDisabled.toLongLong() != 0;
        a.failures = int(rows.value(row, 7).toLongLong());
        // The lock time may come back as a date-time or as text, and both forms end up in
        // lockedUntil; a null leaves it invalid, which lockedAt reads as unlocked.
        const QVariant until = rows.value(row, 8);
        if (!until.isNull())
            a.lockedUntil =
                until.typeId() == QMetaType::QDateTime ? until.toDateTime() : db::parseDateTime(until.toString());
        accounts.push_back(std::move(a));
    }
    return accounts;
}

Result<bool> ClinicAccounts::personalLogins()
{
    if (Status s = ready(); !s)
        return s;
    // True as soon as any account bears a name other than the administrator's. A clinic with only
    // the administrator has no personal logins.
    Result<QVariant> others =
        m_database.scalar(QStringLiteral("select count(*) from 账户 where 用户名 <> ?"), {administratorName()});
    if (!others)
        return others.status();
    return others->toLongLong() > 0;
}

Result<std::vector<Account>> ClinicAccounts::users() { return select(QString(), {}); }

Result<QStringList> ClinicAccounts::enabledUserNames()
{
    Result<std::vector<Account>> all = users();
    if (!all)
        return all.status();
    QStringList names;
    // Names come in ID order, with disabled accounts left out.
    for (const Account &a : *all) {
        if (!a.disabled)
            names << a.name;
    }
    return names;
}

Result<std::optional<Account>> ClinicAccounts::findByName(const QString &name)
{
    // The column compares without regard to letter case.
    Result<std::vector<Account>> found = select(QStringLiteral("where 用户名 = ?"), {name.trimmed()});
    if (!found)
        return found.status();
    if (found->empty())
        return std::optional<Account>();
    // If the comparison finds more than one row, the first in ID order is taken.
    return std::optional<Account>(found->front());
}

Result<std::optional<Account>> ClinicAccounts::findById(qint64 id)
{
    Result<std::vector<Account>> found = select(QStringLiteral("where ID = ?"), {id});
    if (!found)
        return found.status();
    if (found->empty())
        return std::optional<Account>();
    return std::optional<Account>(found->front());
}

Result<std::vector<ClinicData::DoctorRow>> ClinicAccounts::doctors() { return m_clinic.doctorRows(); }

// ---- the users page ----------------------------------------------------------------------------

Result<QString> ClinicAccounts::newUserProblem(const NewUser &user)
{
    // A problem comes back as message text, empty when the user may be added; the Result fails
    // only when the database lookup fails.
    const QString name = user.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("请输入用户名!");
    if (characters(name) > kMaxNameLength)
        return QStringLiteral("用户名不能超过%1个字,请重输!").arg(kMaxNameLength);
    Result<std::optional<Account>> existing = findByName(name);
    if (!existing)
        return existing.status();
    // The administrator's name is refused even when the administrator has no row yet, so no user
    // can take it before the move.
    if (existing->has_value() || sameName(name, administratorName()))
        return QStringLiteral("已经有名为“%1”的用户,请换一个用户名!").arg(name);
    if (user.password.isEmpty())
        return QStringLiteral("请输入初始密码!");
    return QString();
}

Result<qint64> ClinicAccounts::addUser(const NewUser &user)
{
    Result<QString> problem = newUserProblem(user);
    if (!problem)
        return problem.status();
    if (!problem->isEmpty())
        return Status::failure(*problem);
    // The hash is made before the transaction opens, so the slow hashing holds no write lock;
    // because of that gap, the name is checked again inside.
    const Result<QString> hash = PasswordHash::make(user.password);
    if (!hash)
        return hash.status();
    qint64 id = 0;
    const Status added = inWriteTurn(m_database, [&]() -> Status {
        // Another administrator may have taken the name while the password was hashed.
        Result<std::optional<Account>> existing = findByName(user.name);
        if (!existing)
            return existing.status();
        if (existing->has_value())
            return Status::failure(QStringLiteral("已经有名为“%1”的用户,请换一个用户名!").arg(user.name.trimmed()));
        // Every new user must change the password at the first login (须改密码 = 1), and a doctor ID
        // of 0 or less is stored as null.
        Result<qint64> inserted = m_database.insertRow(
            QStringLiteral("insert into 账户 (用户名, 角色, 医生ID, 密码散列, 须改密码, 停用, 失败次数) "
                           "values (?, ?, ?, ?, 1, 0, 0)"),
            {user.name.trimmed(), roleName(user.role), user.doctorId > 0 ? QVariant(user.doctorId) : QVariant(), *hash},
            QStringLiteral("ID"));
        if (!inserted)
            return inserted.status();
        id = *inserted;
        return {};
    });
    if (!added)
        return added;
    return id;
}

// Writes the given columns only if the row still holds what asRead was read with. For
// resetPassword the statement becomes "update 账户 set 密码散列 = ?, 须改密码 = ? where ID = ?", followed by
// a same-value condition for each of the two columns. Its params are then {hash, 1, id,
// storedHash, storedMustChange}. Columns other than 密码散列, 须改密码 and 停用 add no guard.
Status ClinicAccounts::updateAccount(const Account &asRead, const QStringList &columns, const std::vector<QVariant> &values)
{
    // values fill the set clauses first, so they must follow the order of columns; the ID and the
    // guarded stored values follow in the order of the where clauses.
    std::vector<QVariant> params = values;
    QStringList conditions{QStringLiteral("ID = ?")};
    params.push_back(asRead.id);
    for (const QString &column : columns) {
        if (column == u"密码散列") {
            conditions << m_database.sameValueCondition(column, db::FieldKind::Text);
            params.push_back(asRead.storedHash);
        } else if (column == u"须改密码") {
            conditions << m_database.sameValueCondition(column, db::FieldKind::Integer);
            params.push_back(asRead.storedMustChange);
        } else if (column == u"停用") {
            conditions << m_database.sameValueCondition(column, db::FieldKind::Integer);
            params.push_back(asRead.storedDisabled);
        }
    }
    const Result<qint64> written = m_database.execute(QStringLiteral("update 账户 set %1 = ? where %2")
                                                          .arg(columns.join(QStringLiteral(" = ?, ")),
                                                               conditions.join(QStringLiteral(" and "))),
                                                      params);
    if (!written)
        return written.status();
    // No row written means the row is gone or a guarded value changed since it was read.
    if (*written == 0)
        return Status::failure(conflictText(), Status::Kind::Conflict);
    return {};
}

Status ClinicAccounts::setDisabled(const Account &asRead, bool disabled)
{
    return updateAccount(asRead, {QStringLiteral("停用")}, {disabled ? 1 : 0});
}

Status ClinicAccounts::resetPassword(const Account &asRead, const QString &password)
{
    const Result<QString> hash = PasswordHash::make(password);
    if (!hash)
        return hash.status();
    // A reset makes the user choose a new password at the next login; changeOwnPassword clears
    // that flag.
    return updateAccount(asRead, {QStringLiteral("密码散列"), QStringLiteral("须改密码")}, {*hash, 1});
}

Status ClinicAccounts::changeOwnPassword(const Account &asRead, const QString &password)
{
    const Result<QString> hash = PasswordHash::make(password);
    if (!hash)
        return hash.status();
    return updateAccount(asRead, {QStringLiteral("密码散列"), QStringLiteral("须改密码")}, {*hash, 0});
}

// ---- 数据维护's password change ------------------------------------------------------------------

Result<bool> ClinicAccounts::passwordMatches(const QString &name, const QString &password)
{
    // An account row decides by its hash. A missing administrator row falls back to the password
    // kept in ClinicData, and any other unknown name never matches.
    Result<std::optional<Account>> account = findByName(name);
    if (!account)
        return account.status();
    if (account->has_value())
        return PasswordHash::matches((*account)->passwordHash, password);
    if (sameName(name, administratorName()))
        return m_clinic.passwordMatches(password);
    return false;
}

Status ClinicAccounts::changePassword(const QString &name, const QString &password)
{
    Result<std::optional<Account>> account = findByName(name);
    if (!account)
        return account.status();
    if (account->has_value())
        return changeOwnPassword(**account, password);
    // A user deleted since the caller read it is reported as a conflict.
    if (!sameName(name, administratorName()))
        return Status::failure(conflictText(), Status::Kind::Conflict);
    if (Status s = moveAdministratorPassword(password); !s)
        return s;
    // Made meanwhile by another workstation with the old password: this one's is the newer.
    Result<std::optional<Account>> made = findByName(name);
    if (!made)
        return made.status();
    if (!made->has_value())
        return Status::failure(conflictText(), Status::Kind::Conflict);
    // Another workstation may have moved the old password first, in which case the move did
    // nothing. If that row's hash does not take the new password, it is written over.
    if (PasswordHash::matches((*made)->passwordHash, password))
        return {};
    return changeOwnPassword(**made, password);
}

Status ClinicAccounts::moveAdministratorPassword(const QString &password)
{
    const Result<QString> hash = PasswordHash::make(password);
    if (!hash)
        return hash.status();
    // The insert and the marker in ClinicData are written in one write turn; when the
    // administrator's row already exists, neither is written.
    return inWriteTurn(m_database, [&]() -> Status {
        Result<QVariant> present =
            m_database.scalar(QStringLiteral("select count(*) from 账户 where 用户名 = ?"), {administratorName()});
        if (!present)
            return present.status();
        if (present->toLongLong() > 0)
            return {};
        // The moved account must change its password when it still has the initial one.
        if (Status s = insertAdministrator(m_database, *hash, password == initialPassword()); !s)
            return s;
        return m_clinic.setPassword(movedPasswordMarker());
    });
}

// ---- the login ---------------------------------------------------------------------------------

Result<ClinicAccounts::Answer> ClinicAccounts::login(const QString &name, const QString &password, const QDateTime &now)
{
    // Login and unlock differ only in admit: only a login names the database writer and records
    // 登录.
    return check(name, password, now, Purpose::Login);
}

Result<ClinicAccounts::Answer> ClinicAccounts::unlock(const QString &name, const QString &password, const QDateTime &now)
{
    return check(name, password, now, Purpose::Unlock);
}

void ClinicAccounts::record(const QString &action, qint64 account, const QString &name)
{
    // A clinic that cannot be written (a read-only folder, a server gone) still lets its users
    // in to read; the first change they make tells them what is wrong.
    const Status recorded = recordEvent(m_database, action, kAccounts, account > 0 ? QVariant(account) : QVariant(),
                                        eventContent({{QStringLiteral("用户名"), name}}));
    if (!recorded)
        qWarning("%s: %s", qUtf8Printable(action), qUtf8Printable(recorded.error()));
}

Result<ClinicAccounts::Answer> ClinicAccounts::check(const QString &typedName, const QString &password,
                                                     const QDateTime &now, Purpose purpose)
{
    // A clinic whose accountable tables cannot be made (a file that cannot be written) has no
    // account yet and logs in by 用户表.
    const Status tables = ready();
    // A failed preparation while the database is still open goes on without the account tables:
    // there are no personal logins, and the administrator is checked against ClinicData alone.
    if (!tables && !m_database.isOpen())
        return tables;
    bool personal = false;
    if (tables) {
        Result<bool> others = personalLogins();
        if (!others)
            return others.status();
        personal = *others;
    }
    // Without personal logins the name box holds 管理员 and takes no part.
    const QString name = personal ? typedName.trimmed() : administratorName();

    std::optional<Account> account;
    if (tables) {
        Result<std::optional<Account>> found = findByName(name);
        if (!found)
            return found.status();
        account = *found;
    }

    if (!account && sameName(name, administratorName())) {
        // A clinic made before the accounts: its password is in 用户表 until this login moves it.
        Result<bool> matches = m_clinic.passwordMatches(password);
        if (!matches)
            return matches.status();
        if (!*matches) {
            // With personal logins a wrong administrator password is counted like an unknown name;
            // without them it is recorded and a default Answer returns, with nothing counted.
            if (personal)
                return refuseUnknown(name, password, now);
            record(QStringLiteral("登录失败"), 0, name);
            return Answer{};
        }
        if (tables) {
            // A failed move is only warned about and the login still succeeds; the re-read then
            // finds no row, and the built account below is used.
            if (Status moved = moveAdministratorPassword(password); !moved)
                qWarning("%s", qUtf8Printable(moved.error()));
            Result<std::optional<Account>> made = findByName(name);
            if (!made)
                return made.status();
            account = *made;
        }
        // An administrator admitted without a row gets an account carrying only the name and the
        // role.
        if (!account) {
            Account administrator;
            administrator.name = administratorName();
            administrator.role = Role::Administrator;
            account = administrator;
        }
        // No password is passed, so admit does no rehash: the password matched ClinicData's, not a
        // row's hash.
        return admit(*account, std::nullopt, personal, purpose);
    }

    // A disabled account is answered just like an unknown name, with the same delay and the same
    // in-memory count, so the answer does not show that it exists.
    if (personal && (!account || account->disabled))
        return refuseUnknown(name, password, now);
    if (!account)
        return Answer{};

    // The lock is checked before the password, so during a lock even the right password is refused
    // and no hash is computed. Without personal logins, locks are not looked at.
    if (personal && lockedAt(account->lockedUntil, now)) {
        record(QStringLiteral("登录失败"), account->id, account->name);
        Answer locked;
        locked.outcome = Outcome::Locked;
        locked.personalLogins = personal;
        locked.lockedUntil = account->lockedUntil;
        return locked;
    }
    if (!PasswordHash::matches(account->passwordHash, password)) {
        // Without personal logins a wrong password is recorded but not counted, so the lone
        // administrator is never locked out.
        if (personal)
            return countFailure(*account, now);
        record(QStringLiteral("登录失败"), account->id, account->name);
        return Answer{};
    }
    return admit(*account, password, personal, purpose);
}

Result<ClinicAccounts::Answer> ClinicAccounts::refuseUnknown(const QString &name, const QString &password,
                                                             const QDateTime &now)
{
    // Unknown names are counted per case-folded name in memory only, on this object, and admit
    // removes the entry.
    Failures &failures = m_unknown[nameKey(name)];
    Answer answer;
    answer.personalLogins = true;
    if (lockedAt(failures.lockedUntil, now)) {
        record(QStringLiteral("登录失败"), 0, name);
        answer.outcome = Outcome::Locked;
        answer.lockedUntil = failures.lockedUntil;
        return answer;
    }
    spendCheckTime(password);
    record(QStringLiteral("登录失败"), 0, name);
    // If kFailuresBeforeLock were 3, the first two failures would leave the count at 1 and then 2
    // and return no outcome set. The third sets the count back to 0, locks the name for
    // kLockSeconds and records 锁定.
    if (++failures.count < kFailuresBeforeLock)
        return answer;
    failures.count = 0;
    failures.lockedUntil = now.addSecs(kLockSeconds);
    record(QStringLiteral("锁定"), 0, name);
    answer.outcome = Outcome::Locked;
    answer.lockedUntil = failures.lockedUntil;
    return answer;
}

Result<ClinicAccounts::Answer> ClinicAccounts::countFailure(const Account &account, const QDateTime &now)
{
    Answer answer;
    answer.personalLogins = true;
    // The count is read again in the write turn: another workstation may have counted meanwhile.
    const Status counted = inWriteTurn(m_database, [&]() -> Status {
        Result<std::optional<Account>> fresh = findById(account.id);
        if (!fresh)
            return fresh.status();
        const Account &stored = fresh->value_or(account);
        // A lock that ran out leaves the count at nothing.
        const int failures = (stored.lockedUntil.isValid() && !lockedAt(stored.lockedUntil, now) ? 0 : stored.failures) + 1;
        const bool lock = failures >= kFailuresBeforeLock;
        if (lock) {
            answer.outcome = Outcome::Locked;
            answer.lockedUntil = now.addSecs(kLockSeconds);
        }
        // A lock stores a count of 0 together with its end time; any other failure stores the
        // count and clears the time.
        Result<qint64> written = m_database.execute(QStringLiteral("update 账户 set 失败次数 = ?, 锁定至 = ? where ID = ?"),
                                                    {lock ? 0 : failures,
                                                     lock ? QVariant(answer.lockedUntil) : QVariant(), account.id});
        if (!written)
            return written.status();
        record(QStringLiteral("登录失败"), account.id, account.name);
        if (lock)
            record(QStringLiteral("锁定"), account.id, account.name);
        return {};
    });
    // A failure to write the count is only warned about; the answer, Locked or not, is returned as
    // computed.
    if (!counted)
        qWarning("%s", qUtf8Printable(counted.error()));
    return answer;
}

Result<ClinicAccounts::Answer> ClinicAccounts::admit(Account account, const std::optional<QString> &password,
                                                     bool personal, Purpose purpose)
{
    // An account with an ID of 0 or less, such as the built administrator, has no row to update.
    if (account.id > 0) {
        // A hash of an older cost is made again while its password is at hand; a failure waits
        // for the next login.
        if (password && PasswordHash::needsRehash(account.passwordHash)) {
            if (Result<QString> hash = PasswordHash::make(*password); hash)
                (void)updateAccount(account, {QStringLiteral("密码散列")}, {*hash});
        }
        // A successful check clears the failure count and any lock, expired or not.
        if (account.failures != 0 || account.lockedUntil.isValid())
            (void)m_database.execute(QStringLiteral("update 账户 set 失败次数 = 0, 锁定至 = null where ID = ?"),
                                     {account.id});
    }
    if (purpose == Purpose::Login) {
        if (Status s = m_database.setWriter(account.name); !s)
            qWarning("%s", qUtf8Printable(s.error()));
        record(QStringLiteral("登录"), account.id, account.name);
    }
    // Also clears an unknown-name count, such as one built up while the administrator had no row.
    m_unknown.remove(nameKey(account.name));
    Answer answer;
    answer.outcome = Outcome::Admitted;
    answer.account = std::move(account);
    answer.personalLogins = personal;
    // Without personal logins, the must-change flag is not enforced.
    answer.mustChangePassword = personal && answer.account.mustChangePassword;
    return answer;
}

} // namespace tessaly
