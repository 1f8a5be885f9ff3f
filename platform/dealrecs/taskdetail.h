#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace mwservice {

/** A trading task and its state (carried by a host signal only). */
class CTaskDetail
{
public:
    std::string m_strTaskId;
    std::string m_strName;
    int m_nStatus = 0;
    int64_t m_nCreateTime = 0;

    virtual ~CTaskDetail();
};

typedef boost::shared_ptr<CTaskDetail> CTaskDetailPtr;

} // namespace mwservice
