#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <functional>

#include "frame/builtin_seeds.h"
#include "frame/text_scramble.h"
#include "platform/settings_store.h"
#include "store/data_ops.h"
#include "store/outside_page.h"
#include "store/page_proofs.h"
#include "store/page_tree.h"
#include "support/suite_book_fixture.h"
#include "support/temp_book.h"

namespace {

const QString kKeySetting = QStringLiteral("page_proof_key");

QString Page(int i) {
    return QStringLiteral("<p>第%1页</p>").arg(i);
}

qint64 FileSize(const QString& path) {
    return QFileInfo(path).size();
}

// The proofs read again from the book's file, as by the next start of the program.
void ReadAgain() {
    TempBook elsewhere;
    page_proofs::Known(QString());
}

// fn in a process of its own, which opens the book's proofs itself.
pid_t InOtherCopy(const std::function<void()>& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ReadAgain();
        fn();
        ::_exit(0);
    }
    return pid;
}

// What an import stores is proven the reader's writing, and nothing else is: not the page it came from,
// not the same text changed by a blank, not one that names a picture by placeholder, not a proof
// another installation made of the very same text, nor a file of proofs anyone can compute.
TEST(PageProofs, OnlyThisInstallationsReaderWritingIsProven) {
    const QString savedKey = GetSetting(kKeySetting);
    TempBook book;
    const QString hostile = QStringLiteral("<p onclick=\"x()\">传</p><img src=\"http://h/a.jpg\">");
    const QString written =
        DecodeText(outside_page::StoredCleaned(EncodeText(hostile, StoreKey()), {}), StoreKey());
    ASSERT_EQ(written.toStdString(), "<p>传</p><img>");
    const QString picture = DecodeText(QStringLiteral("file://_app.path_\\a.jpg"), StoreKey());
    const QString pictured =
        DecodeText(outside_page::StoredCleaned(
                       EncodeText(R"(<img src="file://_app.path_\a.jpg">)", StoreKey()), {picture}),
                   StoreKey());
    ASSERT_EQ(pictured.toStdString(), R"(<img src="file://_app.path_\a.jpg">)");
    struct Case {
        QString text;
        bool proven;
    };
    const Case cases[] = {{written, true}, {hostile, false}, {written + ' ', false}, {pictured, false}};
    for (const Case& c : cases) EXPECT_EQ(page_proofs::Known(c.text), c.proven) << c.text.toStdString();

    // Another installation, given this book's proofs.
    QByteArray proofs;
    {
        QFile file(book.file("pageproof.bin"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        proofs = file.readAll();
    }
    ASSERT_EQ(proofs.size(), 32);  // whose file it is, and the proof
    SaveSetting(kKeySetting, QString(64, u'7'));
    TempBook other;
    QFile copy(other.file("pageproof.bin"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(proofs);
    // Digests of the text anyone can make.
    const QByteArray utf16(reinterpret_cast<const char*>(written.utf16()), written.size() * 2);
    for (const auto method : {QCryptographicHash::Sha256, QCryptographicHash::Md5})
        copy.write(QCryptographicHash::hash(utf16, method).left(16));
    copy.close();
    EXPECT_FALSE(page_proofs::Known(written));
    EXPECT_EQ(FileSize(other.file("pageproof.bin")), 16);  // started over: the proofs were not its own
    SaveSetting(kKeySetting, savedKey);
}

class PageProofStore : public SuiteBookFixture {};

// A page is proven when it is stored as the reader wrote it, by whichever store call; a page that a
// reading changes never is.
TEST_F(PageProofStore, EveryStoreCallProvesTheReadersWritingAlone) {
    Cls数据操作 ops;
    struct Case {
        const char* page;  // %1: a word of each store call's own
        bool proven;
    };
    const Case cases[] = {
        {"<html><head><meta charset=\"GB18030\"></head><body><p>%1</p></body></html>", true},
        {"<p>%1</p><a href=\"http://h/x\">x</a><img src=\"data:image/png;base64,AA\">", true},
        {"新的生平%1", true},
        {"<html><head><META HTTP-EQUIV='CONTENT-TYPE' CONTENT='TEXT/HTML;CHARSET=GB18030'></head>"
         "<body><p>%1</p></body></html>",
         false},
        {"<p>%1</p><p onclick=\"x()\">y</p>", false},
        {"<p>%1</p><img src=\"file:///etc/passwd\">", false},
        {"<p>%1</p><img src=\"file://_app.path_\\a.jpg\">", false},  // named by placeholder
    };
    for (const QString& call : {QStringLiteral("SaveAnyHtml"), QStringLiteral("SavePageAndFiles")}) {
        for (const Case& c : cases) {
            const QString text = QString::fromUtf8(c.page).arg(call);
            QString stored = text;
            if (call == QLatin1String("SavePageAndFiles"))
                ops.SavePageAndFiles(QStringLiteral("甲"), stored, {}, {});
            else
                ops.SaveAnyHtml(stored, QStringLiteral("甲"));
            EXPECT_EQ(page_proofs::Known(text), c.proven) << text.toStdString();
        }
    }
}

// A proof cut short by a crash goes, and the proofs before it still hold.
TEST(PageProofs, AProofCutShortGoes) {
    TempBook book;
    page_proofs::Record(Page(1));
    ReadAgain();
    QFile file(book.file("pageproof.bin"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("torn");
    file.close();
    EXPECT_TRUE(page_proofs::Known(Page(1)));
    page_proofs::Record(Page(2));
    EXPECT_EQ(FileSize(book.file("pageproof.bin")), 48);
}

// Whatever lies in the book folder under the proofs' name, nothing is proven by it, no file it leads to
// is read or written, and nothing waits on it: anything but a folder is replaced by a file of no proofs.
TEST(PageProofs, WhatTheFolderHoldsUnderTheNameProvesNothing) {
    TempBook outside;
    const QString precious = outside.file("precious.txt");
    const QByteArray kept = "a family's own file, 27 by.";
    struct Case {
        const char* what;
        std::function<void(const QString& path)> make;
        bool kept;  // proofs are noted in it and last
    };
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const Case cases[] = {
        {"a link to a file of the user's", [&](const QString& path) { QFile::link(precious, path); }, true},
        {"a second name of a file of the user's",
         [&](const QString& path) {
             ::link(QFile::encodeName(precious).constData(), QFile::encodeName(path).constData());
         },
         true},
        {"a link to nothing", [&](const QString& path) { QFile::link(outside.file("made.bin"), path); },
         true},
        {"a named pipe", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); },
         true},
        {"a folder", [](const QString& path) { QDir().mkpath(path); }, false},
        {"random bytes",
         [&](const QString& path) {
             QByteArray bytes(4096, Qt::Uninitialized);
             QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
             write(path, bytes);
         },
         true},
        {"a header cut short", [&](const QString& path) { write(path, "\x01pagepr"); }, true},
        // Every one in the same place of a table of proofs: read, they would take hours.
        {"a million proofs made to collide",
         [&](const QString& path) {
             QByteArray bytes;
             bytes.reserve(16 << 20);
             for (quint64 i = 0; i < (1 << 20); ++i)
                 bytes.append(reinterpret_cast<const char*>(&i), 8)
                     .append(reinterpret_cast<const char*>(&i), 8);
             write(path, bytes);
         },
         true},
        {"4 GB, mostly holes",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.resize(qint64(4) << 30);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(precious, kept);
        TempBook book;
        const QString path = book.file("pageproof.bin");
        c.make(path);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(page_proofs::Known(Page(1)));
        page_proofs::Record(Page(1));
        EXPECT_TRUE(page_proofs::Known(Page(1)));  // for this run, at least
        ReadAgain();
        EXPECT_EQ(page_proofs::Known(Page(1)), c.kept);
        EXPECT_LT(clock.elapsed(), 2000);
        QFile user(precious);
        ASSERT_TRUE(user.open(QIODevice::ReadOnly));
        EXPECT_EQ(user.readAll(), kept);
        EXPECT_FALSE(QFileInfo::exists(outside.file("made.bin")));
        if (c.kept) {
            const QFileInfo file(path);
            EXPECT_TRUE(file.isFile() && !file.isSymLink());
            EXPECT_EQ(file.size(), 32);
        }
    }
}

// The installation's key made again (settings lost or reset): its earlier proofs prove nothing, and the
// file starts over rather than keep them.
TEST(PageProofs, AKeyMadeAgainStartsTheProofsOver) {
    const QString savedKey = GetSetting(kKeySetting);
    TempBook book;
    page_proofs::Record(Page(1));
    page_proofs::Record(Page(2));
    SaveSetting(kKeySetting, QString());
    ReadAgain();
    EXPECT_FALSE(page_proofs::Known(Page(1)));
    EXPECT_EQ(GetSetting(kKeySetting).size(), 64);
    page_proofs::Record(Page(3));
    EXPECT_EQ(FileSize(book.file("pageproof.bin")), 32);
    ReadAgain();
    EXPECT_TRUE(page_proofs::Known(Page(3)));
    SaveSetting(kKeySetting, savedKey);
}

// A disk that fills in the middle of a proof: what went in of it goes, and the proofs after it are read
// where they begin.
TEST(PageProofs, AProofThatFillsTheDiskGoesWhole) {
    TempBook book;
    page_proofs::Record(Page(1));
    page_proofs::Record(Page(2));
    const QString path = book.file("pageproof.bin");
    ASSERT_EQ(FileSize(path), 48);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit full = before;
    full.rlim_cur = 48 + 7;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    page_proofs::Record(Page(3));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previousSignal);
    EXPECT_EQ(FileSize(path), 48);
    page_proofs::Record(Page(4));
    ReadAgain();
    for (const auto& [page, proven] : {std::pair{1, true}, {2, true}, {3, false}, {4, true}})
        EXPECT_EQ(page_proofs::Known(Page(page)), proven) << page;
}

// Two copies of the program noting proofs in one book at once lose none of them; a copy killed while it
// notes them leaves a file whose proofs still hold.
TEST(PageProofs, TwoCopiesAtOnceAndAKilledOne) {
    TempBook book;
    page_proofs::Record(Page(0));
    constexpr int kEach = 300;
    const pid_t other = InOtherCopy([] {
        for (int i = 1; i <= kEach; ++i) page_proofs::Record(Page(2 * i));
    });
    ASSERT_GT(other, 0);
    for (int i = 1; i <= kEach; ++i) page_proofs::Record(Page(2 * i + 1));
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    ReadAgain();
    int proven = 0;
    for (int i = 0; i <= 2 * kEach + 1; ++i) proven += page_proofs::Known(Page(i)) ? 1 : 0;
    EXPECT_EQ(proven, 2 * kEach + 1);
    EXPECT_EQ(FileSize(book.file("pageproof.bin")), 16 * (2 * kEach + 2));

    const pid_t killed = InOtherCopy([] {
        for (int i = 0;; ++i) page_proofs::Record(QStringLiteral("<p>%1</p>").arg(i));
    });
    ASSERT_GT(killed, 0);
    // Killed once it is well under way.
    const qint64 before = FileSize(book.file("pageproof.bin"));
    for (int wait = 0; wait < 500 && FileSize(book.file("pageproof.bin")) < before + 16 * 50; ++wait)
        ::usleep(10000);
    ::kill(killed, SIGKILL);
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ReadAgain();
    EXPECT_TRUE(page_proofs::Known(Page(0)));
    EXPECT_TRUE(page_proofs::Known(QStringLiteral("<p>0</p>")));
    page_proofs::Record(Page(-1));
    EXPECT_EQ(FileSize(book.file("pageproof.bin")) % 16, 0);
    ReadAgain();
    EXPECT_TRUE(page_proofs::Known(Page(-1)));
}

}  // namespace
