#include "store/page_proofs.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/bookdir.h"
#include "platform/settings_store.h"
#include "store/page_tree.h"

namespace page_proofs {

namespace {

const QString kKeySetting = QStringLiteral("page_proof_key");
constexpr qsizetype kProofBytes = 16;
// Proofs of texts long since changed pile up: a file past this many (64 MB) starts over.
constexpr qint64 kMaxProofs = 4 * 1024 * 1024;

struct Proof {
    quint64 high = 0;
    quint64 low = 0;
    bool operator==(const Proof&) const = default;
};

struct ProofHash {
    size_t operator()(const Proof& proof) const { return size_t(proof.high ^ proof.low); }
};

Proof FromBytes(const char* bytes) {
    Proof proof;
    std::memcpy(&proof.high, bytes, 8);
    std::memcpy(&proof.low, bytes + 8, 8);
    return proof;
}

// This installation's secret, made the first time a proof is asked for.
QByteArray InstallationKey() {
    const QByteArray saved = QByteArray::fromHex(GetSetting(kKeySetting).toLatin1());
    if (saved.size() == 32) return saved;
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), key.size() / 4);
    SaveSetting(kKeySetting, QString::fromLatin1(key.toHex()));
    return key;
}

class Proofs {
public:
    bool Known(const QString& text) {
        const QByteArray proof = Digest(Key(), text);
        const std::lock_guard guard(lock_);
        return known_.count(FromBytes(proof.constData())) > 0;
    }

    void Record(const QString& text) {
        const QByteArray proof = Digest(Key(), text);
        const std::lock_guard guard(lock_);
        if (!known_.insert(FromBytes(proof.constData())).second) return;
        // A proof that cannot be noted only leaves the page to be read again.
        if (!file_.isOpen() && !file_.open(QIODevice::Append)) return;
        file_.write(proof);
        file_.flush();
    }

private:
    // The key, and the proofs noted beside the book in the book folder, read at the first use after the
    // folder changed (GetAppPath follows QENTARA_HOME alone). A proof cut short by a crash goes.
    QByteArray Key() {
        const QString home = qEnvironmentVariable("QENTARA_HOME");
        const std::lock_guard guard(lock_);
        if (loaded_ && home == home_) return key_;
        loaded_ = true;
        home_ = home;
        const QString path = GetAppPath() + QStringLiteral("pageproof.bin");
        known_.clear();
        file_.close();
        file_.setFileName(path);
        key_ = InstallationKey();
        QFile in(path);
        if (!in.exists() || !in.open(QIODevice::ReadWrite)) return key_;
        if (in.size() > kMaxProofs * kProofBytes || in.size() % kProofBytes != 0)
            in.resize(in.size() > kMaxProofs * kProofBytes ? 0 : in.size() - in.size() % kProofBytes);
        const QByteArray all = in.readAll();
        for (qsizetype at = 0; at + kProofBytes <= all.size(); at += kProofBytes)
            known_.insert(FromBytes(all.constData() + at));
        return key_;
    }

    // HMAC-SHA-256 keyed by the secret and the edition, cut to 128 bits.
    static QByteArray Digest(const QByteArray& key, const QString& text) {
        QByteArray keyed = key;
        const int edition = page_tree::kEdition;
        keyed.append(reinterpret_cast<const char*>(&edition), sizeof edition);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        HMAC(EVP_sha256(), keyed.constData(), int(keyed.size()),
             reinterpret_cast<const unsigned char*>(text.utf16()), size_t(text.size()) * 2, digest, &length);
        return QByteArray(reinterpret_cast<const char*>(digest), kProofBytes);
    }

    std::mutex lock_;
    bool loaded_ = false;
    QString home_;
    QByteArray key_;
    QFile file_;
    std::unordered_set<Proof, ProofHash> known_;
};

Proofs& Book() {
    static Proofs proofs;
    return proofs;
}

}  // namespace

bool Provable(const QString& text) {
    return !text.contains(QLatin1String("_app.path_")) && !text.contains(QLatin1String("_app.bg_"));
}

void Record(const QString& text) {
    if (Provable(text)) Book().Record(text);
}

bool Known(const QString& text) {
    return Provable(text) && Book().Known(text);
}

}  // namespace page_proofs
