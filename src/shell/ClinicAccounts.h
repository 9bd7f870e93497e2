#pragma once

#include "platform/base/Status.h"
#include "shell/ClinicData.h"
#include "shell/Session.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace tessaly {

namespace db {
class Database;
}

// A person who logs in: a row of 账户.
struct Account {
    qint64 id = 0;
    QString name;
    Role role = Role::FrontDesk;
    qint64 doctorId = 0; // 0: no doctor of 医生表
    QString doctor;      // that doctor's name
    bool mustChangePassword = false;
    bool disabled = false;
    // The columns an edit may change, as read: an edit is stored only where they still hold
    // these (another administrator's edit in between is a conflict, never overwritten).
    QString passwordHash;
    QVariant storedHash;
    QVariant storedMustChange;
    QVariant storedDisabled;
    int failures = 0;
    QDateTime lockedUntil; // null when not locked

    bool isAdministratorAccount() const;
};

// The accounts of a clinic (账户) and the login, in one place: the only code that names 账户 in
// statements. Passwords are kept as Argon2id hashes (PasswordHash); no password reaches the
// database or the history as typed.
//
// A clinic with no user but 管理员 logs in as it always did: by password alone, with no count of
// failures. Once another user exists (personal logins) a login names its user, five wrong
// passwords in a row lock that name for five minutes, and a password given by someone else (the
// initial 888888, a reset) must be replaced before the program opens. The login never says
// whether a name exists: unknown and disabled names are refused and locked like the others (their
// failures are counted here, in memory).
//
// A clinic made before the accounts keeps its password in 用户表.PassWord. Until a 管理员 account
// exists the login checks that; the first successful login makes the account with the hash and
// leaves only movedPasswordMarker() in 用户表, in one write transaction.
class ClinicAccounts {
public:
    explicit ClinicAccounts(db::Database &database);

    static constexpr int kMaxNameLength = 20;
    static constexpr int kFailuresBeforeLock = 5;
    static constexpr int kLockSeconds = 5 * 60;
    static QString administratorName() { return QStringLiteral("管理员"); }

    // Whether the clinic has a user other than 管理员.
    Result<bool> personalLogins();
    // Every account, disabled ones too, in the order they were added.
    Result<std::vector<Account>> users();
    // The names the login offers: the accounts not disabled.
    Result<QStringList> enabledUserNames();
    // The account of that name, letter case aside; nullopt when there is none.
    Result<std::optional<Account>> findByName(const QString &name);
    Result<std::optional<Account>> findById(qint64 id);
    // The doctors an account may be (医生表).
    Result<std::vector<ClinicData::DoctorRow>> doctors();

    // ---- the users page ------------------------------------------------------------------------
    struct NewUser {
        QString name;
        Role role = Role::Doctor;
        qint64 doctorId = 0;
        QString password; // the initial password, to be changed at the first login
    };
    // What keeps the user from being added, in words for the person adding it ("" when nothing):
    // no name, a name longer than kMaxNameLength, a name taken (letter case aside), no password.
    Result<QString> newUserProblem(const NewUser &user);
    // Adds the user with 须改密码 set; the key of the new account. Refuses what newUserProblem
    // names, with its words.
    Result<qint64> addUser(const NewUser &user);
    // Each changes only where the columns it changes still hold what asRead holds; otherwise
    // nothing is written and the failure is a Conflict (conflictText()).
    Status setDisabled(const Account &asRead, bool disabled);
    // Another password given by an administrator: to be changed at the next login.
    Status resetPassword(const Account &asRead, const QString &password);
    // The user's own new password: 须改密码 is cleared.
    Status changeOwnPassword(const Account &asRead, const QString &password);
    static QString conflictText();

    // ---- 数据维护's password change, for the user logged in --------------------------------------
    // Whether password is the user's: the hash, or before the 管理员 account exists, 用户表.
    Result<bool> passwordMatches(const QString &name, const QString &password);
    // The user's new password (须改密码 cleared); in a clinic made before the accounts it makes the
    // 管理员 account with it.
    Status changePassword(const QString &name, const QString &password);

    // ---- the login -----------------------------------------------------------------------------
    enum class Outcome {
        Admitted,
        Refused, // a wrong password, an unknown or a disabled name: one answer for all
        Locked,  // too many failures in a row: refused, whatever the password, until a while passed
    };
    struct Answer {
        Outcome outcome = Outcome::Refused;
        Account account; // the account admitted
        bool personalLogins = false;
        // Admitted, but with a password someone else gave (personal logins only): a new one must
        // be set before the program opens.
        bool mustChangePassword = false;
        QDateTime lockedUntil; // when Locked

        Session session() const;
    };
    // Checks a login at now and records it in the history (登录, 登录失败, 锁定; never the
    // password). Admitted: the connection writes as that user from here on (Database::setWriter),
    // and a hash made at an older cost is made again.
    Result<Answer> login(const QString &name, const QString &password, const QDateTime &now);
    // The same check for the user of a locked window: failures count and are recorded as at
    // login; success is not a new login.
    Result<Answer> unlock(const QString &name, const QString &password, const QDateTime &now);

    // Makes the 管理员 account with password (a new clinic's or one made before the accounts).
    static Status addAdministrator(db::Database &database, const QString &password, bool mustChange);

private:
    enum class Purpose { Login, Unlock };
    Result<Answer> check(const QString &name, const QString &password, const QDateTime &now, Purpose purpose);
    // Makes the accountable tables in a clinic made before them (prepareHistory), once.
    Status ready();
    Result<std::vector<Account>> select(const QString &condition, const std::vector<QVariant> &values);
    // The 管理员 account of a clinic made before the accounts, made with password (须改密码 when
    // it is the initial one), and 用户表 left with the marker, in one write transaction. Nothing
    // when another workstation made the account meanwhile.
    Status moveAdministratorPassword(const QString &password);
    Result<Answer> refuseUnknown(const QString &name, const QString &password, const QDateTime &now);
    Result<Answer> countFailure(const Account &account, const QDateTime &now);
    // password: as typed, to make its hash again at today's cost; nullopt when checked otherwise.
    Result<Answer> admit(Account account, const std::optional<QString> &password, bool personal, Purpose purpose);
    Status updateAccount(const Account &asRead, const QStringList &columns, const std::vector<QVariant> &values);
    void record(const QString &action, qint64 account, const QString &name);

    db::Database &m_database;
    ClinicData m_clinic;
    bool m_ready = false;
    // Names with no enabled account, by their case-folded text.
    struct Failures {
        int count = 0;
        QDateTime lockedUntil;
    };
    QHash<QString, Failures> m_unknown;
};

} // namespace tessaly
