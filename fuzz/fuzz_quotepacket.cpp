// fuzz-libs: qv_records
//
// The packet decoder on arbitrary bytes, three ways: the bytes as a payload
// document (compressed and wrapped as "Z" of a packet, so that the fuzzer
// works on the document and its columns), as one packed column, and, when
// they form a valid BSON document, as the packet itself. Nothing may crash
// or read out of bounds; a decoded document is valid BSON whose columns are
// arrays of int32.
//
// Seeds in corpus/quotepacket/: payload documents written by a short Python
// script from the column layout (the worked example column, columns of both
// lengths, a pass-through "F", widths 0 and 31, a short column).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/logcenter.h"
#include "basekit/zlibcodec.h"
#include "common/bsondefs.h"
#include "records/quotepacket.h"

namespace {

void check(const bson::BSONObj& out)
{
    if (out.isEmpty())
        return;
    if (!bson::validateBSON(out.objdata(), static_cast<uint64_t>(out.objsize())).isOK())
        std::abort();
    const bson::BSONElement c = out["C"];
    if (c.type() != bson::Object)
        std::abort();
    for (bson::BSONObjIterator columns(c.embeddedObject()); columns.more();) {
        const bson::BSONElement column = columns.next();
        if (column.type() != bson::Array)
            std::abort();
        for (bson::BSONObjIterator values(column.embeddedObject()); values.more();)
            if (values.next().type() != bson::NumberInt)
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    utils::CLogCenter::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> z;
    utils::zlibCompress(data, size, z, 1);
    bson::BSONObjBuilder packet;
    packet.appendBinData("Z", static_cast<int>(z.size()), bson::BinDataGeneral, z.data());
    check(KQ::decodeCompressedBson(packet.obj()));

    std::vector<int32_t> values(4096);
    uint32_t count = 0;
    if (KQ::decodePackedColumn(data, size, values.data(), values.size(), &count) && count > values.size())
        std::abort();

    if (size >= 5 && bson::validateBSON(reinterpret_cast<const char*>(data), size).isOK())
        check(KQ::decodeCompressedBson(bson::BSONObj(reinterpret_cast<const char*>(data))));
    return 0;
}
