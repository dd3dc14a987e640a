#pragma once
#include <QObject>

#include "pictures/decodepool.h"

namespace fr {

// The decode of one frame: a new job cancels the one before, so that of all the jobs started
// here only the last one's callback can run, whatever the timing. Used on the UI thread, and
// owned by (or living no longer than) its context.
class DecodeSlot {
public:
    explicit DecodeSlot(QObject* context) : m_context(context) {}
    ~DecodeSlot() { m_ticket.cancel(); }
    DecodeSlot(const DecodeSlot&) = delete;
    DecodeSlot& operator=(const DecodeSlot&) = delete;

    void start(DecodeJob job, DecodeCallback done, DecodeWhere where = DecodeWhere::Anywhere);
    void cancel() { m_ticket.cancel(); }
    bool busy() const { return m_ticket.pending(); }

private:
    QObject* m_context;
    DecodeTicket m_ticket;
};

} // namespace fr
