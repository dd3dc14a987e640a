#include "pictures/decodeslot.h"

namespace fr {

void DecodeSlot::start(DecodeJob job, DecodeCallback done, DecodeWhere where)
{
    // Cancelled first: should submitting throw, the old picture still never shows.
    m_ticket.cancel();
    m_ticket = submitDecode(m_context, std::move(job), std::move(done), where);
}

} // namespace fr
