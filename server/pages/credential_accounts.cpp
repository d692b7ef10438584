#include "pages/credential_accounts.h"

#include <QCryptographicHash>

namespace {

// Credentials live for hours and an account holds at most twenty: this many stand for thousands of
// accounts at once, and forgetting them all costs one look-up each.
constexpr qsizetype kMostRemembered = 50000;

QByteArray KeyOf(const QByteArray& credential) {
    return QCryptographicHash::hash(credential, QCryptographicHash::Sha256);
}

}  // namespace

std::optional<qint32> CredentialAccounts::find(const QByteArray& credential) const {
    if (credential.isEmpty()) return 0;
    const QByteArray key = KeyOf(credential);
    std::lock_guard lock(mutex_);
    const auto found = accounts_.constFind(key);
    if (found == accounts_.cend()) return std::nullopt;
    return *found;
}

void CredentialAccounts::remember(const QByteArray& credential, qint32 account) {
    if (credential.isEmpty()) return;
    const QByteArray key = KeyOf(credential);
    std::lock_guard lock(mutex_);
    if (accounts_.size() >= kMostRemembered) accounts_.clear();
    accounts_.insert(key, account);
}
