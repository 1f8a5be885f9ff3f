/*
 * Answers and records module rights questions from one process-wide state under one mutex. Only
 * denied pairs are kept, so an unknown pair counts as allowed; changing rights and clearing the
 * log do not affect each other.
 */
#include "scripthost/luamodulectrl.h"

#include <mutex>
#include <set>

namespace luawrapper {

namespace {

struct State
{
    std::mutex mutex;
    std::set<std::pair<std::string, std::string>> denied;
    std::vector<std::pair<std::string, std::string>> calls;
};

State& state()
{
    // Allocated once and not deleted, so static destructors running at exit can still ask.
    static State* s = new State();
    return *s;
}

} // namespace

bool LuaModuleCtrl::checkModule(const std::string& module, const std::string& feature)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Logged before the answer is formed, so refused questions appear too.
    s.calls.emplace_back(module, feature);
    return s.denied.count({module, feature}) == 0;
}

void LuaModuleCtrl::setAllowed(const std::string& module, const std::string& feature, bool allowed)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (allowed)
        s.denied.erase({module, feature});
    else
        s.denied.insert({module, feature});
}

void LuaModuleCtrl::resetRights()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.denied.clear();
}

std::vector<std::pair<std::string, std::string>> LuaModuleCtrl::calls()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.calls;
}

void LuaModuleCtrl::clearCalls()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.clear();
}

} // namespace luawrapper
