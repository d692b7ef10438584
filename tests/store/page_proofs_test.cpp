#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "frame/builtin_seeds.h"
#include "frame/text_scramble.h"
#include "platform/settings_store.h"
#include "store/outside_page.h"
#include "store/page_proofs.h"
#include "store/page_tree.h"
#include "support/temp_book.h"

namespace {

const QString kKeySetting = QStringLiteral("page_proof_key");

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
    ASSERT_EQ(proofs.size(), 16);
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
    SaveSetting(kKeySetting, savedKey);
}

// A proof cut short by a crash goes, and the proofs before it still hold.
TEST(PageProofs, AProofCutShortGoes) {
    TempBook book;
    page_proofs::Record(QStringLiteral("<p>甲</p>"));
    TempBook elsewhere;  // the proofs are read again when the book comes back
    EXPECT_FALSE(page_proofs::Known(QStringLiteral("<p>甲</p>")));
    QFile file(book.file("pageproof.bin"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("torn");
    file.close();
    qputenv("QENTARA_HOME", book.path().toUtf8());
    EXPECT_TRUE(page_proofs::Known(QStringLiteral("<p>甲</p>")));
    page_proofs::Record(QStringLiteral("<p>乙</p>"));
    EXPECT_EQ(QFile(book.file("pageproof.bin")).size(), 32);
    qputenv("QENTARA_HOME", elsewhere.path().toUtf8());
}

}  // namespace
