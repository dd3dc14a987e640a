#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "pictures/budget.h"
#include "pictures/pictureresult.h"
#include "pictures/sidework.h"

namespace fr {

// Runs on a worker thread with the whole work budget or, while no thread can be started, on the
// UI thread from the event loop, one job an event, with kInlineWork. It counts its work on the
// meter and gives up once the meter says stop (also when the job is cancelled). Its failure's
// stop tells the pool what to do: a job stopped with DecodeStop::NotHere runs again on a thread,
// once one can start, and fails when none can for kThreadWaitMs; one that failed for memory
// (DecodeStop::NoMemory, or std::bad_alloc) while other jobs ran runs again with none beside it
// once they have ended. An exception it throws becomes a failure with the exception's message.
using DecodeJob = std::function<DecodeResult(WorkMeter& meter)>;
// Runs on the UI thread with the job's result, unless the job was cancelled or its context died.
using DecodeCallback = std::function<void(DecodeResult)>;

struct DecodeTask;

// Where a job may run: on a thread or, while none can start, on the UI thread's share; or only
// on a thread, for a job already known to need more than that share.
enum class DecodeWhere { Anywhere, OnAThread };

// One submitted job, for its owner on the UI thread. Copies share the job.
class DecodeTicket {
public:
    DecodeTicket() = default;
    // Sets the job's flag, drops it if it is still queued, and makes sure its callback never
    // runs, also when the result is already waiting for the UI thread.
    void cancel();
    // Until the callback has run, or the job was cancelled or its result dropped.
    bool pending() const;

private:
    friend DecodeTicket submitDecode(QObject*, DecodeJob, DecodeCallback, DecodeWhere);
    explicit DecodeTicket(std::shared_ptr<DecodeTask> task) : m_task(std::move(task)) {}
    std::shared_ptr<DecodeTask> m_task;
};

// Starts job on the process's decode pool; jobs start in the order they were submitted, those
// that run again before new ones, and those that need a thread first. Called on the UI thread,
// with a context that lives there: when the context is destroyed before the result arrives, the
// result is dropped. The callback never runs inside this call, nor does the job. A job OnAThread
// waits for a thread as one that stopped for the UI thread's share does.
[[nodiscard]] DecodeTicket submitDecode(QObject* context, DecodeJob job, DecodeCallback done, DecodeWhere where = DecodeWhere::Anywhere);

// Cancels every job, waits for the running ones to give up (one check of their flag), ends the
// worker threads and drops every result not yet delivered. Called when the program ends, before
// the application object goes; the pool starts again at the next job.
void shutdownDecodePool();

// Jobs submitted whose callback has neither run nor been dropped for good.
int decodesInFlight();

struct DecodePoolStats {
    int threads = 0;      // worker threads now
    int sideThreads = 0;  // threads of side work alone now
    qint64 ran = 0;       // calls of a job's function, a job run again counted again
    qint64 ranAgain = 0;  // of those, runs after one that stopped for want of a thread or memory
    qint64 skipped = 0;   // cancelled while queued, never called (again)
    qint64 delivered = 0; // callbacks run
    qint64 finished = 0;  // jobs whose result was handed over to the UI thread or dropped
};
DecodePoolStats decodePoolStats();

// At most this many worker threads from now on, decode threads and side work's together; 0 (the
// default) is up to four decode threads, one a core the process may run on, and side threads as
// far as they make one a core with them.
// For tests and for benchmarks of fewer cores: threads already running stay until the pool is
// shut down.
void setDecodeThreadLimit(int threads);
int decodeThreadLimit(); // the most worker threads the pool starts now

// The work decodes on the UI thread may still do before the event loop next runs: kInlineWork,
// shared by all the pictures decoded there between two turns of the event loop. UI thread only.
qint64 inlineWorkLeft();
void spendInlineWork(qint64 units);

} // namespace fr
