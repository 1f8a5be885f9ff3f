#pragma once

#include <string>
#include <utility>
#include <vector>

namespace luawrapper {

/**
 * The scripting host's module control: which modules and features the
 * logged-in user may use. A right is a module path of two texts.
 *
 * Stand-in: every path is allowed unless a test denied it; every question
 * is written to a call log. Thread-safe.
 */
class LuaModuleCtrl
{
public:
    /** True when the user may use `feature` of `module`. */
    static bool checkModule(const std::string& module, const std::string& feature);

    // Test controls.
    /** From now on `checkModule(module, feature)` answers `allowed`. */
    static void setAllowed(const std::string& module, const std::string& feature, bool allowed);
    /** Every path allowed again; the call log kept. */
    static void resetRights();
    /** The (module, feature) pairs asked, in call order. */
    static std::vector<std::pair<std::string, std::string>> calls();
    static void clearCalls();
};

} // namespace luawrapper
