/*
 * Joins a recorded call's argument texts with commas into one readable line.
 */
#include "calcor/callrecord.h"

namespace se {

std::string CallRecord::text() const
{
    std::string t = op + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            t += ", ";
        t += args[i];
    }
    return t + ")";
}

} // namespace se
