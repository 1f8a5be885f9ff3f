#include "hubcore/tradercenter.h"

namespace mwservice {

boost::shared_ptr<TraderCenter> TraderCenter::instance()
{
    static boost::shared_ptr<TraderCenter> s_center(new TraderCenter);
    return s_center;
}

TraderCenter::TraderCenter()
{
    // The index asks the centre for the data centre of the moment; the
    // centre outlives the index, so a plain pointer is enough.
    m_instrumentCenter.reset(new InstrumentCenter([this] { return getDataCenter(); }));
}

IDataCenterPtr TraderCenter::getDataCenter() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataCenter;
}

void TraderCenter::setDataCenter(const IDataCenterPtr& dataCenter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dataCenter = dataCenter;
}

DataCenterPtr TraderCenter::installInstruments(const std::vector<CInstrumentDetailPtr>& records,
                                               const std::string& tradeDate)
{
    DataCenterPtr dc(new DataCenter);
    dc->addInstruments(records);
    dc->setCurrentTradeDate(tradeDate);
    setDataCenter(dc);
    m_instrumentCenter->reset({}, {});
    return dc;
}

void TraderCenter::clear()
{
    setDataCenter(IDataCenterPtr());
    m_instrumentCenter->reset({}, {});
}

} // namespace mwservice
