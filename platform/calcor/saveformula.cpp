/*
 * Answers saves from results scripted in one process-wide record, whose mutex guards a queue and
 * an optional sticky value. saveFormula logs the call first, then asks takeResult, so a call with
 * a scripted result is logged too.
 */
#include "calcor/saveformula.h"

#include "calcor/formuladispatch_p.h"

#include <deque>
#include <mutex>
#include <optional>

namespace se {

namespace {

struct Scripted
{
    std::mutex mutex;
    std::deque<int> queued;
    std::optional<int> sticky;
};

// The static is built on first use, so the driver also works from another file's static
// initialiser.
Scripted& scripted()
{
    static Scripted s;
    return s;
}

} // namespace

void saveFormula(RPCIndexTreePtr tree, int& result, std::string scriptUtf8, std::string& error, bool flag)
{
    FormulaDispatch::getInstance()->logCall("se::saveFormula", tree, scriptUtf8, flag);
    int answer = 0;
    // Any scripted number counts as a failure, 0 included.
    if (SaveFormulaDriver::takeResult(answer)) {
        result = answer;
        error = "save failed";
        return;
    }
    result = 0;
    error.clear();
}

void SaveFormulaDriver::queueResult(int result)
{
    std::lock_guard<std::mutex> lock(scripted().mutex);
    scripted().queued.push_back(result);
}

void SaveFormulaDriver::setResult(int result)
{
    std::lock_guard<std::mutex> lock(scripted().mutex);
    scripted().sticky = result;
}

void SaveFormulaDriver::clear()
{
    std::lock_guard<std::mutex> lock(scripted().mutex);
    scripted().queued.clear();
    scripted().sticky.reset();
}

bool SaveFormulaDriver::takeResult(int& result)
{
    std::lock_guard<std::mutex> lock(scripted().mutex);
    // With 5 queued and 7 sticky, successive calls take 5, 7, 7: the sticky value is copied, not
    // consumed.
    if (!scripted().queued.empty()) {
        result = scripted().queued.front();
        scripted().queued.pop_front();
        return true;
    }
    if (scripted().sticky) {
        result = *scripted().sticky;
        return true;
    }
    return false;
}

} // namespace se
