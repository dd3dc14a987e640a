/*
 * Runs small made-up jobs through the decode pool and its slots, and checks where they run, which
 * results arrive, and in what order. A job runs on a pool thread, or on the UI thread when no
 * thread can be had. Its result is queued for the UI thread and reaches the callback only once
 * events are handled, so what a test checks before it calls waitForPictures sees nothing delivered
 * yet. Jobs are recognised by a number carried in the picture or the failure text. The pool is
 * shared by the whole process, so counters are compared with values read beforehand, and each test
 * ends with the pool stopped.
 */
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "frtest.h"
#include "pictures/decodepool.h"
#include "pictures/decodeslot.h"

using namespace std::chrono_literals;

namespace {

// A picture that says which job made it.
QImage tagged(int job)
{
    // Filled and not null, so it counts as a decoded picture. The number travels as image text,
    // which tells two otherwise identical pictures apart.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setText(QStringLiteral("job"), QString::number(job));
    return image;
}

// A null picture or a failure gives -1. A picture that lacks the text reads as 0, the same as
// tagged(0), so tests that must tell jobs apart use other numbers.
int tagOf(const QImage& image) { return image.isNull() ? -1 : image.text(QStringLiteral("job")).toInt(); }
int tagOf(const fr::DecodeResult& result) { return result ? tagOf(*result) : -1; }

// Opened once by the test; jobs wait on it for a bounded time, so a fault fails rather than hangs.
class Gate {
public:
    void open()
    {
        {
            // The flag changes under the mutex so that a waiter cannot check it, find it false,
            // and then miss the wake-up before it sleeps. The notification comes after the unlock,
            // so a woken waiter finds the mutex free.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Returns false when the limit passes first. The gate never closes again, so late waiters
    // return at once and one open serves them all.
    bool wait(std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Loops as a decoder does between its checks, until cancelled or released.
bool runUntilCancelled(fr::WorkMeter& meter, const std::atomic<bool>& released, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!meter.cancelled() && !released && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    // Reports the meter's state, not what ended the loop: a release or the time limit gives false,
    // unless a cancel has come in as well.
    return meter.cancelled();
}

// Polls the predicate, which is tested at least once whatever the limit. It blocks the calling
// thread, be that the UI thread or, in sideWork, a job's own.
template <typename Predicate>
bool spinUntil(Predicate done, std::chrono::milliseconds limit = 10s)
{
    // Without processing events: a result handed over stays queued for the UI thread.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// Declared after the locals that jobs use: when a check fails and the test leaves early, the
// jobs end before those locals go.
struct StopDecodesOnExit {
    // Locals are destroyed in reverse order, so an instance declared last runs this first, while
    // the gates, mutexes and counters that jobs hold by reference still exist.
    ~StopDecodesOnExit() { fr::shutdownDecodePool(); }
};

// Also called inside jobs, to find out whether they run beside the UI thread or on it.
bool onUiThread() { return QThread::currentThread() == qApp->thread(); }

int cores() { return fr::decodeThreadLimit(); } // the threads the pool may start

// How the job in deliversOnTheUiThread ends. The last one returns a null picture without any
// failure, which the pool is expected to turn into one.
enum class Outcome { Picture, Failure, OutOfMemory, Exception, NullWithoutReason };
// Where the first job is when the action strikes: held behind another job, looping on its thread,
// or ended with its result not yet handed over.
enum class Stage { Queued, Running, Posted };
enum class Action { CancelTicket, NewJobInSlot, SlotDestroyed, ContextDestroyed };
enum class Limit { AddressSpace, ProcessCount };

} // namespace

// Lets the enums be stored in test data columns. The macro specialises a template of Qt's, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Stage)
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Limit)

class DecodePoolTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and every data row, failed ones too. A limit of
    // 0 lifts the caps that tests set; sideWork passes the same value for its row with a thread to
    // spare. Stopping the pool means the next test begins with no threads, which runsInParallel
    // checks.
    void cleanup()
    {
        fr::setDecodeThreadLimit(0);
        fr::shutdownDecodePool();
    }
    void deliversOnTheUiThread_data();
    void deliversOnTheUiThread();
    void runsInParallel();
    void startsInOrderAndSkipsCancelled();
    void cancelling_data();
    void cancelling();
    void laterJobDecides_data();
    void laterJobDecides();
    void lastChoiceWins();
    void shutdown_data();
    void shutdown();
    void noThreadCanStart_data();
    void noThreadCanStart();
    void failedForMemoryRunsAgainAlone();
    void sideWork_data();
    void sideWork();
};

void DecodePoolTest::deliversOnTheUiThread_data()
{
    // For each way of ending, whether the result counts as a picture and the exact reason it
    // gives; a picture's reason is empty.
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("why");
    QTest::newRow("picture") << Outcome::Picture << true << QString();
    QTest::newRow("failure keeps its reason") << Outcome::Failure << false << QStringLiteral("damaged data");
    QTest::newRow("bad_alloc") << Outcome::OutOfMemory << false << QStringLiteral("not enough memory");
    QTest::newRow("other exception") << Outcome::Exception << false << QStringLiteral("decoder gave up");
    QTest::newRow("null without a reason") << Outcome::NullWithoutReason << false << QStringLiteral("cannot be decoded");
}

void DecodePoolTest::deliversOnTheUiThread()
{
    QFETCH(Outcome, outcome);
    QFETCH(bool, picture);
    QFETCH(QString, why);
    QObject context;
    // Atomic because the job writes it on another thread. The variables below it are touched only
    // by the callback and this function, both on the UI thread.
    std::atomic<bool> ranBeside{false};
    int calls = 0;
    bool calledOnUi = false;
    std::optional<fr::DecodeResult> got;
    const StopDecodesOnExit stop;
    const fr::DecodeTicket ticket = fr::submitDecode(
        &context,
        [&](fr::WorkMeter&) -> fr::DecodeResult {
            ranBeside = !onUiThread();
            switch (outcome) {
            case Outcome::Picture: return tagged(7);
            case Outcome::Failure: return fr::Failure{QStringLiteral("damaged data")};
            // Neither exception may escape the thread, as that would end the process. The pool is
            // to hand them over as failures, with its own text for bad_alloc and the what() text
            // for the other.
            case Outcome::OutOfMemory: throw std::bad_alloc();
            case Outcome::Exception: throw std::runtime_error("decoder gave up");
            case Outcome::NullWithoutReason: return QImage();
            }
            return QImage();
        },
        [&](fr::DecodeResult r) {
            ++calls;
            calledOnUi = onUiThread();
            got = std::move(r);
        });
    QCOMPARE(calls, 0); // never inside submit
    // Holds even if the job has already ended, since the result cannot be handed over until this
    // thread handles events.
    QVERIFY(ticket.pending());
    QVERIFY(fr::test::waitForPictures());
    QCOMPARE(calls, 1);
    QVERIFY(calledOnUi);
    QVERIFY(ranBeside);
    QVERIFY(!ticket.pending());
    // The check that there was one call comes earlier and leaves the test on failure, so the
    // optional is known to hold a result here.
    QCOMPARE(got->ok(), picture);
    if (picture)
        QCOMPARE(tagOf(*got), 7);
    QCOMPARE(got->why(), why);
}

void DecodePoolTest::runsInParallel()
{
    // At most eight jobs take part, however many threads the pool may start, and never more than
    // can run at once; one more would wait in the queue while the others wait for it.
    const int n = std::min(cores(), 8);
    if (n < 2)
        QSKIP("one core: nothing runs in parallel");
    QCOMPARE(fr::decodePoolStats().threads, 0); // started by the first job, not before
    std::mutex mutex;
    std::condition_variable arrived;
    int here = 0;
    QObject context;
    int together = 0;
    const StopDecodesOnExit stop;
    for (int i = 0; i < n; ++i)
        (void)fr::submitDecode(
            &context,
            [&, i](fr::WorkMeter& meter) -> fr::DecodeResult {
                // Each job waits for all the others: they finish only when they all run at once.
                std::unique_lock lock(mutex);
                // Counted under the mutex. With n = 4, the first three jobs see 1, 2 and 3 and
                // wait; the fourth makes it 4 and wakes them, and all four return pictures.
                ++here;
                arrived.notify_all();
                const auto end = std::chrono::steady_clock::now() + 5s;
                // The wait releases the mutex so that the other jobs can arrive. It lasts only 1
                // ms at a time because a cancel does not signal this condition and has to be
                // polled for.
                while (here < n && !meter.cancelled() && std::chrono::steady_clock::now() < end)
                    arrived.wait_for(lock, 1ms);
                if (here < n)
                    return fr::Failure{QStringLiteral("ran alone")};
                return tagged(i);
            },
            [&](fr::DecodeResult r) { together += r ? 1 : 0; });
    // Longer than the 5 s a job waits for the others, so jobs that time out together still report
    // and show up as a wrong count below.
    QVERIFY(fr::test::waitForPictures(20000));
    QCOMPARE(together, n);

    // Many more jobs than cores never make more threads than cores.
    for (int i = 0; i < 4 * cores(); ++i)
        (void)fr::submitDecode(&context, [](fr::WorkMeter&) {
            // Keeps the threads occupied while the queue is still long, which is when a pool would
            // be tempted to start more. With 8 cores that is 32 jobs for 8 threads.
            std::this_thread::sleep_for(1ms);
            return tagged(0);
        }, [](fr::DecodeResult) {});
    QVERIFY(fr::test::waitForPictures());
    QVERIFY(fr::decodePoolStats().threads <= cores());
}

void DecodePoolTest::startsInOrderAndSkipsCancelled()
{
    fr::setDecodeThreadLimit(1); // one thread makes the start order visible
    QObject context;
    Gate gate;
    std::mutex mutex;
    // The first list is filled on the pool thread and needs the mutex; the second is filled by
    // callbacks on the UI thread alone.
    std::vector<int> started, delivered;
    const StopDecodesOnExit stop;
    (void)fr::submitDecode(&context, [&](fr::WorkMeter&) { gate.wait(); return tagged(-1); },
                           [](fr::DecodeResult) {});
    // Counters run on across tests, so only the difference from here on is compared.
    const fr::DecodePoolStats before = fr::decodePoolStats();
    std::vector<fr::DecodeTicket> tickets;
    for (int i = 0; i < 30; ++i)
        tickets.push_back(fr::submitDecode(
            &context,
            [&, i](fr::WorkMeter&) {
                std::lock_guard lock(mutex);
                started.push_back(i);
                return tagged(i);
            },
            [&](fr::DecodeResult r) { delivered.push_back(tagOf(r)); }));
    std::vector<int> kept;
    for (int i = 0; i < 30; ++i) {
        // Cancels 0, 3, 6 and so on up to 27, which makes the ten skips expected at the end and
        // leaves twenty jobs: 1, 2, 4, 5 up to 29.
        if (i % 3 == 0)
            tickets[std::size_t(i)].cancel();
        else
            kept.push_back(i);
    }
    // Opened only after every cancel. Until then the first job holds the single thread, so none of
    // the thirty can have started before it was cancelled.
    gate.open();
    QVERIFY(fr::test::waitForPictures());
    // Read without the mutex because every job has ended by now. The lists must match in order as
    // well as content.
    QCOMPARE(started, kept);
    QCOMPARE(delivered, kept);
    QCOMPARE(fr::decodePoolStats().skipped - before.skipped, 10);
}

void DecodePoolTest::cancelling_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<Stage>("stage");
    const std::pair<const char*, Action> actions[] = {{"ticket cancelled", Action::CancelTicket},
                                                      {"new job in the slot", Action::NewJobInSlot},
                                                      {"slot destroyed", Action::SlotDestroyed},
                                                      {"context destroyed", Action::ContextDestroyed}};
    const std::pair<const char*, Stage> stages[] = {
        {"queued", Stage::Queued}, {"running", Stage::Running}, {"result waiting", Stage::Posted}};
    // Four actions at three stages make twelve rows, named for example "slot destroyed while
    // running".
    for (const auto& [an, a] : actions)
        for (const auto& [sn, s] : stages)
            QTest::addRow("%s while %s", an, sn) << a << s;
}

void DecodePoolTest::cancelling()
{
    QFETCH(Action, action);
    QFETCH(Stage, stage);
    fr::setDecodeThreadLimit(1); // so that a job can be held in the queue
    auto context = std::make_unique<QObject>();
    // Both are on the heap so that a row can destroy either one midway. In the context rows the
    // slot outlives the object it was made for.
    auto slot = std::make_unique<fr::DecodeSlot>(context.get());
    Gate blocker;
    QObject other;
    std::atomic<bool> ran{false}, running{false}, returned{false}, sawCancel{false}, released{false};
    const StopDecodesOnExit stop;
    // Holds the single thread so that the slot's job stays queued. It has a context of its own, so
    // destroying the tested one does not touch it.
    if (stage == Stage::Queued)
        (void)fr::submitDecode(&other, [&](fr::WorkMeter&) { blocker.wait(); return tagged(0); },
                               [](fr::DecodeResult) {});

    int firstCalls = 0;
    // Used only for the stage where the result waits. No blocking job is submitted there, so the
    // first rise of the counter is the slot's own job.
    const qint64 finishedBefore = fr::decodePoolStats().finished;
    slot->start(
        [&](fr::WorkMeter& meter) {
            ran = true;
            running = true;
            if (stage == Stage::Running)
                sawCancel = runUntilCancelled(meter, released);
            // Set after sawCancel, so once the UI thread sees this one it can rely on the other.
            returned = true;
            return tagged(1);
        },
        [&](fr::DecodeResult) { ++firstCalls; });
    if (stage == Stage::Running)
        QVERIFY(spinUntil([&] { return bool(running); }));
    // A job counts as finished when it ends, not when its result is shown. No events are handled
    // while spinning, so the result is still undelivered when the action comes.
    if (stage == Stage::Posted)
        QVERIFY(spinUntil([&] { return fr::decodePoolStats().finished > finishedBefore; }));

    int secondCalls = 0, secondTag = -1;
    QElapsedTimer clock;
    clock.start();
    switch (action) {
    case Action::CancelTicket: slot->cancel(); break;
    case Action::NewJobInSlot:
        slot->start([](fr::WorkMeter&) { return tagged(2); },
                    [&](fr::DecodeResult r) {
                        ++secondCalls;
                        secondTag = tagOf(r);
                    });
        break;
    case Action::SlotDestroyed: slot.reset(); break;
    case Action::ContextDestroyed: context.reset(); break;
    }
    // The rows that destroy the context are left out: a running job is not required there to
    // notice a cancel, only never to have its result delivered.
    if (stage == Stage::Running && action != Action::ContextDestroyed) {
        // The running job stops at its next check, not when it would have ended.
        QVERIFY(spinUntil([&] { return bool(returned); }, 5s));
        QVERIFY(sawCancel);
        QVERIFY2(clock.elapsed() < 5000, "cancelling stops a running job promptly");
    }
    // Comes after the check for a cancel, since releasing the loop earlier could end it without
    // one. Where no cancel is required, this spares the test the loop's 10 s limit.
    released = true;
    blocker.open();
    QVERIFY(fr::test::waitForPictures());
    // Common to all twelve rows: whatever the action and stage, the first job's callback must not
    // run.
    QCOMPARE(firstCalls, 0);
    if (stage == Stage::Queued && action != Action::ContextDestroyed)
        QVERIFY2(!ran, "a job cancelled in the queue never starts");
    // Replacing a job must not cost the new one its result: it arrives once, and carries the
    // second tag.
    if (action == Action::NewJobInSlot) {
        QCOMPARE(secondCalls, 1);
        QCOMPARE(secondTag, 2);
    }
}

void DecodePoolTest::laterJobDecides_data()
{
    QTest::addColumn<bool>("firstFails");
    QTest::addColumn<bool>("firstWaiting"); // its result already queued, rather than still running
    QTest::addColumn<bool>("secondFails");
    // The first job is met both while running and with its result waiting, and the two jobs always
    // end differently, so a result taken from the wrong one shows in the checks.
    QTest::newRow("failing decode running, later one succeeds") << true << false << false;
    QTest::newRow("failure waiting, later one succeeds") << true << true << false;
    QTest::newRow("decode running, later one fails") << false << false << true;
    QTest::newRow("picture waiting, later one fails") << false << true << true;
}

void DecodePoolTest::laterJobDecides()
{
    QFETCH(bool, firstFails);
    QFETCH(bool, firstWaiting);
    QFETCH(bool, secondFails);
    QObject frame;
    fr::DecodeSlot slot(&frame);
    auto job = [](int tag, bool fails, bool slow) {
        // Copies its settings, because the parameters of the outer function are gone by the time
        // the job runs.
        return [=](fr::WorkMeter& meter) -> fr::DecodeResult {
            if (slow) {
                // Never set, so the slow job ends only by a cancel or after 3 s. It then returns
                // its result all the same, and the slot has to drop it.
                const std::atomic<bool> never{false};
                runUntilCancelled(meter, never, 3s);
            }
            if (fails)
                return fr::Failure{QStringLiteral("job %1 failed").arg(tag)};
            return tagged(tag);
        };
    };
    std::vector<fr::DecodeResult> shown;
    const qint64 finishedBefore = fr::decodePoolStats().finished;
    slot.start(job(1, firstFails, !firstWaiting), [&](fr::DecodeResult r) { shown.push_back(std::move(r)); });
    if (firstWaiting)
        QVERIFY(spinUntil([&] { return fr::decodePoolStats().finished > finishedBefore; }));
    slot.start(job(2, secondFails, false), [&](fr::DecodeResult r) { shown.push_back(std::move(r)); });
    QVERIFY(fr::test::waitForPictures());
    // Checked before the element is read below. Two entries would mean the replaced job was shown
    // too, none that the later one was lost.
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(tagOf(shown[0]), secondFails ? -1 : 2);
    // The text names job 2, so a failure left over from job 1 cannot pass for it.
    QCOMPARE(shown[0].why(), secondFails ? QStringLiteral("job 2 failed") : QString());
    QVERIFY(!slot.busy());
}

void DecodePoolTest::lastChoiceWins()
{
    // Three frames given new pictures hundreds of times, as when a key is held down through a
    // list, with jobs of random short durations, some failing, and events handled now and then.
    constexpr int kFrames = 3, kRounds = 400;
    // A fixed seed repeats the same durations, failures and pauses on each run; only the threads'
    // timing still varies.
    std::mt19937 random(20240611);
    std::vector<std::unique_ptr<QObject>> frames;
    std::vector<std::unique_ptr<fr::DecodeSlot>> decodes;
    for (int f = 0; f < kFrames; ++f) {
        frames.push_back(std::make_unique<QObject>());
        decodes.push_back(std::make_unique<fr::DecodeSlot>(frames.back().get()));
    }
    // Starts below round 0, so the first result shown for a frame does not count as out of order.
    std::vector<int> latest(kFrames, -1), lastShown(kFrames, -1);
    std::vector<bool> latestFails(kFrames, false), lastShownFailed(kFrames, false);
    int stale = 0, outOfOrder = 0, shownCount = 0;
    const qint64 skippedBefore = fr::decodePoolStats().skipped;
    for (int round = 0; round < kRounds; ++round) {
        for (int f = 0; f < kFrames; ++f) {
            const int micros = int(random() % 2000);
            const bool fails = random() % 5 == 0;
            // Recorded before the job starts, so a callback can compare its own round with the
            // frame's newest choice at the moment it runs.
            latest[std::size_t(f)] = round;
            latestFails[std::size_t(f)] = fails;
            decodes[std::size_t(f)]->start(
                [=](fr::WorkMeter& meter) -> fr::DecodeResult {
                    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
                    while (!meter.cancelled() && std::chrono::steady_clock::now() < end)
                        std::this_thread::sleep_for(100us);
                    // A failure carries its round as text, as a picture does in its tag, so either
                    // kind of result can be matched to its job.
                    if (fails)
                        return fr::Failure{QString::number(round)};
                    return tagged(round);
                },
                [&, f, round](fr::DecodeResult r) {
                    const std::size_t i = std::size_t(f);
                    ++shownCount;
                    // A newer choice has already been made for this frame, so this result should
                    // have been dropped. If round 9 has been started, showing round 7 counts here.
                    if (round != latest[i])
                        ++stale;
                    if (round <= lastShown[i])
                        ++outOfOrder;
                    const int got = r ? tagOf(r) : r.why().toInt();
                    // Catches a result handed to another job's callback, which the comparison with
                    // the newest round cannot see. One bad result may therefore be counted twice.
                    if (got != round)
                        ++stale;
                    lastShown[i] = round;
                    lastShownFailed[i] = !r;
                });
        }
        // Now and then long enough for some results to be shown or to wait, queued, when the
        // next choice comes.
        if (random() % 4 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        // Handled in about half the rounds only, so that in the others new jobs are started while
        // older results are still queued.
        if (random() % 2 == 0)
            QCoreApplication::processEvents();
    }
    QVERIFY(fr::test::waitForPictures());
    QCOMPARE(stale, 0);
    QCOMPARE(outOfOrder, 0);
    for (int f = 0; f < kFrames; ++f) {
        // The last round is 399, and nothing replaces it, so every frame must end on it, with its
        // own success or failure.
        QCOMPARE(lastShown[std::size_t(f)], kRounds - 1);
        QCOMPARE(lastShownFailed[std::size_t(f)], latestFails[std::size_t(f)]);
    }
    // How many of the 1200 jobs are shown depends on timing; the one sure minimum is the last job
    // of each frame.
    QVERIFY(shownCount >= kFrames);
    qInfo("%d of %d jobs shown, %lld dropped before they started", shownCount, kFrames * kRounds,
          fr::decodePoolStats().skipped - skippedBefore);
}

void DecodePoolTest::shutdown_data()
{
    QTest::addColumn<int>("running");  // jobs that loop until cancelled
    QTest::addColumn<int>("waiting");  // jobs done, results not yet delivered
    QTest::addColumn<bool>("twice");
    QTest::newRow("never started") << 0 << 0 << false;
    QTest::newRow("never started, twice") << 0 << 0 << true;
    QTest::newRow("idle threads") << 0 << 2 << false;
    // Three jobs per thread, so two thirds are still queued when the pool is shut down.
    QTest::newRow("jobs running and queued") << 3 * cores() << 0 << false;
    QTest::newRow("jobs running, results waiting, twice") << cores() << 4 << true;
}

void DecodePoolTest::shutdown()
{
    QFETCH(int, running);
    QFETCH(int, waiting);
    QFETCH(bool, twice);
    QObject context;
    int calls = 0;
    std::atomic<int> started{0}, stopped{0}, cancelled{0};
    // Never set, so the loops below can end early only by the cancel that shutdown gives them.
    const std::atomic<bool> never{false};
    const qint64 finishedBefore = fr::decodePoolStats().finished;
    const StopDecodesOnExit stop;
    for (int i = 0; i < waiting; ++i)
        (void)fr::submitDecode(&context, [](fr::WorkMeter&) { return QImage(640, 480, QImage::Format_RGB32); },
                               [&](fr::DecodeResult) { ++calls; });
    if (waiting > 0) {
        QVERIFY(spinUntil([&] { return fr::decodePoolStats().finished == finishedBefore + waiting; }));
        // This row wants threads with nothing left to do, so its results are delivered first and
        // the counter is cleared; later checks then count only calls made after shutdown.
        // Comparing with a QByteArray compares the text rather than pointers.
        if (QTest::currentDataTag() == QByteArray("idle threads")) {
            QVERIFY(fr::test::waitForPictures());
            calls = 0;
        }
    }
    for (int i = 0; i < running; ++i)
        (void)fr::submitDecode(
            &context,
            [&](fr::WorkMeter& meter) {
                ++started;
                cancelled += runUntilCancelled(meter, never) ? 1 : 0;
                ++stopped;
                return QImage(640, 480, QImage::Format_RGB32);
            },
            [&](fr::DecodeResult) { ++calls; });
    // Shutdown must meet jobs that really run. With 8 cores and 24 jobs this waits for 8 to start,
    // and the other 16 stay queued.
    if (running > 0)
        QVERIFY(spinUntil([&] { return started == std::min(running, cores()); }));

    QElapsedTimer clock;
    clock.start();
    fr::shutdownDecodePool();
    if (twice)
        fr::shutdownDecodePool();
    // Well under the 10 s after which a loop would give up by itself, so a shutdown that waited
    // without cancelling would fail here.
    QVERIFY2(clock.elapsed() < 3000, "shutdown waits for one check of each running job, no more");
    // Shutdown returns only once each job that started has ended, so none can still be using the
    // locals above.
    QCOMPARE(stopped.load(), started.load());
    QCOMPARE(cancelled.load(), started.load());
    QVERIFY2(started <= cores(), "queued jobs never start after shutdown");
    QCOMPARE(fr::decodePoolStats().threads, 0);
    QCOMPARE(fr::decodesInFlight(), 0);
    // Gives any result that was posted before the shutdown its chance to arrive; none may.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);

    // The pool starts again for the next form.
    int tag = -1;
    (void)fr::submitDecode(&context, [](fr::WorkMeter&) { return tagged(5); },
                           [&](fr::DecodeResult r) { tag = tagOf(r); });
    QVERIFY(fr::test::waitForPictures());
    QCOMPARE(tag, 5);
}

void DecodePoolTest::noThreadCanStart_data()
{
    // Which system limit stands in the way of new threads.
    QTest::addColumn<Limit>("limit");
    QTest::addColumn<int>("threads"); // how many the system still allows
    QTest::addColumn<bool>("lifted"); // the limit rises a moment later
    QTest::newRow("capped address space") << Limit::AddressSpace << 0 << false;
    QTest::newRow("capped process count") << Limit::ProcessCount << 0 << false;
    QTest::newRow("one thread, then no more") << Limit::ProcessCount << 1 << false;
    QTest::newRow("capped process count, lifted later") << Limit::ProcessCount << 0 << true;
}

namespace {

// What the child of noThreadCanStart found, as its exit status: the first check that failed.
enum class Found {
    // The values travel as an exit status, so they must fit in 0 to 255, and 0 must stay the one
    // that means success.
    AllHeld = 0,
    NoAddressCap, // those up to NoLift: the child could not set itself up
    NoIdentity,
    NoProcessCap,
    NoLift,
    RanInSubmit,
    NotAllDone,
    ShownOutOfOrder,
    SlotNotLastChoice,
    ThreadCount,
    RanHereBesideThread,
    BusyBeforeLift,
    NotOneJobATurn,
    LargeJob,
    WindowStopped,
    NotAnOrdinaryUser = 77, // no check made: the test is skipped
};

// Turns the child's status into the text of the failed check. A negative status means that the
// child gave no exit status of its own.
const char* describe(int status)
{
    static const std::map<Found, const char*> what = {
        {Found::NoAddressCap, "the address space could not be capped"},
        {Found::NoIdentity, "no identity of its own could be taken"},
        {Found::NoProcessCap, "the process count could not be capped"},
        {Found::NoLift, "the process count's cap could not be lifted"},
        {Found::RanInSubmit, "a job ran, or its result was shown, inside submit"},
        {Found::NotAllDone, "not every job ended in time"},
        {Found::ShownOutOfOrder, "results came other than in the order submitted"},
        {Found::SlotNotLastChoice, "a slot showed other than its last job's result, or more than one"},
        {Found::ThreadCount, "more or fewer threads than the system allowed"},
        {Found::RanHereBesideThread, "a job ran on the UI thread while there was a thread"},
        {Found::BusyBeforeLift, "before the cap was lifted a thread started, the large job ended, or small jobs were left"},
        {Found::NotOneJobATurn, "jobs ran on the UI thread without a turn of the event loop between them"},
        {Found::LargeJob, "the job too large for the UI thread neither ran beside it nor failed for want of a thread"},
        {Found::WindowStopped, "the window went more than 100 ms without answering"},
    };
    const auto found = what.find(Found(status));
    return status < 0 ? "the child did not exit normally" : found != what.end() ? found->second : "an unknown exit status";
}

// The checks of noThreadCanStart, in the child that has the limit.
Found checkWithoutThreads(Limit limit, int allowed, bool lifted)
{
    Gate helpersGo;
    std::vector<std::thread> helpers;
    // Taken before the cap is set. Growing the vector afterwards could fail with bad_alloc, which
    // the handler below does not catch.
    helpers.reserve(10000);
    if (limit == Limit::AddressSpace) {
        // Room for a little heap but no thread's stack. Stacks that the C library keeps from
        // earlier threads would still serve, so helpers take them all first.
        const rlim_t cap = rlim_t(fr::test::virtualKib() + 24 * 1024) * 1024;
        // The soft and hard limits are equal, so the cap stays for the rest of the child's life.
        const rlimit as{cap, cap};
        if (setrlimit(RLIMIT_AS, &as) != 0)
            return Found::NoAddressCap;
        // Starting threads until one is refused is the expected way out of this loop. Those
        // already started wait at the gate and keep their stacks in use.
        try {
            for (int i = 0; i < 10000; ++i)
                helpers.emplace_back([&] { helpersGo.wait(); });
        } catch (const std::system_error&) {
        }
    } else {
        // Only root can take on another user's identity, and root itself is not held by the
        // process limit, so without that right nothing can be checked.
        if (geteuid() != 0)
            return Found::NotAnOrdinaryUser;
        // An identity of its own, so that no other process counts against the limit.
        const uid_t uid = 40000 + uid_t(getpid() % 20000);
        // The group goes first: once the user has changed, the process no longer has the right to
        // change its group. Process 123456, for example, takes the number 40000 + 3456 = 43456.
        if (setgid(uid) != 0 || setuid(uid) != 0)
            return Found::NoIdentity;
        // Linux counts threads against this limit, so 1 covers the child's own thread and the rest
        // is what the pool may start. When the cap is to be lifted, the hard limit is already 8,
        // because an ordinary user can raise the soft limit only that far.
        const rlimit nproc{rlim_t(1 + allowed), rlim_t(lifted ? 8 : 1 + allowed)};
        if (setrlimit(RLIMIT_NPROC, &nproc) != 0)
            return Found::NoProcessCap;
    }
    Found found = Found::AllHeld;
    // Keeps the first failure and lets the later checks run, so the status names the earliest one.
    // Setup errors return directly instead.
    auto fail = [&](Found what) {
        if (found == Found::AllHeld)
            found = what;
    };
    QObject context;
    Gate gate;
    const fr::test::LongestGap gap;
    // Occupies the one thread allowed. The jobs that follow then find a thread that exists but is
    // busy, and must wait for it rather than run here.
    if (allowed > 0)
        (void)fr::submitDecode(&context, [&](fr::WorkMeter&) { gate.wait(); return tagged(0); },
                               [](fr::DecodeResult) {});
    constexpr int kJobs = 6;
    std::atomic<int> ranHere{0}, ranBeside{0};
    int posted = 0, handled = 0; // events the jobs run here post, and those handled
    bool ownTurns = true;
    std::vector<int> shown;
    for (int i = 1; i <= kJobs; ++i) {
        (void)fr::submitDecode(
            &context,
            [&, i](fr::WorkMeter&) {
                if (onUiThread()) {
                    // What the job before posted has been handled: the event loop ran between.
                    ownTurns = ownTurns && handled == posted;
                    // Each job here posts an event that a turn of the loop must handle. The first
                    // sees 0 handled of 0 posted. A second run in the same turn would see 0 of 1
                    // and fail; after a turn it sees 1 of 1.
                    ++posted;
                    QMetaObject::invokeMethod(&context, [&] { ++handled; }, Qt::QueuedConnection);
                }
                (onUiThread() ? ranHere : ranBeside) += 1;
                return tagged(i);
            },
            [&](fr::DecodeResult r) { shown.push_back(tagOf(r)); });
    }
    // No events have been handled since the first submit, so anything that ran here or was shown
    // can only have done so inside the submit calls.
    if (ranHere != 0 || !shown.empty())
        fail(Found::RanInSubmit);
    // The last choice still wins when jobs run inline.
    fr::DecodeSlot slot(&context);
    // Three jobs follow each other in the slot, 100, 101 and 102; just one call is expected, with
    // 102.
    int slotShown = -1, slotCalls = 0;
    for (int i = 100; i < 103; ++i)
        slot.start([i](fr::WorkMeter&) { return tagged(i); },
                   [&](fr::DecodeResult r) {
                       ++slotCalls;
                       slotShown = tagOf(r);
                   });
    // More work than the UI thread may take waits for a thread: it runs there once one can start,
    // and fails when none can for long.
    int bigCalls = 0;
    std::optional<fr::DecodeResult> big;
    std::atomic<bool> bigBeside{false};
    (void)fr::submitDecode(
        &context,
        [&](fr::WorkMeter& meter) -> fr::DecodeResult {
            // One unit above what may be done on the UI thread, the smallest amount that has to be
            // refused there.
            if (!meter.spend(fr::kInlineWork + 1))
                return fr::Failure::of(meter);
            bigBeside = !onUiThread();
            return tagged(200);
        },
        [&](fr::DecodeResult r) {
            ++bigCalls;
            big = std::move(r);
        });
    gate.open();
    if (lifted) {
        // A moment without a thread, the small jobs done here meanwhile; then one can start.
        QTest::qWait(300);
        // After 300 ms of handling events the six small jobs are shown, while the large one is
        // still waiting, neither run nor failed.
        if (bigCalls != 0 || fr::decodePoolStats().threads != 0 || shown.size() != std::size_t(kJobs))
            fail(Found::BusyBeforeLift);
        // Allowed without special rights because it goes no higher than the hard limit set
        // earlier.
        const rlimit raised{8, 8};
        if (setrlimit(RLIMIT_NPROC, &raised) != 0)
            return Found::NoLift;
    }
    // Adds the time the large job may wait for a thread before it fails, so that its failure
    // arrives within the limit.
    if (!fr::test::waitForPictures(fr::kThreadWaitMs + 5000))
        fail(Found::NotAllDone);
    std::vector<int> expected(kJobs);
    std::iota(expected.begin(), expected.end(), 1);
    if (shown != expected)
        fail(Found::ShownOutOfOrder);
    if (slotCalls != 1 || slotShown != 102)
        fail(Found::SlotNotLastChoice);
    // Once the cap is lifted the pool may start one thread or several, so only a minimum is
    // checked; otherwise the number must be exact.
    if (lifted ? fr::decodePoolStats().threads < 1 : fr::decodePoolStats().threads != allowed)
        fail(Found::ThreadCount);
    if (allowed > 0 && ranHere != 0)
        fail(Found::RanHereBesideThread);
    if (allowed == 0 && !ownTurns)
        fail(Found::NotOneJobATurn);
    const bool bigRan = allowed > 0 || lifted;
    // The count is tested first, so the optional is read only when it holds a result. Where a
    // thread was to be had, the job must have run beside the UI thread and returned 200; where
    // none was, it must have failed and said why.
    if (bigCalls != 1 || (bigRan ? tagOf(*big) != 200 || !bigBeside : big->ok() || !big->why().contains("no decode thread")))
        fail(Found::LargeJob);
    if (gap.ms() > 100)
        fail(Found::WindowStopped);
    // Every helper has to be joined before the vector goes, since destroying a thread object that
    // is still joinable ends the process.
    helpersGo.open();
    for (std::thread& t : helpers)
        t.join();
    fr::shutdownDecodePool();
    return found;
}

} // namespace

void DecodePoolTest::noThreadCanStart()
{
    QFETCH(Limit, limit);
    QFETCH(int, threads);
    QFETCH(bool, lifted);
    if (limit == Limit::AddressSpace && fr::test::underSanitizer())
        QSKIP("a sanitizer's shadow memory does not fit under a capped address space");
#if defined(__SANITIZE_THREAD__)
    QSKIP("the thread checker starts no threads in a child forked from threads");
#endif
    // A fork copies only the calling thread, while the pool's record of its threads would be
    // copied as it stands.
    fr::shutdownDecodePool(); // the child must not inherit threads it does not have
    const int status = fr::test::runInChild([&] { return int(checkWithoutThreads(limit, threads, lifted)); });
    if (status == int(Found::NotAnOrdinaryUser))
        QSKIP("process limits bind only an ordinary user, and this test cannot become one");
    QVERIFY2(status == int(Found::AllHeld), describe(status));
}

// Jobs that fail for memory while another runs, as three large decodes do under a cap that fits
// one: each runs again once the others have ended, one at a time; a job that fails so while
// alone fails for good.
void DecodePoolTest::failedForMemoryRunsAgainAlone()
{
    if (cores() < 3)
        QSKIP("fewer than three threads: the jobs never run together");
    fr::setDecodeThreadLimit(3);
    QObject context;
    std::mutex mutex;
    // Shared by jobs on several threads, so the jobs touch these, and the list of runs, only while
    // holding the mutex.
    int runningNow = 0, failures = 0, besideFirst = 0;
    bool firstDone = false;
    std::vector<std::string> runs; // who ran, and how it went
    const StopDecodesOnExit stop;
    auto job = [&](int tag, bool alwaysShort) {
        return [&, tag, alwaysShort](fr::WorkMeter&) -> fr::DecodeResult {
            std::unique_lock lock(mutex);
            ++runningNow;
            // Decided once, on entry, so a run keeps its label even if the others end before it
            // does.
            const bool beside = runningNow > 1;
            if (tag == 0) {
                // Holds its memory until both others have failed for want of it.
                const auto end = std::chrono::steady_clock::now() + 5s;
                // The mutex is given up on each pass; otherwise the other two could not enter to
                // fail, and this job would sit out its 5 s.
                while (failures < 2 && std::chrono::steady_clock::now() < end) {
                    lock.unlock();
                    std::this_thread::sleep_for(1ms);
                    lock.lock();
                }
                firstDone = true;
            }
            if (tag != 0 && beside) {
                // Both start beside the first before either fails, as decodes started at once do.
                ++besideFirst;
                const auto end = std::chrono::steady_clock::now() + 5s;
                while (besideFirst < 2 && std::chrono::steady_clock::now() < end) {
                    lock.unlock();
                    std::this_thread::sleep_for(1ms);
                    lock.lock();
                }
            }
            // Job 1, for example, leaves "1 beside early" when it fails next to job 0, then "1
            // alone" when it runs again after job 0 has ended.
            runs.push_back(std::to_string(tag) + (beside ? " beside" : " alone") + (firstDone ? "" : " early"));
            --runningNow;
            // The second run of jobs 1 and 2 has nothing beside it and succeeds. Job 3 fails even
            // alone, and must then be listed once only.
            if (tag != 0 && (beside || alwaysShort)) {
                ++failures;
                return fr::Failure::noMemory();
            }
            return tagged(tag);
        };
    };
    std::map<int, std::optional<fr::DecodeResult>> shown;
    auto keep = [&](int tag) { return [&, tag](fr::DecodeResult r) { shown[tag] = std::move(r); }; };
    const qint64 againBefore = fr::decodePoolStats().ranAgain;
    (void)fr::submitDecode(&context, job(0, false), keep(0));
    // Job 0 must be running before the others are submitted, or one of them could start first and
    // find itself alone.
    QVERIFY(spinUntil([&] {
        std::lock_guard lock(mutex);
        return runningNow == 1;
    }));
    (void)fr::submitDecode(&context, job(1, false), keep(1));
    (void)fr::submitDecode(&context, job(2, false), keep(2));
    QVERIFY(fr::test::waitForPictures());
    // One that fails for memory with nothing beside it.
    (void)fr::submitDecode(&context, job(3, true), keep(3));
    QVERIFY(fr::test::waitForPictures());
    for (int tag = 0; tag < 3; ++tag)
        QCOMPARE(shown[tag] ? tagOf(*shown[tag]) : -1, tag);
    // The result was delivered, and it is a failure: the first test is for the optional, the
    // second for the result inside it.
    QVERIFY(shown[3] && !*shown[3]);
    QCOMPARE(shown[3]->why(), QStringLiteral("not enough memory"));
    std::sort(runs.begin(), runs.end()); // the order of 1 and 2 is the threads'
    const std::vector<std::string> expected = {"0 alone", "1 alone", "1 beside early", "2 alone", "2 beside early", "3 alone"};
    QCOMPARE(runs, expected);
    // One more run each for jobs 1 and 2, and none for job 3.
    QCOMPARE(fr::decodePoolStats().ranAgain - againBefore, 2);
}

// Work a job hands aside runs on another decode thread while the job goes on, where one is free,
// and in the job's join otherwise; off the decode threads, in join alone.
void DecodePoolTest::sideWork_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("beside");
    // A limit of 0 sets no cap, so the pool may start a second thread, given two cores.
    QTest::newRow("a thread free") << 0 << true;
    QTest::newRow("one thread") << 1 << false;
}

void DecodePoolTest::sideWork()
{
    QFETCH(int, threads);
    QFETCH(bool, beside);
    if (beside && cores() < 2)
        QSKIP("one core: nothing runs beside");
    fr::setDecodeThreadLimit(threads);
    QObject context;
    std::atomic<bool> started{false};
    // Plain variables: they are written during the job and read here only after its result has
    // been delivered.
    std::thread::id jobThread, sideThread;
    bool startedBeforeJoin = false, doneAtJoin = false;
    const StopDecodesOnExit stop;
    (void)fr::submitDecode(
        &context,
        [&](fr::WorkMeter&) -> fr::DecodeResult {
            jobThread = std::this_thread::get_id();
            bool done = false;
            fr::SideWork side([&] {
                sideThread = std::this_thread::get_id();
                started = true;
                // Makes it likely that join is reached while the work is still going on, so a join
                // that did not wait would find it undone.
                std::this_thread::sleep_for(20ms);
                done = true;
            });
            // Beside, it starts while the job waits; otherwise nothing takes it.
            startedBeforeJoin = spinUntil([&] { return started.load(); }, beside ? 10s : 300ms);
            side.join();
            doneAtJoin = done;
            return tagged(0);
        },
        [](fr::DecodeResult) {});
    QVERIFY(fr::test::waitForPictures());
    QCOMPARE(startedBeforeJoin, beside);
    QCOMPARE(sideThread != jobThread, beside);
    QVERIFY(doneAtJoin);

    bool ran = false;
    {
        // Made on the UI thread, so nothing may run it before join; the plain flag needs no
        // protection because one thread does it all.
        fr::SideWork here([&] { ran = true; });
        QVERIFY(!ran);
        here.join();
        QVERIFY(ran);
    }
}

// The generated moc code is included after this because the class with Q_OBJECT is defined in a
// source file, not a header.
FR_TEST_MAIN(DecodePoolTest)
#include "decodepool_test.moc"
