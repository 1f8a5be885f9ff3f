#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

namespace se {

/**
 * One piece of Python output: the script path, the id of the run (what
 * output filters match on) and the output text, all UTF-8.
 */
struct RPCStdOutPutData
{
    std::string m_strPath;
    std::string m_strId;
    std::string m_strText;
};

typedef boost::shared_ptr<RPCStdOutPutData> RPCStdOutPutDataPtr;

} // namespace se
