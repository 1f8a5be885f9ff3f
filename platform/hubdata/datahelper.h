#pragma once

#include <string>

namespace mwservice {

/**
 * Data helpers of the trader centre's data library.
 */
class DataHelper
{
public:
    /**
     * True for an arbitrage combination code: a code holding "&" or a blank
     * ("SP m2409&m2501"), or one a test marked with `markArbitrage`.
     * Thread-safe.
     */
    static bool isArbitrage(const std::string& code);

    /** Test control: `code` counts as an arbitrage code from now on. */
    static void markArbitrage(const std::string& code);
    /** Test control: forgets every code marked with `markArbitrage`. */
    static void clearMarkedArbitrage();
};

} // namespace mwservice
