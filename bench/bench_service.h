#pragma once

// The page service as a process of its own (qentara_server, as `./dev server` runs it) on a benchmark's
// database, behind the door, and what the benchmarks of its bounds share: accounts registered through the
// door, an open tree of 5,000 members and batches of costly readings of it, callers that send such
// batches again and again, and other callers measured beside them. Run under pg_virtualenv.

#include <benchmark/benchmark.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "bench_server.h"
#include "door_client.h"

namespace bench_service {

using door_client::Connection;
using door_client::MillisecondsSince;
using Clock = std::chrono::steady_clock;
using bench_server::Authority;
using bench_server::Json;
using bench_server::LabelWithLoad;
using bench_server::Percentile;

constexpr int kTreeMembers = 5000;
constexpr int kTreeRoot = 900000;
constexpr int kReadingsEach = 100;

// The page service as a process of its own on the benchmark's database, and the door in front of it.
class ServiceProcess {
public:
    explicit ServiceProcess(bench_server::BenchServer& server) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // What it says of failures (a cancelled statement each time a caller hangs up) goes to a file: a
        // pipe nobody reads would stop it once full.
        process_.setStandardErrorFile(log_.filePath(QStringLiteral("pages.log")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGPASSWORD"), bench_server::kPagesPassword);
        process_.setProcessEnvironment(environment);
        const PgParams params = server.pagesParams();
        const QString socket = sockets_.socket(QStringLiteral("pages.sock"));
        process_.start(
            QStringLiteral(QENTARA_SERVER_PROGRAM),
            {QStringLiteral("--socket"), socket, QStringLiteral("--quiet"), QStringLiteral("--db-host"),
             qEnvironmentVariable("PGHOST"), QStringLiteral("--db-port"), qEnvironmentVariable("PGPORT"),
             QStringLiteral("--db-name"), params.dbname, QStringLiteral("--db-user"), params.user});
        QByteArray said;
        while (!said.contains("Community server pages on") && process_.waitForReadyRead(10000))
            said += process_.readAllStandardOutput();
        if (!said.contains("Community server pages on")) {
            error_ = "the page service did not start: " + process_.readAllStandardError().toStdString();
            return;
        }
        if (const QString failure = door_.start({socket}); !failure.isEmpty()) error_ = failure.toStdString();
    }
    ~ServiceProcess() {
        door_.stop();
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
    }

    const std::string& error() const { return error_; }
    int doorPort() const { return door_.port(); }
    // The service's resident memory now, in MB; with "VmHWM:" its highest since forgetPeak().
    double residentMb(const QByteArray& field = "VmRSS:") const {
        QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024;
        return -1;
    }
    void forgetPeak() const {
        std::ofstream(QStringLiteral("/proc/%1/clear_refs").arg(process_.processId()).toStdString()) << "5";
    }

private:
    QTemporaryDir log_;
    PageSocketFolder sockets_;
    QProcess process_;
    TestDoor door_;
    std::string error_;
};

inline bench_server::BenchServer& Server() {
    static bench_server::BenchServer server(QStringLiteral("bounds"));
    return server;
}

inline ServiceProcess& Service() {
    static ServiceProcess service(Server());
    return service;
}

// Registers an account open to the world from the address given; its credential, *account its id.
inline std::string Register(const QString& number, qint32* account, const std::string& source = "127.0.0.1") {
    Connection door;
    if (!door.open(Service().doorPort(), source, Authority())) return {};
    const door_client::Answer answer = door.post(
        "/door/logon", Json({{QStringLiteral("procedure"), QStringLiteral("sp_trylogon")},
                             {QStringLiteral("values"),
                              QJsonObject{{QStringLiteral("@z_user_no"), number},
                                          {QStringLiteral("@z_pswd"), QStringLiteral("digest")},
                                          {QStringLiteral("@z_pswd2"), QStringLiteral("digest2")},
                                          {QStringLiteral("@z_nick"), QStringLiteral("基准")},
                                          {QStringLiteral("@z_right"), QStringLiteral("1")},
                                          {QStringLiteral("@z_logon_type"), QStringLiteral("1")}}}}));
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(answer.body)).object();
    *account = reply.value(QStringLiteral("out")).toObject().value(QStringLiteral("@z_acc_id")).toInt();
    return reply.value(QStringLiteral("credential")).toString().toStdString();
}

// The 5,000-member tree of an account open to the world, planted once; "" or why not.
inline std::string PlantTree() {
    static const std::string error = [] {
        qint32 owner = 0;
        if (Register(QStringLiteral("tree-owner"), &owner).empty()) return std::string("no account");
        const PgResult planted = Server().admin().exec(
            QStringLiteral(
                "INSERT INTO members (filial_id, filial, sent_name, father_id, myacc_id) SELECT $1 + n, "
                "'树' || n, '树' || n, CASE WHEN n = 0 THEN NULL ELSE $1 + (n - 1) / 3 END, $2 FROM "
                "generate_series(0, $3 - 1) n"),
            {kTreeRoot, owner, kTreeMembers});
        Server().admin().exec(QStringLiteral("ANALYZE members"));
        return planted.ok ? std::string() : planted.error.toStdString();
    }();
    return error;
}

// The service, its door and the tree, or why the benchmark cannot run.
inline std::string Unready() {
    if (!Server().error().empty()) return Server().error();
    if (!Service().error().empty()) return Service().error();
    return PlantTree();
}

// A batch of readings of the whole 5,000-member tree, as anybody may send it (without a credential).
inline std::string CostlyBatch(int readings = kReadingsEach) {
    QJsonArray calls;
    for (int i = 0; i < readings; ++i)
        calls.append(QJsonObject{{QStringLiteral("procedure"), QStringLiteral("sp_GnSeekList2")},
                                 {QStringLiteral("values"),
                                  QJsonObject{{QStringLiteral("@myacc_id"), QStringLiteral("0")},
                                              {QStringLiteral("@myboy_id"), QString::number(kTreeRoot)}}}});
    return Json({{QStringLiteral("calls"), calls}});
}

// The POST of a body, written whole.
// The page service's statements running in the database now.
inline double ActivePageStatements() {
    return Server()
        .admin()
        .exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'qntzp_pages' AND "
                             "state = 'active'"))
        .rows.value(0)
        .value(0)
        .toDouble();
}

