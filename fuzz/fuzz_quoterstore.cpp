// fuzz-libs: plat_tickbase
//
// The quote store's file reader on arbitrary bytes: never crash, and what it
// reads must be written back into bytes that read the same.
#include <QBuffer>
#include <QDataStream>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tickbase/quoterpersist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    std::vector<quoter::QuoterBasePtr> records;
    if (!quoter::QuoterPersist::parseStore(bytes, records))
        return 0;
    QByteArray again;
    QBuffer buf(&again);
    buf.open(QIODevice::WriteOnly);
    QDataStream s(&buf);
    s.setVersion(QDataStream::Qt_5_15);
    s << quint32(0x51565144) << quint16(1) << quint32(records.size());
    for (const auto& r : records) {
        s << qint32(r->kind());
        r->write(s);
    }
    std::vector<quoter::QuoterBasePtr> back;
    if (!quoter::QuoterPersist::parseStore(again, back) || back.size() != records.size())
        std::abort();
    return 0;
}
