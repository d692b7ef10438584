// What an account's size costs the server, through the door as the world and the program reach it: the
// public page "/logonx.aspx" of an account open to the world (1,000 and 200,000 members in families of
// four sons, and 200,000 sons of one father), and an officer expelling an account that had opened its
// members to the association (20,000 and 60,000 members, each with a page text and every tenth with a
// picture), whose members pass to the officer. Each figure comes with the load average at its start. Run
// under pg_virtualenv (./dev bench does).
#include <benchmark/benchmark.h>

#include "bench_server.h"
#include "bench_support.h"
#include "door_client.h"

namespace {

using bench_server::LabelWithLoad;
using door_client::MillisecondsSince;
using Clock = std::chrono::steady_clock;

// Members are written in statements of this many: the totals' triggers fire once per row.
constexpr int kRowsPerStatement = 2000;

bench_server::BenchServer& Server() {
    static bench_server::BenchServer server(QStringLiteral("accounts"));
    static const QString door = server.error().empty() ? server.startDoor() : QString();
    if (!server.error().empty() || !door.isEmpty())
        qFatal("no server: %s%s", server.error().c_str(), qPrintable(door));
    return server;
}

// Registers (or logs on) the account through the door: its id, *credential the log-on's.
qint32 Account(const QString& number, int level, QString* credential = nullptr) {
    Server();
    auto connection = bench_server::OpenConnection();
    ServerCommand cmd(connection.get());
    const qint32 id = bench_server::LogOn(cmd, number, level);
    if (credential) *credential = connection->credential();
    return id;
}

// Whether the statement went through; a failure is said on stderr.
bool Exec(const QString& sql, const QList<QVariant>& params = {}) {
    const PgResult done = Server().admin().exec(sql, params);
    if (!done.ok) std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(done.error));
    return done.ok;
}

// `members` members of the account as a branch upload leaves them, fathers first: member i (from 1) is
// the son of member (i - 2) / sons + 1, or of member 1 alone when `sons` is 0; ids from `base`.
bool Plant(qint32 account, int members, int sons, int base) {
    for (int from = 1; from <= members; from += kRowsPerStatement)
        if (!Exec(QStringLiteral(
                      "INSERT INTO members (filial_id, filial, sent_name, father, father_id, myacc_id, "
                      "boy_sort) SELECT $1 + i, 'b' || $1 || '-' || i, 'b' || $1 || '-' || i, CASE WHEN "
                      "i = 1 THEN '' ELSE 'b' || $1 || '-' || f END, CASE WHEN i = 1 THEN NULL ELSE $1 "
                      "+ f END, $2, i % 7 FROM generate_series($3::integer, $4::integer) i, LATERAL "
                      "(SELECT CASE WHEN $5 = 0 THEN 1 ELSE (i - 2) / $5 + 1 END AS f) father"),
                  {base, account, from, std::min(from + kRowsPerStatement - 1, members), sons}))
            return false;
    return Exec(QStringLiteral("ANALYZE members"));
}

// The public page of an account of range(0) members in families of range(1) sons (0: every member a son
// of the first): the time from the request to the whole page.
void BM_PublicPage(benchmark::State& state) {
    const int members = int(state.range(0)), sons = int(state.range(1));
    const qint32 account = Account(QStringLiteral("public-%1-%2").arg(members).arg(sons), 1);
    if (!Plant(account, members, sons, account * 1000000)) return state.SkipWithError("no members");
    door_client::Connection door;
    if (!door.open(Server().door()->port(), "127.0.0.1", bench_server::Authority()))
        return state.SkipWithError("no connection to the door");
    const std::string target = "/logonx.aspx?id=" + std::to_string(account);
    door.request("GET", target);  // the connection's plans made once
    LabelWithLoad(state);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        const door_client::Answer page = door.request("GET", target);
        const double ms = MillisecondsSince(start);
        if (page.status != 200 || page.body.find("<table>") == std::string::npos)
            return state.SkipWithError("no page of the account's members");
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["p50_ms"] = bench_server::Percentile(times, 0.5);
}

// An officer expels an account of range(0) members that it had opened to the association; each member has
// a page text of 200 bytes, every tenth a picture of 1,000, all written by the account. The figure is the
// time of the expelling page through the door, which must answer within its 25 s.
void BM_ExpelOpenAccount(benchmark::State& state) {
    const int members = int(state.range(0));
    QString credential;
    const qint32 officer = Account(QStringLiteral("officer-%1").arg(members), 0, &credential);
    const qint32 expelled = Account(QStringLiteral("expelled-%1").arg(members), 2);
    const qint32 group = officer;
    const int base = expelled * 1000000;
    bool planted =
        Exec(QStringLiteral("INSERT INTO clan_groups (group_id, group_name, creator_id) VALUES ($1::integer, "
                            "'会' || $1::integer, $1::integer)"),
             {group}) &&
        Exec(QStringLiteral("UPDATE accounts SET group_id = $1, position_id = 9 WHERE acc_id = $1"),
             {officer}) &&
        Exec(QStringLiteral("UPDATE accounts SET group_id = $1, position_id = 1 WHERE acc_id = $2"),
             {group, expelled}) &&
        Plant(expelled, members, 4, base);
    for (int from = 1; planted && from <= members; from += kRowsPerStatement) {
        const int to = std::min(from + kRowsPerStatement - 1, members);
        planted =
            Exec(QStringLiteral(
                     "INSERT INTO member_stories (filial_id, hisdescript, writer_id) SELECT $1 + i, "
                     "repeat('p', 200), $2 FROM generate_series($3::integer, $4::integer) i"),
                 {base, expelled, from, to}) &&
            Exec(QStringLiteral("INSERT INTO member_images (filial_id, imagepath, myimage, writer_id) SELECT "
                                "$1 + i, 'a.jpg', convert_to(repeat('x', 1000), 'UTF8'), $2 FROM "
                                "generate_series($3::integer, $4::integer) i WHERE i % 10 = 0"),
                 {base, expelled, from, to});
    }
    if (!planted) return state.SkipWithError("no association or members");
    door_client::Connection door;
    if (!door.open(Server().door()->port(), "127.0.0.1", bench_server::Authority()))
        return state.SkipWithError("no connection to the door");
    LabelWithLoad(state);
    for (auto _ : state) {
        const auto start = Clock::now();
        const door_client::Answer answer =
            door.request("GET",
                         "/flsh2/TiOutgroup.asp?accid=" + std::to_string(expelled) +
                             "&gid=" + std::to_string(group) + "&myaccid=" + std::to_string(officer),
                         {}, credential.toStdString());
        const double ms = MillisecondsSince(start);
        state.SetIterationTime(ms / 1000);
        state.counters["status"] = answer.status;
        if (answer.status != 200 || answer.body != std::to_string(officer))
            state.SkipWithError(
                ("not expelled: " + std::to_string(answer.status) + " " + answer.body).c_str());
    }
    const QStringList counted = Server()
                                    .admin()
                                    .exec(QStringLiteral("SELECT members, stored_bytes FROM account_usage "
                                                         "WHERE acc_id = $1"),
                                          {officer})
                                    .rows.value(0);
    state.counters["officer_members"] = counted.value(0).toDouble();
    state.counters["officer_bytes"] = counted.value(1).toDouble();
}

BENCHMARK(BM_PublicPage)
    ->Args({1000, 4})
    ->Args({200000, 4})
    ->Args({200000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(50);
BENCHMARK(BM_ExpelOpenAccount)
    ->Arg(20000)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

QENTARA_BENCHMARK_MAIN()
