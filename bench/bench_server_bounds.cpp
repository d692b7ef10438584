// What a few requests can take from everybody else, through the door in front of a page service that runs
// as its own process (qentara_server, as `./dev server` runs it): normal requests beside batches of costly
// readings that their callers drop after half a second and batches that their callers hold; other callers
// beside one account that sends such batches from 32 addresses, and callers without a credential beside a
// few addresses that send them without one; sixteen bodies of 20 MB with 1.4 million keys each at once,
// and sixteen batches of 500 readings (answers of 27 MB) at once, with the service's memory. Each figure
// comes with the load average at its start. Run under pg_virtualenv (./dev bench does).
#include <benchmark/benchmark.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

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

constexpr int kDroppers = 40;
constexpr int kHolders = 32;  // eight from each of four addresses
constexpr int kBodyKeys = 1400000;
constexpr int kAccountAddresses = 32;
constexpr int kConnectionsEachAddress = 8;  // the door's bound
constexpr int kLongBatchReadings = 500;
constexpr int kLongBatches = 16;

// A logged-on user's reading of one member from an address of its own, beside 40 callers from one address
// that send a batch of 100 readings of a 5,000-member tree and hang up after half a second, again and
// again, and 32 callers from four addresses that send such batches and wait for the answers, again and
// again. The figure is the user's time.
void BM_NormalRequestBesideDroppedAndHeldBatches(benchmark::State& state) {
    if (const std::string unready = Unready(); !unready.empty()) return state.SkipWithError(unready.c_str());
    qint32 reader = 0;
    const std::string credential = Register(QStringLiteral("reader"), &reader);
    if (credential.empty()) return state.SkipWithError("no account");
    const std::string batch = PostOf("/door/calls", CostlyBatch());

    LabelWithLoad(state);
    std::atomic<bool> running{true};
    std::atomic<int> dropped{0}, heldAnswered{0}, heldBusy{0}, heldRefused{0};
    std::vector<std::thread> costly;
    for (int i = 0; i < kDroppers; ++i)
        costly.emplace_back([&] {
            while (running) {
                Connection door;
                if (!door.open(Service().doorPort(), "127.0.7.1", Authority()) || !door.write(batch))
                    continue;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                ++dropped;
            }
        });
    for (int i = 0; i < kHolders; ++i)
        costly.emplace_back([&, i] {
            const std::string source = "127.0.8." + std::to_string(1 + i % 4);
            Connection door;
            while (running) {
                if (!door.open(Service().doorPort(), source, Authority(), 120)) continue;
                const door_client::Answer answer = door.post("/door/calls", CostlyBatch());
                if (answer.status == 200)
                    ++heldAnswered;
                else if (answer.status == 503)
                    ++heldBusy;
                else
                    ++heldRefused;
            }
        });
    // Until the costly work has taken what it can.
    std::this_thread::sleep_for(std::chrono::seconds(5));

    Connection user;
    if (!user.open(Service().doorPort(), "127.0.9.1", Authority()))
        return state.SkipWithError("no connection for the user");
    const std::string reading =
        Json({{QStringLiteral("procedure"), QStringLiteral("sp_Getzpdata2")},
              {QStringLiteral("key"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
              {QStringLiteral("values"),
               QJsonObject{{QStringLiteral("@z_filial_id"), QString::number(kTreeRoot + 7)}}}});
    std::vector<double> times;
    int failed = 0;
    double busiest = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const door_client::Answer answer = user.post("/door/call", reading, credential);
        const double ms = MillisecondsSince(start);
        if (answer.status != 200) ++failed;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
        busiest = std::max(busiest, ActivePageStatements());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    running = false;
    for (std::thread& t : costly) t.join();
    state.counters["failed"] = failed;
    state.counters["p50_ms"] = Percentile(times, 0.50);
    state.counters["worst_ms"] = Percentile(times, 1.0);
    state.counters["costly_statements_at_once"] = busiest;
    state.counters["batches_dropped"] = dropped.load();
    state.counters["held_batches_answered"] = heldAnswered.load();
    state.counters["held_batches_busy_503"] = heldBusy.load();
    state.counters["held_batches_refused"] = heldRefused.load();
    if (failed > 0) state.SkipWithError("the user was refused");
}

// Calls at once (one, then sixteen), each a body of 20 MB naming 1.4 million values, each from an address
// of its own: the time of each, from its first byte to its answer, and the service's memory afterwards.
void BM_BodiesOfManyKeys(benchmark::State& state) {
    const int bodies = int(state.range(0));
    if (!Server().error().empty()) return state.SkipWithError(Server().error().c_str());
    if (!Service().error().empty()) return state.SkipWithError(Service().error().c_str());
    std::string values;
    values.reserve(size_t(kBodyKeys) * 16);
    for (int k = 0; k < kBodyKeys; ++k)
        values += (k ? ",\"k" : "\"k") + std::to_string(1000000 + k) + "\":\"1\"";
    const std::string body =
        PostOf("/door/call", R"({"procedure":"sp_Getzpdata2","key":"k","values":{)" + values + "}}");
    values.clear();
    state.counters["body_mb"] = double(body.size()) / (1024 * 1024);
    state.counters["rss_before_mb"] = Service().residentMb();
    LabelWithLoad(state);
    std::atomic<int> refused{0}, other{0};
    const std::vector<double> times = AllAtOnce(state, bodies, "127.0.10.", [&](int, Connection& door) {
        const int status = door.send(body).status;
        ++(status >= 400 && status < 500 ? refused : other);
    });
    // What the service keeps once the bodies are gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    state.counters["rss_after_mb"] = Service().residentMb();
    state.counters["p50_ms"] = Percentile(times, 0.50);
    state.counters["worst_ms"] = Percentile(times, 1.0);
    state.counters["refused_4xx"] = refused.load();
    if (other > 0) state.SkipWithError("a body was not refused");
}

// One account logged on from 32 addresses, each sending a batch of 100 readings of the tree with its
// credential and waiting for the answer, again and again; beside it another account's reading, the call
// the program makes before log-on (/door/open) and a page, each from an address of its own.
void BM_OthersBesideOneAccountFromManyAddresses(benchmark::State& state) {
    if (const std::string unready = Unready(); !unready.empty()) return state.SkipWithError(unready.c_str());
    qint32 greedy = 0, other = 0;
    const std::string greedyCredential = Register(QStringLiteral("many-addresses"), &greedy, "127.0.16.1");
    const std::string otherCredential = Register(QStringLiteral("beside-it"), &other, "127.0.16.2");
    if (greedyCredential.empty() || otherCredential.empty()) return state.SkipWithError("no account");
    LabelWithLoad(state);
    CostlyCallers costly(Sources("127.0.11.", kAccountAddresses, 1), CostlyBatch(), greedyCredential);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    MeasureOthers(state, UserOpenAndPage(otherCredential), 1);
    costly.stopAndCount(state, "account_batches_");
}

// range(0) addresses, each with the door's eight connections, sending batches of 100 readings of the
// tree without a credential, again and again; beside them what the program asks before log-on, each in
// turn from an address of its own: /door/open, the board, the e-book catalogue, the association list,
// the book roots open to the world and the public page.
void BM_CallersWithoutACredentialBesideAddressesSendingBatches(benchmark::State& state) {
    if (const std::string unready = Unready(); !unready.empty()) return state.SkipWithError(unready.c_str());
    static qint32 open = 0;
    if (open == 0 && Register(QStringLiteral("public-page"), &open, "127.0.16.3").empty())
        return state.SkipWithError("no account");
    LabelWithLoad(state);
    CostlyCallers costly(Sources("127.0.13.", int(state.range(0)), kConnectionsEachAddress), CostlyBatch());
    // Until each address holds what it may: batches beyond an address's share end within their 5 s.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    const std::string groups = Json({{QStringLiteral("procedure"), QStringLiteral("sp_GetGroupList")},
                                     {QStringLiteral("values"), QJsonObject{}}});
    const std::string publicPage = "/logonx.aspx?id=" + std::to_string(open);
    const auto get = [](const char* target) {
        return [target](Connection& door) { return door.request("GET", target); };
    };
    MeasureOthers(state,
                  {{"open", [](Connection& door) { return door.post("/door/open", "{}"); }},
                   {"board", get("/flsh/getsvrinfo.asp?gsno=800018080")},
                   {"ebooks", get("/flsh2/getbooklist3.asp?bk_name=x")},
                   {"groups", [&](Connection& door) { return door.post("/door/call", groups); }},
                   {"roots", get("/flsh2/get_zproot3.asp?accid=0")},
                   {"public", [&](Connection& door) { return door.request("GET", publicPage); }}},
                  10);
    costly.stopAndCount(state, "batches_");
}

