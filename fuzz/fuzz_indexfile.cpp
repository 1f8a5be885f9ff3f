// fuzz-libs: qv_sector
//
// Any bytes through the user-index file reader: never a crash, no exception
// out of the call, and a rejected file leaves the fields as they were (no
// half-made record). An accepted file's fields go onto a record, which is
// written back and read again to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sector/indexfile.h"

namespace {

bool same(const KQ::CIndexFileFields& a, const KQ::CIndexFileFields& b)
{
    return a.code == b.code && a.name == b.name && a.hasMembers == b.hasMembers && a.stockList == b.stockList
        && a.weights == b.weights && a.amount == b.amount && a.hasStartTime == b.hasStartTime
        && a.startTime == b.startTime && a.hasInitValue == b.hasInitValue && a.weightType == b.weightType
        && a.refreshPeriod == b.refreshPeriod && a.timeUnit == b.timeUnit && a.dividType == b.dividType
        && a.hasFullIpo == b.hasFullIpo && a.fullIpo == b.fullIpo;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    KQ::CIndexFileFields fields;
    fields.code = QStringLiteral("sentinel");
    fields.startTime = 42;
    const KQ::CIndexFileFields before = fields;
    KQ::CIndexFile::EReadResult result = KQ::CIndexFile::ReadNotJson;
    try {
        result = KQ::CIndexFile::read(text, fields);
    } catch (...) {
        abort();
    }
    if (result == KQ::CIndexFile::ReadNotJson || result == KQ::CIndexFile::ReadNoCodeOrName
        || result == KQ::CIndexFile::ReadMistyped) {
        if (!same(fields, before))
            abort();
        return 0;
    }
    KQ::CIndexDetail record(QString(), fields.code, fields.name);
    KQ::CIndexFile::applyOptional(fields, record);
    if (result == KQ::CIndexFile::ReadOk)
        KQ::CIndexFile::applyMembers(fields, record);
    KQ::CIndexFileFields again;
    try {
        if (KQ::CIndexFile::read(KQ::CIndexFile::write(record), again) != KQ::CIndexFile::ReadOk)
            abort();
    } catch (...) {
        abort();
    }
    if (again.code != record.code || again.name != record.name || (fields.hasStartTime && again.startTime != record.time))
        abort();
    return 0;
}
