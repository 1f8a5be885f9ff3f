/*
 * Supplies the default record listing of the data centre interface by copying the map's values
 * into a vector.
 */
#include "hubcore/idatacenter.h"

namespace mwservice {

IDataCenter::~IDataCenter() = default;

void IDataCenter::getAllInstrumentRecords(std::vector<CInstrumentDetailPtr>& out) const
{
    InstrumentMap all;
    getAllInstruments(all);
    std::vector<CInstrumentDetailPtr> records;
    records.reserve(all.size());
    for (const auto& e : all)
        records.push_back(e.second);
    // Swapping last leaves `out` as it was if anything above throws.
    out.swap(records);
}

} // namespace mwservice
