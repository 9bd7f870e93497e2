/*
 * Hashes and checks passwords with libsodium's Argon2id text form. Every entry point first checks
 * that the library initialised, which happens once per process. make hashes the UTF-8 password at
 * cost(): fullCost unless a test set g_testCost. matches and needsRehash first copy the stored
 * text through hashText into a zero-filled buffer of crypto_pwhash_STRBYTES, rejecting text that
 * is too long or holds a zero byte, before passing it to libsodium.
 */
#include "platform/base/PasswordHash.h"

#include <sodium.h>

#include <array>

namespace tessaly {

namespace {

// Process-wide override, set only through setCostForTests; empty means fullCost().
std::optional<PasswordHash::Cost> g_testCost;

bool sodiumReady()
{
    // Safe to call again and from any thread; below zero when the library cannot work at all.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// libsodium reads a hash from a buffer of crypto_pwhash_STRBYTES ending in a zero byte.
std::optional<std::array<char, crypto_pwhash_STRBYTES>> hashText(const QString &hash)
{
    const QByteArray bytes = hash.toLatin1();
    std::array<char, crypto_pwhash_STRBYTES> text{};
    // Using >= leaves at least one zero byte at the end, so libsodium always finds a terminator: a
    // buffer of N bytes takes at most N-1 characters.
    if (bytes.size() >= qsizetype(text.size()) || bytes.contains('\0'))
        return std::nullopt;
    std::copy(bytes.cbegin(), bytes.cend(), text.begin());
    return text;
}

} // namespace

PasswordHash::Cost PasswordHash::fullCost()
{
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

PasswordHash::Cost PasswordHash::lowestCost()
{
    return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
}

PasswordHash::Cost PasswordHash::cost() { return g_testCost.value_or(fullCost()); }

void PasswordHash::setCostForTests(std::optional<Cost> cost) { g_testCost = cost; }

Result<QString> PasswordHash::make(const QString &password)
{
    if (!sodiumReady())
        return Status::failure(QStringLiteral("密码加密库不能初始化"));
    const QByteArray bytes = password.toUtf8();
    const Cost c = cost();
    std::array<char, crypto_pwhash_STRBYTES> text{};
    // A non-zero return is reported as out of memory, since the moderate cost asks for a large
    // block.
    if (crypto_pwhash_str_alg(text.data(), bytes.constData(), static_cast<unsigned long long>(bytes.size()), c.passes,
                              c.memoryBytes, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return Status::failure(QStringLiteral("内存不足,不能加密密码"));
    return QString::fromLatin1(text.data());
}

bool PasswordHash::matches(const QString &hash, const QString &password)
{
    if (!sodiumReady())
        return false;
    const auto text = hashText(hash);
    if (!text)
        return false;
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(text->data(), bytes.constData(), static_cast<unsigned long long>(bytes.size())) == 0;
}

bool PasswordHash::needsRehash(const QString &hash)
{
    // Without a working library nothing can be rehashed, so false keeps callers from trying.
    if (!sodiumReady())
        return false;
    const auto text = hashText(hash);
    // Text that is not a readable hash is reported as needing a new one.
    if (!text)
        return true;
    const Cost c = cost();
    return crypto_pwhash_str_needs_rehash(text->data(), c.passes, c.memoryBytes) != 0;
}

} // namespace tessaly
