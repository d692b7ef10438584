// What groups of callers can take from everybody else together, through the door in front of a page
// service that runs as its own process: other callers beside six accounts that each send four batches of
// costly readings at once, again and again, and beside four or six accounts that each send four costly
// single calls at once (the listing of a tree of 1,000,000 members); the service's memory while four readers
// ask at once for a member holding 240 MB of pictures; callers without a credential beside eight addresses
// that send costly single calls (the listing of a line of 16,000 generations); the listing of that line
// alone; and the service's memory while 64 bodies of 24 MB arrive at once. Each figure comes with the load
// average at its start. Run under pg_virtualenv (./dev bench does).
#include <benchmark/benchmark.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_service.h"
#include "bench_support.h"

namespace {

using namespace bench_service;

constexpr int kAccounts = 6;
constexpr int kBatchesEachAccount = 4;
constexpr int kCostlyReadings = 500;
constexpr int kLineTop = 2000000;
constexpr int kLineGenerations = 16000;
constexpr int kPictures = 20;
constexpr int kPictureBytes = 12 * 1024 * 1024 - 1;
constexpr int kAttackers = 8;
constexpr int kConnectionsEachAddress = 8;  // the door's bound
constexpr int kBodyMb = 24;
constexpr int kWideTop = 3000000;
constexpr int kWideAccounts = 5;
constexpr int kWideEach = 200000;  // an account's most

// A line of 16,000 generations open to the world, and a member of its owner holding 20 pictures of
// 12 MB; "" or why not.
std::string PlantLineAndPictures() {
    static const std::string error = [] {
        if (const std::string unready = Unready(); !unready.empty()) return unready;
        qint32 owner = 0;
        if (Register(QStringLiteral("line-owner"), &owner, "127.0.30.1").empty())
            return std::string("no account");
        PgConnection& admin = Server().admin();
        const PgResult line = admin.exec(
            QStringLiteral(
                "INSERT INTO members (filial_id, filial, sent_name, father_id, myacc_id) SELECT $1 + n, "
                "'线' || n, '线' || n, CASE WHEN n = 0 THEN NULL ELSE $1 + n - 1 END, $2 FROM "
                "generate_series(0, $3 - 1) n"),
            {kLineTop, owner, kLineGenerations});
        const PgResult pictures = admin.exec(
            QStringLiteral(
                "WITH m AS (INSERT INTO members (filial, sent_name, myacc_id) VALUES ('大图', '大图', $1) "
                "RETURNING filial_id) INSERT INTO member_images (filial_id, writer_id, imagepath, "
                "myimage) SELECT filial_id, $1, n || '.jpg', decode(repeat('5a', $2), 'hex') FROM m, "
                "generate_series(1, $3) n"),
            {owner, kPictureBytes, kPictures});
        admin.exec(QStringLiteral("ANALYZE members"));
        if (!line.ok) return line.error.toStdString();
        return pictures.ok ? std::string() : pictures.error.toStdString();
    }();
    return error;
}

// A tree of 1,000,000 members open to the world, 200,000 of each of five accounts (each at its most), three
// sons a father: its listing is the costliest reading a logged-on caller may send; "" or why not.
std::string PlantWideTree() {
    static const std::string error = [] {
        if (const std::string unready = Unready(); !unready.empty()) return unready;
        PgConnection& admin = Server().admin();
        // Counted once for each account afterwards: row by row, the one row of an account's totals would be
        // rewritten 200,000 times in the transaction.
        admin.exec(QStringLiteral("ALTER TABLE members DISABLE TRIGGER members_usage"));
        for (int a = 0; a < kWideAccounts; ++a) {
            qint32 owner = 0;
            if (Register(QStringLiteral("wide-%1").arg(a + 1), &owner, "127.0.37." + std::to_string(a + 1))
                    .empty())
                return std::string("no account");
            const PgResult members = admin.exec(
                QStringLiteral(
                    "INSERT INTO members (filial_id, filial, sent_name, father_id, myacc_id) SELECT $1 + n, "
                    "'宽' || n, '宽' || n, CASE WHEN n = 0 THEN NULL ELSE $1 + (n - 1) / 3 END, $2 FROM "
                    "generate_series($3::integer, $3::integer + $4::integer - 1) n"),
                {kWideTop, owner, a * kWideEach, kWideEach});
            const PgResult counted = admin.exec(
                QStringLiteral("INSERT INTO account_usage AS u (acc_id, members) VALUES ($1, $2) ON CONFLICT "
                               "(acc_id) DO UPDATE SET members = u.members + EXCLUDED.members"),
                {owner, kWideEach});
            if (!members.ok || !counted.ok) return (members.ok ? counted : members).error.toStdString();
        }
        admin.exec(QStringLiteral("ALTER TABLE members ENABLE TRIGGER members_usage"));
        admin.exec(QStringLiteral("ANALYZE members"));
        return std::string();
    }();
    return error;
}

std::string Listing(int top) {
    return Json(
        {{QStringLiteral("procedure"), QStringLiteral("sp_GnSeekList2")},
         {QStringLiteral("values"), QJsonObject{{QStringLiteral("@myacc_id"), QStringLiteral("0")},
                                                {QStringLiteral("@myboy_id"), QString::number(top)}}}});
}

std::string Pictures(const QString& after = {}) {
    QJsonObject values{{QStringLiteral("@z_filial"), QStringLiteral("大图")}};
    if (!after.isNull()) values.insert(QStringLiteral("@z_after"), after);
    return Json(
        {{QStringLiteral("procedure"), QStringLiteral("sp_GetImage")}, {QStringLiteral("values"), values}});
}

// A log-on of an account registered before, each time from an address of its own (the door lets one
// address log on 30 times a minute).
door_client::Answer LogOnFromAnewAddress() {
    static std::atomic<int> next{0};
    Connection door;
    if (!door.open(Service().doorPort(), door_client::SourceAddress(2000 + next++), Authority())) return {};
    return door.post("/door/logon",
                     Json({{QStringLiteral("procedure"), QStringLiteral("sp_trylogon")},
                           {QStringLiteral("values"),
                            QJsonObject{{QStringLiteral("@z_user_no"), QStringLiteral("logs-on")},
                                        {QStringLiteral("@z_pswd"), QStringLiteral("digest")},
                                        {QStringLiteral("@z_pswd2"), QStringLiteral("digest2")},
                                        {QStringLiteral("@z_nick"), QStringLiteral("基准")},
                                        {QStringLiteral("@z_right"), QStringLiteral("1")},
                                        {QStringLiteral("@z_logon_type"), QStringLiteral("1")}}}}));
}

// Accounts (names + their number), each from an address of its own (prefix + its number) with four
// connections that send the body with its credential to the path, again and again, from `settle` before
// the others are measured; beside them another account's reading, /door/open, a page and a log-on from
// fresh addresses. What the accounts were answered is counted under the counts' prefix.
void OthersBesideAccounts(benchmark::State& state, int accounts, const QString& names,
                          const std::string& prefix, const std::string& path, const std::string& body,
                          std::chrono::seconds settle, const std::string& counts) {
    qint32 account = 0;
    const std::string other = Register(QStringLiteral("beside-six"), &account, "127.0.30.2");
    if (other.empty() || Register(QStringLiteral("logs-on"), &account, "127.0.30.3").empty())
        return state.SkipWithError("no account");
    std::vector<std::unique_ptr<CostlyCallers>> costly;
    LabelWithLoad(state);
    for (int a = 1; a <= accounts; ++a) {
        const std::string source = prefix + std::to_string(a);
        const std::string credential = Register(names + QString::number(a), &account, source);
        if (credential.empty()) return state.SkipWithError("no account");
        costly.push_back(std::make_unique<CostlyCallers>(
            std::vector<std::string>(kBatchesEachAccount, source), body, credential, path));
    }
    std::this_thread::sleep_for(settle);
    std::vector<OtherCall> others = UserOpenAndPage(other);
    others.push_back({"logon", [](Connection&) { return LogOnFromAnewAddress(); }});
    MeasureOthers(state, others, 30);
    // What the costly work holds once its first round is long past.
    double later = 0;
    for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(100)))
        later = std::max(later, ActivePageStatements());
    state.counters["statements_at_once_10s_later"] = later;
    int answered = 0, stopped = 0, busy = 0, refused = 0;
    for (auto& callers : costly) {
        callers->stop();
        answered += callers->answered;
        stopped += callers->stopped;
        busy += callers->busy;
        refused += callers->refused;
    }
    state.counters[counts + "answered"] = answered;
    state.counters[counts + "stopped_at_a_bound"] = stopped;
    state.counters[counts + "busy_503"] = busy;
    state.counters[counts + "refused"] = refused;
}