inline std::string PostOf(const std::string& path, const std::string& body) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Callers that send a costly batch (or another body to the path given) again and again, each on a
// connection of its own from its address, until stopped; what they were answered.
class CostlyCallers {
public:
    CostlyCallers(const std::vector<std::string>& sources, const std::string& batch,
                  const std::string& credential = {}, const std::string& path = "/door/calls") {
        for (const std::string& source : sources)
            threads_.emplace_back([this, source, batch, credential, path] {
                Connection door;
                while (running_) {
                    // A door that refuses connections is asked again shortly, not in a spin.
                    if (!door.open(Service().doorPort(), source, Authority(), 130)) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        continue;
                    }
                    const door_client::Answer answer = door.post(path, batch, credential);
                    ++(answer.status == 200 ? answered : answer.status == 503 ? busy : refused);
                    // A batch stopped at a bound (its answer's, or its time on a connection).
                    if (answer.status == 200 && answer.body.find(R"("state":"54000")") != std::string::npos)
                        ++stopped;
                }
            });
    }
    ~CostlyCallers() { stop(); }
    void stop() {
        running_ = false;
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    // Stops them and counts what they were answered, each count named with the prefix.
    void stopAndCount(benchmark::State& state, const std::string& prefix) {
        stop();
        state.counters[prefix + "answered"] = answered.load();
        state.counters[prefix + "busy_503"] = busy.load();
        state.counters[prefix + "refused"] = refused.load();
        state.counters[prefix + "stopped_at_a_bound"] = stopped.load();
    }

    std::atomic<int> answered{0}, busy{0}, refused{0}, stopped{0};

private:
    std::atomic<bool> running_{true};
    std::vector<std::thread> threads_;
};

// A request measured beside the costly ones, from an address of its own.
struct OtherCall {
    const char* what;
    std::function<door_client::Answer(Connection&)> ask;
};

