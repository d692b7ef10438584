// Writes the seed inputs of every fuzz target into the folder given, made by the program itself: a
// package exported from the seed book, a template file written by the template writer, the rows of the
// seed book, and replies in the server's formats.
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <cstdio>

#include "fuzz_support.h"
#include "member/template_files.h"

namespace {

// The folder is created first, and an existing file is truncated, so a second run overwrites the
// seeds. A file that cannot be opened is skipped without a message.
void Put(const QString& folder, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// Returns an empty array when the file cannot be read, which main treats as a package that was
// never written.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage, and 1 means the seed package failed.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    // The book must exist before BookFolder() or the export is used.
    fuzz_support::StartBook();
    const QString root = QString::fromLocal8Bit(argv[1]);

    const QString package = fuzz_support::BookFolder() + QStringLiteral("seed.mdb");
    // The package is exported into the book's temporary folder and then read back, so the seed
    // holds exactly what the program writes.
    fuzz_support::ExportSeedPackage(package);
    const QByteArray packageBytes = Read(package);
    if (packageBytes.isEmpty()) {
        std::fprintf(stderr, "the seed package was not written\n");
        return 1;
    }
    Put(root + "/package_file", "export.mdb", packageBytes);

    // Each line is one tab-separated row, and the rows deliberately carry different numbers of
    // fields.
    Put(root + "/package_rows", "family.txt",
        "王祖\t\t李氏\t1\t第1世\t<p>祖</p>\n王甲\t王祖\t\t1\n王乙\t王祖\t张氏\t2\t\t<p>乙</p>\tJPEG\n王丙\t王甲\n");
    Put(root + "/package_rows", "namesakes.txt", "王祖\t\n王甲\t王祖\n王甲[1]\t王祖\n王甲[2]\t王甲\n王甲\t王甲[1]\n");
    // The first two rows name each other as father, and the third row has a control byte where a
    // father would stand.
    Put(root + "/package_rows", "loop.txt", "甲\t乙\n乙\t甲\n丙\t\x01\n");

    const QString zpt = fuzz_support::BookFolder() + QStringLiteral("seed.Zpt");
    // Each entry holds two strings and two numbers; one label contains a double quote, which the
    // writer has to carry through.
    ZptFile::Write(zpt, {{QStringLiteral("filial"), QStringLiteral("默认"), 1, 1},
                         {QStringLiteral("boy_birthday"), QStringLiteral("默认"), 0, 2},
                         {QStringLiteral("mother"), QStringLiteral("带\"引号"), 1, 3}});
    Put(root + "/template_file", "written.Zpt", Read(zpt));

    Put(root + "/server_replies", "search.txt",
        "题名%!12%!王氏族谱%!作者%!a@b%!1.5%!3%!%!x%!k@~另一%!13%!李氏%!%!%!%!%!%!%!@~");
    Put(root + "/server_replies", "roots.txt", "王祖%1%王甲%2%");
    Put(root + "/server_replies", "group.txt", "15@~王某");
    Put(root + "/server_replies", "detail.txt", "王氏宗亲会@~王某@~12@~99");

    const QString page = QStringLiteral("<html><head><title>传</title></head><body background=\"bg.gif\">"
                                        "<script>go()</script><p>王甲生平</p><img src=\"p1.jpg\"></body></html>");
    Put(root + "/folder_page", "utf8.txt", "王甲 生平.htm\n" + page.toUtf8());
    // The name line contains {, ' and %, which the folder-page check rejects after cleaning. The
    // body is GB18030 bytes after a charset meta tag.
    Put(root + "/folder_page", "gb.txt",
        "{1}王乙's%.htm\n<meta charset=gb2312>" + QStringEncoder("GB18030").encode(page));
    // The uppercase .TXT suffix exercises the case-insensitive check, and the body adds a UTF-8
    // BOM, CRLF, a stray tag and an ampersand.
    Put(root + "/folder_page", "plain.txt", "家谱.TXT\n\xEF\xBB\xBF第一行<b>\r\n第二行 & 第三行");
    Put(root + "/outside_page", "page.htm", page.toUtf8());
    // Gives the placeholder picture in both slash styles, an onerror handler and each kind of link
    // that AllowedAddress accepts.
    Put(root + "/outside_page", "own.htm",
        "<table background='file://_app.path_\\a.jpg'><tr><td><img src=\"_app.path_/a.jpg\" onerror=x>"
        "<a href='#top'>t</a><a href='mailto:a@b'>m</a><a href=http://h/>w</a></table>"
        "<style>p{color:red}</style><p style='color:#333'>正文</p>");
    // Hides addresses in a comment, an svg set element, xmp text and a processing instruction, and
    // adds nested p, button and a elements that the parser restructures.
    Put(root + "/outside_page", "hidden.htm",
        "<!-- <x y=\"--><img src=http://h/a>\"--><svg><set attributeName=href to=http://h/b></svg>"
        "<xmp><img src=http://h/c></xmp><?x <img src=http://h/d>?><p><button><p>x</button>"
        "<a href=x><marquee><a href=y>z</a></marquee></a>");
    std::printf("seeds written to %s\n", argv[1]);
    return 0;
}
