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

qint32 CredentialAccounts::find(const QByteArray& credential) const {
    if (credential.isEmpty()) return 0;
    const QByteArray key = KeyOf(credential);
    std::lock_guard lock(mutex_);
    return accounts_.value(key, 0);
}

void CredentialAccounts::remember(const QByteArray& credential, qint32 account) {
    if (credential.isEmpty() || account == 0) return;
    const QByteArray key = KeyOf(credential);
    std::lock_guard lock(mutex_);
    if (accounts_.size() >= kMostRemembered) accounts_.clear();
    accounts_.insert(key, account);
}