// Six accounts sending a batch of 500 readings of the tree each, again and again.
void BM_OthersBesideSixAccountsSendingBatches(benchmark::State& state) {
    if (const std::string unready = Unready(); !unready.empty()) return state.SkipWithError(unready.c_str());
    OthersBesideAccounts(state, kAccounts, QStringLiteral("six-"), "127.0.31.", "/door/calls",
                         CostlyBatch(kCostlyReadings), std::chrono::seconds(5), "batches_");
}

// range(0) accounts sending the listing of the tree of 1,000,000 members as single calls, again and
// again, measured from their first round on (accounts new to the service); the listing alone before
// them (listing_alone_ms).
void BM_OthersBesideAccountsSendingCostlySingleCalls(benchmark::State& state) {
    if (const std::string unready = PlantWideTree(); !unready.empty())
        return state.SkipWithError(unready.c_str());
    const int accounts = int(state.range(0));
    {
        Connection door;
        qint32 account = 0;
        const std::string source = "127.0.37." + std::to_string(10 + accounts);
        const std::string credential = Register(QStringLiteral("alone-%1").arg(accounts), &account, source);
        if (!door.open(Service().doorPort(), source, Authority(), 60))
            return state.SkipWithError("no connection");
        const auto start = Clock::now();
        const door_client::Answer alone = door.post("/door/call", Listing(kWideTop), credential);
        state.counters["listing_alone_ms"] = MillisecondsSince(start);
        state.counters["listing_alone_status"] = alone.status;
    }
    OthersBesideAccounts(state, accounts, QStringLiteral("single-%1-").arg(accounts),
                         "127.0." + std::to_string(34 + accounts) + ".", "/door/call", Listing(kWideTop),
                         std::chrono::seconds(2), "listings_");
}

