#pragma once

#include <QByteArray>
#include <QHash>

#include <mutex>
#include <optional>

// The accounts credentials stood for when this service last asked: what the pool counts a request's
// share by before the request proves anything itself. Only fairness rests on it: every request still
// proves its credential in its own transaction, so an entry that is out of date (a credential closed
// since) costs nothing else. A credential that stood for none is kept as 0: the server makes them at
// random, so it never comes to stand for one, and sending it again costs no look-up. Kept by the
// credential's SHA-256, never the credential.
class CredentialAccounts {
public:
    // 0 for none (or no credential); nullopt when the service has not learned it.
    std::optional<qint32> find(const QByteArray& credential) const;
    void remember(const QByteArray& credential, qint32 account);

private:
    mutable std::mutex mutex_;
    QHash<QByteArray, qint32> accounts_;
};
