#include "store/page_proofs.h"

#include <openssl/evp.h>

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <array>
#include <cstring>
#include <memory>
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

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// HMAC-SHA-256 keyed by the secret and the reader's edition, cut to 128 bits. The keyed inner and outer
// digests are prepared once and copied for each text: a general HMAC call looks its algorithms up each
// time, under the crypto library's locks, which the page file's reading on the same threads takes too.
class Mac {
public:
    explicit Mac(const QByteArray& secret) {
        QByteArray key = secret;
        const int edition = page_tree::kEdition;
        key.append(reinterpret_cast<const char*>(&edition), sizeof edition);
        std::array<unsigned char, 64> inPad{}, outPad{};  // the key is shorter than SHA-256's block
        for (size_t i = 0; i < inPad.size(); ++i) {
            const unsigned char k =
                i < size_t(key.size()) ? static_cast<unsigned char>(key[qsizetype(i)]) : 0;
            inPad[i] = k ^ 0x36;
            outPad[i] = k ^ 0x5c;
        }
        ok_ = inner_ && outer_ && EVP_DigestInit_ex(inner_.get(), EVP_sha256(), nullptr) &&
              EVP_DigestUpdate(inner_.get(), inPad.data(), inPad.size()) &&
              EVP_DigestInit_ex(outer_.get(), EVP_sha256(), nullptr) &&
              EVP_DigestUpdate(outer_.get(), outPad.data(), outPad.size());
    }

    // Empty when the library fails: no proof then, and the page is read again.
    QByteArray operator()(const QString& text) const {
        thread_local DigestContext work(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char innerDigest[EVP_MAX_MD_SIZE], digest[EVP_MAX_MD_SIZE];
        unsigned innerLength = 0, length = 0;
        if (!ok_ || !work || !EVP_MD_CTX_copy_ex(work.get(), inner_.get()) ||
            !EVP_DigestUpdate(work.get(), text.utf16(), size_t(text.size()) * 2) ||
            !EVP_DigestFinal_ex(work.get(), innerDigest, &innerLength) ||
            !EVP_MD_CTX_copy_ex(work.get(), outer_.get()) ||
            !EVP_DigestUpdate(work.get(), innerDigest, innerLength) ||
            !EVP_DigestFinal_ex(work.get(), digest, &length) || length < kProofBytes)
            return QByteArray();
        return QByteArray(reinterpret_cast<const char*>(digest), kProofBytes);
    }

private:
    DigestContext inner_{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    DigestContext outer_{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    bool ok_ = false;
};

class Proofs {
public:
    bool Known(const QString& text) {
        const QByteArray proof = (*Load())(text);
        const std::lock_guard guard(lock_);
        return !proof.isEmpty() && known_.count(FromBytes(proof.constData())) > 0;
    }

    void Record(const QString& text) {
        const QByteArray proof = (*Load())(text);
        const std::lock_guard guard(lock_);
        if (proof.isEmpty() || !known_.insert(FromBytes(proof.constData())).second) return;
        // A proof that cannot be noted only leaves the page to be read again.
        if (!file_.isOpen() && !file_.open(QIODevice::Append)) return;
        file_.write(proof);
        file_.flush();
    }

private:
    // The digest, and the proofs noted beside the book in the book folder, read at the first use after
    // the folder changed (GetAppPath follows QENTARA_HOME alone). A proof cut short by a crash goes.
    std::shared_ptr<const Mac> Load() {
        const QString home = qEnvironmentVariable("QENTARA_HOME");
        const std::lock_guard guard(lock_);
        if (mac_ && home == home_) return mac_;
        home_ = home;
        const QString path = GetAppPath() + QStringLiteral("pageproof.bin");
        known_.clear();
        file_.close();
        file_.setFileName(path);
        mac_ = std::make_shared<const Mac>(InstallationKey());
        QFile in(path);
        if (!in.exists() || !in.open(QIODevice::ReadWrite)) return mac_;
        if (in.size() > kMaxProofs * kProofBytes || in.size() % kProofBytes != 0)
            in.resize(in.size() > kMaxProofs * kProofBytes ? 0 : in.size() - in.size() % kProofBytes);
        const QByteArray all = in.readAll();
        for (qsizetype at = 0; at + kProofBytes <= all.size(); at += kProofBytes)
            known_.insert(FromBytes(all.constData() + at));
        return mac_;
    }

    std::mutex lock_;
    QString home_;
    std::shared_ptr<const Mac> mac_;
    QFile file_;
    std::unordered_set<Proof, ProofHash> known_;
};

Proofs& Book() {
    static Proofs proofs;
    return proofs;
}

}  // namespace

bool Provable(const QString& text) {
    // Looked for by their first character, which pages seldom hold: a search for each marker costs more
    // than the proof.
    const QStringView view(text);
    for (qsizetype at = view.indexOf(u'_'); at >= 0; at = view.indexOf(u'_', at + 1)) {
        const QStringView rest = view.mid(at);
        if (rest.startsWith(u"_app.path_") || rest.startsWith(u"_app.bg_")) return false;
    }
    return true;
}

void Record(const QString& text) {
    if (Provable(text)) Book().Record(text);
}

bool Known(const QString& text) {
    return Provable(text) && Book().Known(text);
}

}  // namespace page_proofs
