/*
 * Ties the installed data centre to the instrument index and keeps the set of hidden products.
 * `m_mutex` guards the data centre pointer and that set, while the index does its own locking. A
 * full index reset calls back into `getDataCenter`, which takes `m_mutex`, so the reset must run
 * with that mutex free.
 */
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
    // Filled before it is installed, so other threads never get a half-filled data centre.
    dc->addInstruments(records);
    dc->setCurrentTradeDate(tradeDate);
    setDataCenter(dc);
    // Must follow `setDataCenter`, because the rebuild reads whichever data centre is installed at
    // that moment.
    m_instrumentCenter->reset({}, {});
    return dc;
}

bool TraderCenter::isDovaHiddenProduct(int userType, const std::string& productKey) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The user type is part of the entry: hiding a product for type 1 leaves it visible to type 2.
    return m_hiddenProducts.count(std::make_pair(userType, productKey)) != 0;
}

void TraderCenter::setDovaHiddenProduct(int userType, const std::string& productKey, bool hidden)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (hidden)
        m_hiddenProducts.insert(std::make_pair(userType, productKey));
    else
        m_hiddenProducts.erase(std::make_pair(userType, productKey));
}

void TraderCenter::clear()
{
    setDataCenter(IDataCenterPtr());
    // Comes before the lock below: the reset takes `m_mutex` through `getDataCenter`, and a
    // std::mutex locked twice by one thread would deadlock.
    m_instrumentCenter->reset({}, {});
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hiddenProducts.clear();
}

} // namespace mwservice
