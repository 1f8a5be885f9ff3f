#pragma once

#include "tickbase/quoterbase.h"

namespace quoter {

/**
 * One cell of a field table (a column of a `requestSync` answer). Holds a
 * double; a default cell holds the missing marker. Assignable from a double.
 */
struct QuoterField
{
    double m_dValue = INVALID_DOUBLE;

    QuoterField() = default;
    QuoterField(double value) : m_dValue(value) {} // NOLINT: assignable from a double on purpose
    QuoterField& operator=(double value)
    {
        m_dValue = value;
        return *this;
    }
    double value() const { return m_dValue; }
    bool isValid() const { return m_dValue != INVALID_DOUBLE; }
    bool operator==(const QuoterField& o) const { return m_dValue == o.m_dValue; }
};

} // namespace quoter
