#pragma once
#include <QSize>
#include <QString>
#include <chrono>

#include "pictures/budget.h"
#include "pictures/decoderprotocol.h"
#include "pictures/pictureresult.h"

namespace fr {

class PictureData;

// Where pictures are decoded: in decoder processes of the runtime's (what the programs do), or
// in this process, for the fuzzers (whose sanitizers must see the decoders) and for tests and
// benchmarks that compare the two.
enum class DecodePlace { Process, InProcess };
// The place of DecoderProcesses made from now on; Process unless set.
void setDecodePlace(DecodePlace place);
DecodePlace decodePlace();

// The decoder executable: beside the program's binary (in a build), else where it is installed
// beside the programs (../libexec/formprograms from their folder). Found from the binary's own
// path, never from the environment or the command line.
QString decoderExecutable();
// The decoder the processes of decodeInDecoder run from now on: decoderExecutable() unless set,
// as tests set the fault build; an empty path is decoderExecutable() again.
void setDecoderExecutable(const QString& path);

// The most processor time a decode of `allowed` work units may take, a process's start aside: a
// decoder still busy then is stopped, as is one that has not answered in twice that on the
// clock (on the UI thread, in that on the clock). At twice a unit's price beside the window; on the UI thread (less than kDecodeWork
// allowed) at the price and 10 ms, so that the window waits on a decoder about as long as it
// would on its own decode.
qint64 decodeTimeLimitMs(qint64 allowed);
// The longest a decoder process may take from its start to being ready.
constexpr int kDecoderStartMs = 5000;

// One decoder process: started when the first picture needs it, kept for the next, one for each
// decode that runs at once. One thread uses it at a time; its process ends with the thread that
// started it. A process that ended between decodes is replaced without cost to the next picture.
class DecoderProcess {
public:
    explicit DecoderProcess(DecodePlace place = decodePlace(), QString executable = decoderExecutable());
    ~DecoderProcess();
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    DecodePlace place() const { return m_place; }
    const QString& executable() const { return m_executable; }
    int pid() const { return m_pid; }       // 0 when no process runs
    int starts() const { return m_starts; } // processes started so far
    // What the running process said of its confinement, once it is ready. Told, not checked: for
    // reports and tests, which look at the process itself.
    const decoderprotocol::Ready& confinement() const { return m_confinement; }

    // Starts a process where none runs, without waiting for it to be ready: false, with the
    // reason, when none could be started. A decode starts one itself; this starts it ahead.
    bool start(QString* why = nullptr);
    // Waits until the process is ready, or at most timeoutMs: false, with the reason, when it
    // ended or did not get ready in time (it is then ended).
    bool waitReady(int timeoutMs, QString* why = nullptr);
    // Whether a process is ready now, without waiting: one is started where none runs. False,
    // with the reason in *why, when none could be started; false with *why empty while it starts.
    bool readyNow(QString* why);
    void stop(); // ends the process; the next decode starts another

private:
    friend DecodeResult decodeIn(DecoderProcess& process, const PictureData& data, QSize target, WorkMeter& meter);

    // decodeIn the calling thread's own decoder process, made at its first decode and ending with
    // the thread, or here where the decode place is InProcess. A decode on the UI thread (less than
    // kDecodeWork allowed) never waits for a process to start: it stops as NotHere, to go beside the
    // window, and the process starts for the next one. Where no process can be started, the picture
    // fails with "no decoder process could be started (…)".
    DecodeResult decodeInDecoder(const PictureData& data, QSize target, WorkMeter& meter);
    using Clock = std::chrono::steady_clock;

    DecodeResult decode(const PictureData& data, QSize target, WorkMeter& meter);
    bool ensureReady(Clock::time_point until, WorkMeter& meter, Failure* failure);
    // Waits for a packet on the socket until `until` (and, where cpuUntilNs is given, until the
    // process's processor clock reaches it), checking the meter's flag: 1 when one waits, 0 at
    // either limit, -1 when the meter was cancelled.
    int waitForPacket(Clock::time_point until, WorkMeter& meter, qint64 cpuUntilNs = 0);
    qint64 cpuNs() const; // the process's processor time, -1 where it cannot be read
    // The process ended or was ended: reaped, and why, as the warning line says it.
    QString ended(Clock::time_point until);
    QString kill(const QString& why); // ends it for a reason of the program's, which it returns
    void close();

    DecodePlace m_place;
    QString m_executable;
    int m_pid = 0;
    int m_socket = -1;
    bool m_ready = false;
    int m_starts = 0;
    quint64 m_sequence = 0;
    decoderprotocol::Ready m_confinement;
    Clock::time_point m_noStartBefore{}; // after a start failed, the next try waits
    QString m_startFailure;
};

// data decoded as its decodeFitting (a valid target) or decodeFull (an invalid one) decodes it:
// in the process's decoder, or here for DecodePlace::InProcess. A decoder that crashes, is killed
// by a signal or a limit, runs out of time or answers what was not asked costs this picture
// alone: the failure says "the decoder stopped (…)" and the next decode starts another process.
// The meter's flag, once set, ends the decode at once, and the process with it. The calling
// thread waits at most decodeTimeLimitMs of the work the meter allows, and kDecoderStartMs more
// where a process must start first. Beyond what the UI thread may do (a meter that allows less
// than kDecodeWork), running out of time is the meter's NotHere, as doing the work would be.
DecodeResult decodeIn(DecoderProcess& process, const PictureData& data, QSize target, WorkMeter& meter);

// decodeIn a decoder process that no other decode uses now, one made at the first decode and
// kept for the next, or here where the decode place is InProcess. A decode on the UI thread
// (less than kDecodeWork allowed) never waits for a process to start: it stops as NotHere, to go
// beside the window, and the process starts for the next one. Where no process can be started,
// the picture fails with "no decoder process could be started (…)".
DecodeResult decodeInDecoder(const PictureData& data, QSize target, WorkMeter& meter);

} // namespace fr
