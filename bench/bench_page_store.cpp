// Saving one member page with its pictures, in the calling order of the main window's page save.
#include <benchmark/benchmark.h>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "bench_support.h"
#include "frame/db_connections.h"
#include "platform/dao/dao_database.h"
#include "store/data_ops.h"
#include "store/outside_page.h"

namespace {

constexpr int kPictureBytes = 200 * 1024;

struct BenchBook {
    BenchBook() {
        bench_support::UseBookFolder();
        QDir().mkpath(pictures.path() + "/photos");
        for (int i = 1; i <= 3; ++i) {
            QByteArray bytes(kPictureBytes, Qt::Uninitialized);
            QRandomGenerator gen(i);
            for (char& c : bytes) c = char(gen.bounded(256));
            QFile f(QStringLiteral("%1/photos/p%2.jpg").arg(pictures.path()).arg(i));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            sources << QStringLiteral("file://%1/photos/p%2.jpg").arg(pictures.path()).arg(i);
        }
        page = QStringLiteral("<html><head><title>王氏</title></head><body>");
        for (int i = 1; i <= 3; ++i)
            page += QStringLiteral("<p><img src=\"file://_app.path_%1\\photos\\p%2.jpg\"></p>")
                        .arg(QString(pictures.path()).replace('/', '\\'))
                        .arg(i);
        for (int i = 0; i < 100; ++i)
            page += QStringLiteral("<p>先祖王公，字子明，号东山，生于嘉庆年间，卒于光绪年间。</p>");
        page += QStringLiteral("</body></html>");
    }
    QTemporaryDir pictures;
    QStringList sources;
    QString page;
};

BenchBook& Book() {
    static BenchBook book;
    return book;
}

void BM_SavePageWithThreePictures(benchmark::State& state) {
    BenchBook& book = Book();
    Cls数据操作 ops;
    const QString member = QStringLiteral("王一");
    for (auto _ : state) {
        ops.SaveAnyImage(QString(), true, member, false);
        for (const QString& source : book.sources)
            if (!ops.SaveAnyImage(source, false, member, false)) state.SkipWithError("picture not stored");
        QString html = book.page;
        ops.SaveAnyHtml(html, member);
    }
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SavePageWithThreePictures)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cleaning every page from outside goes through (a package, a download, the site, the e-book and the
// printed book): a page of range(0) paragraphs, each with a picture the member brings, a picture on the
// web and a web link. 1,000 paragraphs make a page of about 200 KB.
void BM_CleanOutsidePage(benchmark::State& state) {
    const QString paragraph = QStringLiteral(
        "<p style=\"color:#333\">先祖王公，字子明，号东山，生于嘉庆年间，卒于光绪年间。"
        "<img src=\"file://_app.path_\\p%1.jpg\" width=200><img src=\"http://127.0.0.1:9/w%1.jpg\">"
        "<a href=\"http://example.com/%1\">传</a></p>");
    QString page = QStringLiteral("<html><head></head><body background=\"file://_app.bg_\\bg.jpg\">");
    QStringList pictures{QStringLiteral("file://_app.bg_\\bg.jpg")};
    for (int i = 0; i < state.range(0); ++i) {
        page += paragraph.arg(i);
        pictures << QStringLiteral("file://_app.path_\\p%1.jpg").arg(i);
    }
    page += QStringLiteral("</body></html>");
    for (auto _ : state) benchmark::DoNotOptimize(outside_page::Cleaned(page, pictures));
    state.counters["page_KB"] = double(page.toUtf8().size()) / 1024;
}
BENCHMARK(BM_CleanOutsidePage)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->ArgName("paragraphs")
    ->Unit(benchmark::kMicrosecond);

// A package's pages as the import cleans them: 10,000 pages of eight paragraphs, one in five with a
// picture the member brings.
void BM_CleanPackagePages(benchmark::State& state) {
    const QString text =
        QStringLiteral("<p>先祖王公，字子明，号东山，生于嘉庆年间，卒于光绪年间。</p>").repeated(8);
    QStringList pages;
    for (int i = 0; i < 10000; ++i)
        pages << QStringLiteral("<html><head></head><body>") + text +
                     (i % 5 ? QString() : QStringLiteral("<img src=\"file://_app.path_\\p%1.jpg\">").arg(i)) +
                     QStringLiteral("</body></html>");
    for (auto _ : state)
        for (int i = 0; i < pages.size(); ++i)
            benchmark::DoNotOptimize(outside_page::Cleaned(
                pages[i],
                i % 5 ? QStringList() : QStringList{QStringLiteral("file://_app.path_\\p%1.jpg").arg(i)}));
    state.counters["pages/s"] =
        benchmark::Counter(double(pages.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CleanPackagePages)->Unit(benchmark::kMillisecond);

// Pages whose formatting elements the parser would open again by the million, within every limit on
// their size, tags and nesting: range(0) picks the shape. Each keeps its text in time and memory
// proportional to its size.
QString FormattingPage(int shape) {
    QString page;
    if (shape < 3) {
        const int times = shape == 0 ? 4000 : shape == 1 ? 6000 : 16000;
        for (int i = 0; i < times; ++i) page += QStringLiteral("<div><b id=%1></div>").arg(i);
        return page;
    }
    page = QStringLiteral("<p>");
    for (int i = 0; i < 400; ++i) page += QStringLiteral("<b id=%1>").arg(i);
    return page + QStringLiteral("<p>x").repeated(20000);
}

void BM_ReadFormattingPage(benchmark::State& state) {
    const QString page = FormattingPage(int(state.range(0)));
    bench_support::ResetPeak();
    qsizetype kept = 0;
    for (auto _ : state) kept = outside_page::Cleaned(page, {}).size();
    state.counters["page_KB"] = double(page.toUtf8().size()) / 1024;
    state.counters["kept_chars"] = double(kept);
    state.counters["peak_MB"] = bench_support::PeakMegabytes();
}
// 0-2: <div><b id=K></div> 4,000, 6,000 and 16,000 times; 3: <p>, 400 <b id=K>, then <p>x 20,000 times.
BENCHMARK(BM_ReadFormattingPage)->DenseRange(0, 3)->ArgName("shape")->Unit(benchmark::kMillisecond);

}  // namespace

QENTARA_BENCHMARK_MAIN()
