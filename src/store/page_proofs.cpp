#include "store/page_proofs.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/bookdir.h"
#include "platform/settings_store.h"
#include "store/outside_page.h"
#include "store/page_tree.h"

namespace page_proofs {

namespace {

const QString kKeySetting = QStringLiteral("page_proof_key");
constexpr qsizetype kProofBytes = 16;
// Proofs of texts long since changed pile up: a file past this many (16 MB; ten for each page of a book
// of 100,000) starts over.
constexpr qint64 kMaxProofs = 1024 * 1024;
// The file begins with the proof of this text, which tells whose file it is: a control character, so
// that no page the reader writes is this text.
const QString kHeaderText = QStringLiteral("\x01pageproof.bin");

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

QByteArray SavedKey() {
    const QByteArray saved = QByteArray::fromHex(GetSetting(kKeySetting).toLatin1());
    return saved.size() == 32 ? saved : QByteArray();
}

// This installation's secret, made the first time a proof is asked for. Two copies of the program
// making it at once both take the one saved last, as far as they can tell.
QByteArray InstallationKey() {
    if (const QByteArray saved = SavedKey(); !saved.isEmpty()) return saved;
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), key.size() / 4);
    SaveSetting(kKeySetting, QString::fromLatin1(key.toHex()));
    const QByteArray saved = SavedKey();
    return saved.isEmpty() ? key : saved;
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
    ~Proofs() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool Known(const QString& text) {
        const QByteArray proof = (*Load())(text);
        const std::lock_guard guard(lock_);
        return !proof.isEmpty() && known_.count(FromBytes(proof.constData())) > 0;
    }

    void Record(const QString& text) {
        const QByteArray proof = (*Load())(text);
        const std::lock_guard guard(lock_);
        if (proof.isEmpty() || !known_.insert(FromBytes(proof.constData())).second) return;
        // A proof that cannot be noted only leaves the page to be read again next time.
        if (fd_ < 0 || !FileLock::Take(fd_)) return;
        const FileLock held(fd_);
        if (::write(fd_, proof.constData(), kProofBytes) == kProofBytes) return;
        // Part of it may have gone in (the disk full): the next proof must start where this one did.
        struct stat status {};
        if (::fstat(fd_, &status) == 0 && status.st_size % kProofBytes != 0)
            (void)!::ftruncate(fd_, status.st_size - status.st_size % kProofBytes);
    }

private:
    // The lock other copies of the program honour while they change the file: taken within a second or
    // not at all (a copy stopped while holding it must not stop this one).
    class FileLock {
    public:
        static bool Take(int fd) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
                if (errno != EWOULDBLOCK && errno != EINTR) return false;
                ::usleep(10000);
            }
            return false;
        }
        explicit FileLock(int fd) : fd_(fd) {}
        ~FileLock() { ::flock(fd_, LOCK_UN); }
        FileLock(const FileLock&) = delete;
        FileLock& operator=(const FileLock&) = delete;

    private:
        int fd_;
    };

    // The digest, and the proofs noted beside the book in the book folder, read at the first use after
    // the folder changed (GetAppPath follows QENTARA_HOME alone).
    std::shared_ptr<const Mac> Load() {
        const QString home = qEnvironmentVariable("QENTARA_HOME");
        const std::lock_guard guard(lock_);
        if (mac_ && home == home_) return mac_;
        home_ = home;
        known_.clear();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        mac_ = std::make_shared<const Mac>(InstallationKey());
        const QByteArray header = (*mac_)(kHeaderText);
        if (header.isEmpty()) return mac_;
        const QByteArray path = QFile::encodeName(GetAppPath() + QStringLiteral("pageproof.bin"));
        // Read and written only when it is a plain file that begins as this installation's: never
        // through a link (the file it leads to would be cut and written to), nor a pipe or a device,
        // whose reading may never end. Anything else under the name is replaced, never changed.
        const int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat status {};
            if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
                if (!FileLock::Take(fd)) {  // another copy holds it: this one goes without
                    ::close(fd);
                    return mac_;
                }
                const FileLock held(fd);
                if (ReadProofs(fd, header)) {
                    fd_ = fd;
                    return mac_;
                }
            }
            ::close(fd);
        }
        fd_ = StartOver(path, header);
        return mac_;
    }

    // The file's proofs into known_; false when the file is not this installation's for this edition of
    // the reader (its header differs: a book folder from elsewhere, a key made again, a file forged or
    // emptied), or holds more than it may. A proof cut short by a crash goes.
    bool ReadProofs(int fd, const QByteArray& header) {
        struct stat status {};
        QByteArray first(kProofBytes, Qt::Uninitialized);
        if (::fstat(fd, &status) != 0 || status.st_size > (kMaxProofs + 1) * kProofBytes ||
            !ReadAll(fd, first, 0) || first != header)
            return false;
        const qsizetype whole = qsizetype(status.st_size - status.st_size % kProofBytes);
        QByteArray all(whole - kProofBytes, Qt::Uninitialized);
        if (!ReadAll(fd, all, kProofBytes)) return false;
        if (whole != status.st_size && ::ftruncate(fd, whole) != 0) return false;
        known_.reserve(size_t(all.size() / kProofBytes));
        for (qsizetype at = 0; at < all.size(); at += kProofBytes)
            known_.insert(FromBytes(all.constData() + at));
        return true;
    }

    // A file of no proofs put in place of whatever had the name (a file of another copy of the program
    // open meanwhile is left to it); -1 when none can be.
    static int StartOver(const QByteArray& path, const QByteArray& header) {
        const QByteArray fresh = path + '.' + QByteArray::number(::getpid());
        ::unlink(fresh.constData());
        const int fd =
            ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        if (::write(fd, header.constData(), kProofBytes) == kProofBytes &&
            ::rename(fresh.constData(), path.constData()) == 0)
            return fd;
        ::close(fd);
        ::unlink(fresh.constData());
        return -1;
    }

    static bool ReadAll(int fd, QByteArray& into, off_t from) {
        for (qsizetype done = 0; done < into.size();) {
            const ssize_t n = ::pread(fd, into.data() + done, size_t(into.size() - done), from + off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }

    std::mutex lock_;
    QString home_;
    std::shared_ptr<const Mac> mac_;
    int fd_ = -1;  // pageproof.bin, open to append, when it is this installation's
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

void Prove(const QString& text) {
    if (Provable(text) && !Book().Known(text) && outside_page::Cleaned(text, {}) == text) Book().Record(text);
}

bool Known(const QString& text) {
    return Provable(text) && Book().Known(text);
}

}  // namespace page_proofs
