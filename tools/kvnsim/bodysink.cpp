/*
 * Gathers a body's pieces, dropping even those already kept once the limit is passed.
 */
#include "bodysink.h"

void MemoryBodySink::write(const char *data, qsizetype size)
{
    if (m_overflowed)
        return;
    if (m_bytes.size() + size > m_limit) {
        m_overflowed = true;
        m_bytes.clear();
        return;
    }
    m_bytes.append(data, size);
}
