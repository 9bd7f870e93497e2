#pragma once

#include "platform/base/Status.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace tessaly {

// A password kept as its Argon2id hash, in the text form libsodium writes
// ("$argon2id$v=19$m=262144,t=3,p=1$<salt>$<hash>"): the salt and the cost travel in the text, so
// a hash made at another cost still verifies, and needsRehash says when it is time to make it
// again at the cost of today. Passwords are hashed as their UTF-8 bytes.
class PasswordHash {
public:
    struct Cost {
        unsigned long long passes = 0;
        std::size_t memoryBytes = 0;
    };

    // What the program uses: libsodium's "moderate" class, three passes over 256 MiB, about
    // 0.7 to 1 s on a clinic's computer. Slow on purpose: a stolen clinic file must not give up
    // its passwords to a guessing machine.
    static Cost fullCost();
    // The cost new hashes are made with: fullCost() unless a test lowered it.
    static Cost cost();

    // A new hash of password with a fresh random salt.
    static Result<QString> make(const QString &password);
    // Whether password is the one hash was made of; false for anything that is not such a hash.
    static bool matches(const QString &hash, const QString &password);
    // A hash made with another cost than cost() (or not one of ours) should be made again the
    // next time its password is at hand.
    static bool needsRehash(const QString &hash);

    // Tests only: makes hashes at cost instead of fullCost() (libsodium's smallest, a pass over
    // 8 KiB, keeps a test's logins instant); nullopt returns to the full cost. Nothing in the
    // program calls it and no setting or variable reaches it, so a clinic's hashes are always
    // made at the full cost.
    static void setCostForTests(std::optional<Cost> cost);
    static Cost lowestCost();
};

} // namespace tessaly
