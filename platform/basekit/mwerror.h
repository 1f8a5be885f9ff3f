#pragma once

#include <string>
#include <utility>

namespace utils {

/**
 * An error record handed through callbacks: a code (0 means no error) and a
 * text for the log or the user. A default record is "no error".
 */
struct MWError
{
    MWError() = default;
    MWError(int code, std::string text) : m_nCode(code), m_strText(std::move(text)) {}

    bool isError() const { return m_nCode != 0; }

    int m_nCode = 0;
    std::string m_strText;
};

} // namespace utils
