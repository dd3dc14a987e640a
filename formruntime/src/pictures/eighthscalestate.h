#pragma once

// The eighth-scale reading's own state, shared by the source that hands libjpeg its scan
// (eighthscalesource.cpp) and the check of the scans an eighth does not use
// (eighthscalecheck.cpp). Not for any other file.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio> // before jpeglib.h, which uses FILE
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <jpeglib.h>

#include "pictures/baselinescan.h"
#include "pictures/eighthscalesource.h"
#include "pictures/progressivefile.h"
#include "pictures/readingstops.h"
#include "pictures/rowplane.h"
#include "pictures/scandecoder.h"

namespace fr::jpeg {

struct EighthScaleSource::State {
    // The part of libjpeg's source that the callbacks find this by.
    struct Hook {
        jpeg_source_mgr pub;
        State* state;
    };

    const PictureFile& file;
    WorkMeter& meter;
    eighth::ProgressiveFile progressive;
    Hook hook{};
    eighth::BaselineScan baseline;
    bool headerGiven = false, started = false;
    // Set by either part, the scans handed to libjpeg and those checked apart, which may run at once.
    std::atomic<bool> failed{false}, noMemory{false};
    int nextRow = 0;
    int mcuX = 0, blockRow = 0; // the next MCU's place in the row made, and (of one component) its block row
    std::vector<eighth::ScanDecoder> decoders;
    std::vector<eighth::RowPlane> planes;
    std::array<bool, 4> keepsTerms{}; // by component: libjpeg's eighth uses its AC terms

    // The scans checked apart, and the work they took, which the meter gets at settle(): until
    // then both parts count their work here too, against what the meter had left.
    std::vector<eighth::ScanDecoder> checkDecoders;
    std::vector<eighth::RowPlane> checkPlanes;
    std::atomic<qint64> checkUnits{0};
    std::atomic<qint64> sharedSpent{0};
    qint64 sharedAllowed = 0;

    // Where the last scan checked refines a component, as luma's last in libjpeg's own script,
    // that component's refinements, which hold most of the data, are decoded each a row of MCUs
    // behind the one before, beside the decode's own thread where a thread is free: each is a
    // stage, the scans before them the first, and the rows of that component pass from stage to
    // stage in a ring of planes. A thread beside takes the stages no thread has; the decode's own,
    // once it can go no further and no thread is coming, takes them on itself, so that all run
    // there where none is free. Two refinements held by one thread go at once, their symbols
    // taking turns.
    static constexpr int kRingRows = 16;
    struct Stage {
        std::vector<size_t> scans; // into checkDecoders
        int done = 0;              // (ring's mutex) rows of MCUs through it
        std::atomic<bool> taken{false};
    };
    struct Ring {
        int component = -1;
        std::array<eighth::RowPlane, kRingRows> planes;
        std::deque<Stage> stages; // which never move
        std::mutex mutex;
        std::condition_variable moved;
        bool over = false; // (mutex) a part failed or stopped
        int coming = 0;    // (mutex) threads beside that the pool said would come, not yet started
    };
    std::unique_ptr<Ring> ring;

    State(const PictureFile& f, WorkMeter& m) : file(f), meter(m) {}

    bool usesTerms(const eighth::Scan& s) const { return s.isDc() || keepsTerms[size_t(s.components[0])]; }
    void spendShared(qint64 units)
    {
        if (sharedSpent.fetch_add(units) + units > sharedAllowed)
            throw eighth::Stopped();
    }
    void prepareCheck(qint64 ahead); // ahead: what libjpeg will count besides

    void runCheck();
    void checkStages(bool ownFirst); // the ring's stages, on this thread, while any it can take on is left
    void checkRow(size_t stage, int row);
    void checkTogether(size_t stage); // stage - 1's next row and stage's, of a scan each, at once, both held here
    void endRing();                   // a part failed or stopped: the others stop too
    void spendCheck(qint64 units)
    {
        checkUnits += units;
        spendShared(units);
    }
    void start(j_decompress_ptr info);
    void makeRow(int row);
    void handOver(JBLOCKROW* mcu);
    void give(const quint8* bytes, size_t count)
    {
        hook.pub.next_input_byte = bytes;
        hook.pub.bytes_in_buffer = count;
    }
    static boolean fill(j_decompress_ptr info);
    static void skip(j_decompress_ptr info, long count);
    static boolean decodeMcu(j_decompress_ptr info, JBLOCKROW* mcu);
};

} // namespace fr::jpeg