// range(0) batches at once, each of 500 readings of the tree (an answer of 27 MB), each from an account
// and an address of its own: the time of each, and the service's memory before, at its highest and after.
// A batch whose work passes an account's budget on its connection answers what it did as at its bound:
// counted apart, with the readings it answered.
void BM_BatchesOfFiveHundredReadingsAtOnce(benchmark::State& state) {
    if (const std::string unready = Unready(); !unready.empty()) return state.SkipWithError(unready.c_str());
    const int batches = int(state.range(0));
    static std::vector<std::string> credentials;
    while (int(credentials.size()) < batches) {
        qint32 account = 0;
        const int n = int(credentials.size());
        credentials.push_back(
            Register(QStringLiteral("long-batch-%1").arg(n), &account, "127.0.17." + std::to_string(n + 1)));
        if (credentials.back().empty()) return state.SkipWithError("no account");
    }
    const std::string batch = CostlyBatch(kLongBatchReadings);
    state.counters["rss_before_mb"] = Service().residentMb();
    LabelWithLoad(state);
    double answerMb = 0;
    int failed = 0, stopped = 0, stoppedAnswers = 0;
    std::mutex counting;
    const std::vector<double> times = AllAtOnce(state, batches, "127.0.18.", [&](int i, Connection& door) {
        const door_client::Answer answer = door.post("/door/calls", batch, credentials[size_t(i)]);
        const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(answer.body)).object();
        const qsizetype answered = reply.value(QStringLiteral("answers")).toArray().size();
        std::lock_guard lock(counting);
        if (answer.status == 200 && answered < kLongBatchReadings &&
            reply[QStringLiteral("failure")][QStringLiteral("reply")][QStringLiteral("state")] ==
                QStringLiteral("54000")) {
            ++stopped;
            stoppedAnswers += int(answered);
        } else if (answer.status != 200 || answered != kLongBatchReadings) {
            ++failed;
        }
        answerMb = std::max(answerMb, double(answer.body.size()) / (1024 * 1024));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    state.counters["rss_after_mb"] = Service().residentMb();
    state.counters["answer_mb"] = answerMb;
    state.counters["p50_ms"] = Percentile(times, 0.50);
    state.counters["worst_ms"] = Percentile(times, 1.0);
    state.counters["failed"] = failed;
    state.counters["stopped_at_budget"] = stopped;
    state.counters["readings_of_those_stopped"] = stoppedAnswers;
    if (failed > 0) state.SkipWithError("a batch was neither answered whole nor stopped at its budget");
}

BENCHMARK(BM_NormalRequestBesideDroppedAndHeldBatches)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(100);
BENCHMARK(BM_BodiesOfManyKeys)
    ->Arg(1)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_OthersBesideOneAccountFromManyAddresses)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);
BENCHMARK(BM_CallersWithoutACredentialBesideAddressesSendingBatches)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);
BENCHMARK(BM_BatchesOfFiveHundredReadingsAtOnce)
    ->Arg(1)
    ->Arg(kLongBatches)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

QENTARA_BENCHMARK_MAIN()
