/*
 * Maps each role to its stored name and back. roleNamed tries every role through roleName, so the
 * two directions always agree.
 */
#include "shell/Session.h"

namespace tessaly {

QString roleName(Role role)
{
    switch (role) {
    case Role::Administrator:
        return QStringLiteral("管理员");
    case Role::Doctor:
        return QStringLiteral("医生");
    case Role::Trainee:
        return QStringLiteral("实习医生");
    case Role::FrontDesk:
        return QStringLiteral("前台");
    }
    return {};
}

std::optional<Role> roleNamed(const QString &name)
{
    for (const Role role : {Role::Administrator, Role::Doctor, Role::Trainee, Role::FrontDesk}) {
        if (roleName(role) == name)
            return role;
    }
    // A name matching no role exactly, comparing case included, gives no role.
    return std::nullopt;
}

} // namespace tessaly