// Four readers at once, each from an address of its own, of a member holding 20 pictures of 12 MB:
// range(0) 0 asks for them all at once (as an older program does), 1 a part at a time as the program
// does, 2 as a download's batch of eight readings of the first part. The service's memory before and at
// its highest, the time of each reader, and what it was answered.
void BM_FourReadersOfAMembersPictures(benchmark::State& state) {
    if (const std::string unready = PlantLineAndPictures(); !unready.empty())
        return state.SkipWithError(unready.c_str());
    const int how = int(state.range(0));
    constexpr int kReaders = 4;
    state.counters["rss_before_mb"] = Service().residentMb();
    LabelWithLoad(state);
    std::atomic<int> whole{0}, refused{0}, pictures{0};
    const std::vector<double> times = AllAtOnce(state, kReaders, "127.0.33.", [&](int, Connection& door) {
        if (how == 0) {
            ++(door.post("/door/call", Pictures()).status == 422 ? refused : whole);
        } else if (how == 1) {
            QString after = QStringLiteral("0");
            for (int got = 0; got < kPictures;) {
                const door_client::Answer answer = door.post("/door/call", Pictures(after));
                const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(answer.body))
                                            .object()
                                            .value(QStringLiteral("rows"))
                                            .toArray();
                if (answer.status != 200 || rows.isEmpty()) break;
                got += int(rows.size());
                pictures += int(rows.size());
                after = QString::number(rows.last()[3].toInt());
                if (rows.last()[4].toInt() == 0) ++whole;
            }
        } else {
            std::string calls;
            for (int c = 0; c < 8; ++c) calls += (c ? "," : "") + Pictures(QStringLiteral("0"));
            const door_client::Answer answer = door.post("/door/calls", "{\"calls\":[" + calls + "]}");
            pictures += int(QJsonDocument::fromJson(QByteArray::fromStdString(answer.body))
                                .object()
                                .value(QStringLiteral("answers"))
                                .toArray()
                                .size());
            ++(answer.status == 200 ? whole : refused);
        }
    });
    CountTimesAndMemory(state, times);
    state.counters["answered_whole"] = whole.load();
    state.counters["refused_422"] = refused.load();
    state.counters["pictures_or_answers"] = pictures.load();
}