// Each of the calls in turn, each on a new connection from an address of its own (one the door would
// close while it waited idle), 100 ms apart, once a run's iteration: the times of all from the request to
// its answer, the worst of each, the calls not answered 200, and the most statements of the page service
// running at once.
inline void MeasureOthers(benchmark::State& state, const std::vector<OtherCall>& calls, int firstSource) {
    std::vector<double> times, worst(calls.size(), 0);
    int failed = 0;
    double busiest = 0;
    for (auto _ : state) {
        double iteration = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            Connection door;
            if (!door.open(Service().doorPort(), "127.0.20." + std::to_string(firstSource + int(i)),
                           Authority()))
                return state.SkipWithError("no connection for another caller");
            const auto start = Clock::now();
            const door_client::Answer answer = calls[i].ask(door);
            const double ms = MillisecondsSince(start);
            if (answer.status != 200) ++failed;
            times.push_back(ms);
            worst[i] = std::max(worst[i], ms);
            iteration += ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        state.SetIterationTime(iteration / 1000);
        busiest = std::max(busiest, ActivePageStatements());
    }
    state.counters["failed"] = failed;
    state.counters["p50_ms"] = Percentile(times, 0.50);
    state.counters["worst_ms"] = Percentile(times, 1.0);
    for (size_t i = 0; i < calls.size(); ++i)
        state.counters[std::string("worst_ms_") + calls[i].what] = worst[i];
    state.counters["statements_at_once"] = busiest;
    if (failed > 0) state.SkipWithError("another caller was not answered");
}

inline std::vector<std::string> Sources(const std::string& prefix, int addresses, int each) {
    std::vector<std::string> sources;
    for (int a = 1; a <= addresses; ++a)
        for (int c = 0; c < each; ++c) sources.push_back(prefix + std::to_string(a));
    return sources;
}

// Each iteration, `callers` calls at once, each on a connection of its own from the address prefix + its
// number (from 1), opened before they all start together: the time of every call, and the service's
// highest memory over the iterations (rss_peak_mb).
inline std::vector<double> AllAtOnce(benchmark::State& state, int callers, const std::string& prefix,
                                     const std::function<void(int, Connection&)>& call) {
    std::vector<double> times;
    for (auto _ : state) {
        Service().forgetPeak();
        std::latch ready(callers + 1);
        std::vector<double> mine(size_t(callers), 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; ++i)
            threads.emplace_back([&, i] {
                Connection door;
                const bool open =
                    door.open(Service().doorPort(), prefix + std::to_string(i + 1), Authority(), 150);
                ready.arrive_and_wait();
                if (!open) return;
                const auto start = Clock::now();
                call(i, door);
                mine[size_t(i)] = MillisecondsSince(start);
            });
        ready.arrive_and_wait();
        for (std::thread& t : threads) t.join();
        times.insert(times.end(), mine.begin(), mine.end());
        state.SetIterationTime(*std::max_element(mine.begin(), mine.end()) / 1000);
        state.counters["rss_peak_mb"] =
            std::max(double(state.counters["rss_peak_mb"]), Service().residentMb("VmHWM:"));
    }
    return times;
}

// The median and the worst of the times, and how far the service's memory rose above where it stood
// before (rss_before_mb, rss_peak_mb).
inline void CountTimesAndMemory(benchmark::State& state, const std::vector<double>& times) {
    state.counters["rss_above_start_mb"] = state.counters["rss_peak_mb"] - state.counters["rss_before_mb"];
    state.counters["p50_ms"] = Percentile(times, 0.50);
    state.counters["worst_ms"] = Percentile(times, 1.0);
}

// A logged-on user's reading of one member of the tree, /door/open and a page, as others measured beside
// costly callers ask them.
inline std::vector<OtherCall> UserOpenAndPage(const std::string& credential) {
    const std::string reading =
        Json({{QStringLiteral("procedure"), QStringLiteral("sp_Getzpdata2")},
              {QStringLiteral("key"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
              {QStringLiteral("values"),
               QJsonObject{{QStringLiteral("@z_filial_id"), QString::number(kTreeRoot + 7)}}}});
    return {
        {"user",
         [reading, credential](Connection& door) { return door.post("/door/call", reading, credential); }},
        {"open", [](Connection& door) { return door.post("/door/open", "{}"); }},
        {"page", [](Connection& door) { return door.request("GET", "/flsh2/getgroupdetail.asp?gid=1"); }}};
}

}  // namespace bench_service
