#pragma once

#include <QString>

#include <optional>

namespace tessaly {

// What a person who logs in may do.
enum class Role {
    Administrator, // 管理员: everything, maintenance and the users included
    Doctor,        // 医生: patients, visits, notes, pictures, reports; confirms visits
    Trainee,       // 实习医生: as a doctor, but a doctor confirms what they write
    FrontDesk,     // 前台: patients and the search; of a visit its date, doctor and case number
};

// The role's name as the clinic sees and stores it: 管理员, 医生, 实习医生, 前台.
QString roleName(Role role);
std::optional<Role> roleNamed(const QString &name);

// Who is logged in at this window. Until someone logs in (and in a clinic with no user but
// 管理员) it is 管理员.
struct Session {
    qint64 account = 0; // the key in 账户; 0 while none is known
    QString user = QStringLiteral("管理员");
    Role role = Role::Administrator;
    QString doctor; // the doctor in 医生表 this user is, if any
    // The clinic has personal logins: a user other than 管理员.
    bool personalLogins = false;

    bool mayMaintain() const { return role == Role::Administrator; }
    bool maySeeNotes() const { return role != Role::FrontDesk; }
    bool mayWriteVisits() const { return role != Role::FrontDesk; }
    bool mayConfirm() const { return role == Role::Doctor || role == Role::Administrator; }
};

} // namespace tessaly