// The listing of a line of 16,000 generations without a credential, alone.
void BM_ListingOfALongLine(benchmark::State& state) {
    if (const std::string unready = PlantLineAndPictures(); !unready.empty())
        return state.SkipWithError(unready.c_str());
    Connection door;
    if (!door.open(Service().doorPort(), "127.0.34.1", Authority(), 60))
        return state.SkipWithError("no connection");
    LabelWithLoad(state);
    for (auto _ : state) {
        const auto start = Clock::now();
        const door_client::Answer answer = door.post("/door/call", Listing(kLineTop));
        state.SetIterationTime(MillisecondsSince(start) / 1000);
        state.counters["rows"] = double(QJsonDocument::fromJson(QByteArray::fromStdString(answer.body))
                                            .object()
                                            .value(QStringLiteral("rows"))
                                            .toArray()
                                            .size());
        if (answer.status != 200) return state.SkipWithError("the listing was refused");
    }
}

// Eight addresses, each with the door's eight connections, that send the listing of the line without a
// credential again and again; beside them what the program asks before log-on, as
// BM_CallersWithoutACredentialBesideAddressesSendingBatches measures it.
void BM_CallersWithoutACredentialBesideCostlyCalls(benchmark::State& state) {
    if (const std::string unready = PlantLineAndPictures(); !unready.empty())
        return state.SkipWithError(unready.c_str());
    LabelWithLoad(state);
    CostlyCallers costly(Sources("127.0.35.", kAttackers, kConnectionsEachAddress), Listing(kLineTop), {},
                         "/door/call");
    std::this_thread::sleep_for(std::chrono::seconds(8));
    const auto get = [](const char* target) {
        return [target](Connection& door) { return door.request("GET", target); };
    };
    MeasureOthers(state,
                  {{"open", [](Connection& door) { return door.post("/door/open", "{}"); }},
                   {"board", get("/flsh/getsvrinfo.asp?gsno=800018080")},
                   {"ebooks", get("/flsh2/getbooklist3.asp?bk_name=x")},
                   {"roots", get("/flsh2/get_zproot3.asp?accid=0")}},
                  40);
    costly.stopAndCount(state, "listings_");
}

// range(0) bodies of 24 MB at once (a picture's call without a credential), each from an address of its
// own: the service's memory before and at its highest, the time of each and what it was answered.
void BM_BodiesOfTwentyFourMegabytesAtOnce(benchmark::State& state) {
    if (const std::string unready = Unready(); !unready.empty()) return state.SkipWithError(unready.c_str());
    const int bodies = int(state.range(0));
    const std::string picture(size_t(kBodyMb) * 1024 * 1024 - 200, 'A');
    const std::string body = PostOf("/door/call", R"({"procedure":"sp_saveimage","values":{"@z_filial":"无",)"
                                                  R"("@z_imgpath":"a.jpg","@z_myimage":{"base64":")" +
                                                      picture + "\"}}}");
    state.counters["rss_before_mb"] = Service().residentMb();
    LabelWithLoad(state);
    std::atomic<int> refused{0}, busy{0}, other{0};
    const std::vector<double> times = AllAtOnce(state, bodies, "127.0.36.", [&](int, Connection& door) {
        const int status = door.send(body).status;
        ++(status == 422 ? refused : status == 503 ? busy : other);
    });
    CountTimesAndMemory(state, times);
    state.counters["refused_422"] = refused.load();
    state.counters["busy_503"] = busy.load();
    state.counters["other"] = other.load();
}

BENCHMARK(BM_OthersBesideSixAccountsSendingBatches)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(30);
BENCHMARK(BM_OthersBesideAccountsSendingCostlySingleCalls)
    ->Arg(4)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(120);
BENCHMARK(BM_FourReadersOfAMembersPictures)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK(BM_ListingOfALongLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CallersWithoutACredentialBesideCostlyCalls)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK(BM_BodiesOfTwentyFourMegabytesAtOnce)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

}  // namespace

QENTARA_BENCHMARK_MAIN()
