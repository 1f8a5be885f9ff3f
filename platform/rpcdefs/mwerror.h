#pragma once

#include <string>

namespace utils {

/**
 * An error of a service call: a code (0 no error) and a message. Carried
 * with vendor-data answers of the engine.
 */
struct MWError
{
    int m_nCode = 0;
    std::string m_strMessage;

    bool isError() const { return m_nCode != 0; }
};

} // namespace utils
