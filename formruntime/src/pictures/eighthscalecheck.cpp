#include <algorithm>
#include <chrono>
#include <new>

#include "pictures/eighthscalestate.h"
#include "pictures/sidework.h"

// The scans whose terms an eighth does not use, decoded apart all the same, for the damage
// libjpeg would find in them: on the decode's thread, and luma's refinements in a ring of
// stages beside it where a thread is free.

namespace fr::jpeg {

// The scans an eighth does not use are decoded all the same, so that a file that libjpeg finds
// damaged anywhere goes its way.
void EighthScaleSource::State::prepareCheck(qint64 ahead)
{
    const eighth::ProgressiveFile& f = progressive;
    checkPlanes.resize(f.components.size());
    for (const eighth::Scan& s : f.scans) {
        if (usesTerms(s))
            continue;
        const int c = s.components[0];
        const eighth::Component& k = f.components[size_t(c)];
        if (checkPlanes[size_t(c)].across == 0)
            checkPlanes[size_t(c)].reset(1, k.widthInBlocks, k.v);
        checkDecoders.emplace_back(s, file);
    }
    sharedAllowed = meter.allowed() - meter.spent() - ahead;
}

void EighthScaleSource::State::runCheck()
{
    const eighth::ProgressiveFile& f = progressive;
    if (checkDecoders.empty() || f.mcuRows == 0)
        return;
    ring = std::make_unique<Ring>();
    Ring& r = *ring;
    const eighth::Scan& lastScan = *checkDecoders.back().scan;
    if (lastScan.ah > 0)
        r.component = lastScan.components[0];
    std::vector<size_t> refinements;
    r.stages.emplace_back();
    for (size_t i = 0; i < checkDecoders.size(); ++i) {
        const eighth::Scan& scan = *checkDecoders[i].scan;
        if (scan.ah > 0 && scan.components[0] == r.component)
            refinements.push_back(i);
        else
            r.stages[0].scans.push_back(i);
    }
    // Two stages of refinements at most, each of one scan where there are two, the first half
    // and the rest where there are more: more stages would only hand rows on more often, all of
    // them going to the one thread beside.
    const size_t firstHalf = refinements.size() <= 2 ? 1 : refinements.size() / 2;
    for (size_t k = 0; k < refinements.size(); ++k) {
        if (k == 0 || k == firstHalf)
            r.stages.emplace_back();
        r.stages.back().scans.push_back(refinements[k]);
    }
    if (r.component >= 0)
        for (eighth::RowPlane& p : r.planes)
            p = checkPlanes[size_t(r.component)];
    r.stages[0].taken = true;
    {
        // A thread beside for each stage after the first, as far as there are free ones.
        std::vector<std::unique_ptr<SideWork>> beside;
        const size_t besides = std::min(r.stages.size() - 1, size_t(kCheckThreadsBeside));
        r.coming = int(besides);
        try {
            for (size_t s = 0; s < besides; ++s)
                beside.push_back(std::make_unique<SideWork>([this] {
                    try {
                        checkStages(false);
                    } catch (const eighth::Unreadable&) {
                        failed = true;
                    } catch (const eighth::Stopped&) {
                        failed = true;
                    } catch (const std::bad_alloc&) {
                        noMemory = true;
                        failed = true;
                    }
                    if (failed)
                        endRing();
                }));
            {
                std::lock_guard lock(r.mutex);
                for (const auto& b : beside)
                    r.coming -= b->threadComing() ? 0 : 1;
            }
            checkStages(true);
        } catch (...) {
            endRing();
            throw; // once the threads beside have stopped
        }
    }
    std::lock_guard lock(r.mutex);
    for (const Stage& s : r.stages)
        if (r.over || s.done < f.mcuRows)
            throw eighth::Stopped(); // a part beside failed or stopped, and said why
}

void EighthScaleSource::State::endRing()
{
    {
        std::lock_guard lock(ring->mutex);
        ring->over = true;
    }
    ring->moved.notify_all();
}

void EighthScaleSource::State::checkStages(bool ownFirst)
{
    Ring& r = *ring;
    const int rows = progressive.mcuRows;
    const size_t n = r.stages.size();
    std::vector<char> mine(n, 0);
    // The first stage that no thread has, now this one's.
    const auto take = [&] {
        for (size_t s = 0; s < n; ++s) {
            if (mine[s] == 0 && !r.stages[s].taken.exchange(true)) {
                mine[s] = 1;
                return true;
            }
        }
        return false;
    };
    std::unique_lock lock(r.mutex);
    if (ownFirst) {
        mine[0] = 1;
    } else {
        --r.coming;
        bool took = false;
        while (take())
            took = true;
        if (!took)
            return; // the decode's own thread took them on
    }
    WorkMeter::Beside counted(meter);
    std::vector<int> next(n, -1); // of the stages held here, the row each may decode now
    int waited = 0;               // milliseconds, for threads beside to come
    for (;;) {
        if (r.over)
            throw eighth::Stopped();
        // What the stages held here may do now: a row the stage before has passed, and for the
        // first, a row whose plane in the ring the last has passed.
        bool any = false, allDone = true, mineLeft = false;
        for (size_t s = 0; s < n; ++s) {
            const int row = r.stages[s].done;
            next[s] = -1;
            allDone = allDone && row == rows;
            if (mine[s] == 0 || row == rows)
                continue;
            mineLeft = true;
            if (s == 0 ? n == 1 || r.stages[n - 1].done + kRingRows > row : r.stages[s - 1].done > row) {
                next[s] = row;
                any = true;
            }
        }
        if (allDone)
            return;
        if (!any) {
            // The first stage's thread, once it can go no further (the ring full, or its own
            // rows done), takes on a stage that no thread has started: where none is free, all.
            if (ownFirst && r.coming > 0 && waited < kCheckThreadWaitMs) {
                // A thread beside is on its way: a millisecond at a time, for the flag.
                r.moved.wait_for(lock, std::chrono::milliseconds(1));
                ++waited;
                const CancelFlag* cancel = meter.flag();
                if (cancel && cancel->load(std::memory_order_relaxed))
                    throw eighth::Stopped();
                continue;
            }
            if (ownFirst && take())
                continue;
            if (!mineLeft)
                return; // the rest is the other threads'
            r.moved.wait(lock);
            continue;
        }
        lock.unlock();
        // The last first, so that the ring has room; two refinements held here go at once.
        for (size_t s = n; s-- > 0;) {
            if (next[s] < 0)
                continue;
            if (s >= 2 && next[s - 1] >= 0 && r.stages[s].scans.size() == 1 && r.stages[s - 1].scans.size() == 1) {
                checkTogether(s);
                next[s - 1] = -1;
            } else {
                checkRow(s, next[s]);
            }
        }
        // The time of every thread of the decode bounds these too.
        if (!counted.goOn())
            throw eighth::Stopped();
        lock.lock();
    }
}

void EighthScaleSource::State::checkRow(size_t stage, int row)
{
    const CancelFlag* cancel = meter.flag();
    // Of no use once another part failed, or the picture was replaced.
    if (failed || (cancel && cancel->load(std::memory_order_relaxed)))
        throw eighth::Stopped();
    Ring& r = *ring;
    eighth::RowPlane& inRing = r.planes[size_t(row % kRingRows)];
    if (stage == 0)
        for (size_t c = 0; c < checkPlanes.size(); ++c)
            (int(c) == r.component ? inRing : checkPlanes[c]).clear();
    qint64 units = 0;
    for (const size_t i : r.stages[stage].scans) {
        eighth::ScanDecoder& scan = checkDecoders[i];
        const int c = scan.scan->components[0];
        const eighth::Component& k = progressive.components[size_t(c)];
        eighth::RowPlane& plane = c == r.component ? inRing : checkPlanes[size_t(c)];
        for (int v = 0; v < k.v && row * k.v + v < k.heightInBlocks; ++v)
            units += scan.blocks(plane, v, 0, k.widthInBlocks);
        units += scan.bits.takeBytesRead() / kFileBytesPerUnit;
    }
    {
        std::lock_guard lock(r.mutex);
        r.stages[stage].done = row + 1;
    }
    r.moved.notify_all();
    spendCheck(units);
}

void EighthScaleSource::State::checkTogether(size_t stage)
{
    // Rows that only this thread moves.
    const int rowBefore = ring->stages[stage - 1].done, row = ring->stages[stage].done;
    const CancelFlag* cancel = meter.flag();
    if (failed || (cancel && cancel->load(std::memory_order_relaxed)))
        throw eighth::Stopped();
    Ring& r = *ring;
    eighth::ScanDecoder& a = checkDecoders[r.stages[stage - 1].scans[0]];
    eighth::ScanDecoder& b = checkDecoders[r.stages[stage].scans[0]];
    eighth::RowPlane& pa = r.planes[size_t(rowBefore % kRingRows)];
    eighth::RowPlane& pb = r.planes[size_t(row % kRingRows)];
    const eighth::Component& k = progressive.components[size_t(r.component)];
    qint64 units = 0;
    for (int v = 0; v < k.v; ++v) {
        const bool inA = rowBefore * k.v + v < k.heightInBlocks;
        const bool inB = row * k.v + v < k.heightInBlocks;
        if (inA && inB)
            units += eighth::ScanDecoder::refineTogether(a, pa, v, b, pb, v, k.widthInBlocks);
        else if (inA)
            units += a.blocks(pa, v, 0, k.widthInBlocks);
        else if (inB)
            units += b.blocks(pb, v, 0, k.widthInBlocks);
    }
    units += a.bits.takeBytesRead() / kFileBytesPerUnit + b.bits.takeBytesRead() / kFileBytesPerUnit;
    {
        std::lock_guard lock(r.mutex);
        r.stages[stage - 1].done = rowBefore + 1;
        r.stages[stage].done = row + 1;
    }
    r.moved.notify_all();
    spendCheck(units);
}

} // namespace fr::jpeg
