/*
 * Imitates compilation without parsing the script: the result comes from a process-wide table
 * keyed by the tree's shown name. The table is read during compile, so an outcome set after
 * getParser still applies. One mutex guards the table, while each parser keeps its own state
 * unlocked.
 */
#include "calcor/parserfactory.h"

#include "calcor/formuladispatch_p.h"

#include <map>
#include <mutex>

namespace se {

namespace {

std::mutex& outcomeMutex()
{
    static std::mutex m;
    return m;
}

// Hold outcomeMutex() for as long as the returned reference is in use.
std::map<std::string, ParserOutcome>& outcomes()
{
    static std::map<std::string, ParserOutcome> table;
    return table;
}

class StandInParser : public IParser
{
public:
    bool compile(bool /*flag*/) override
    {
        const std::string name = m_pTree ? m_pTree->showName : std::string();
        FormulaDispatch::getInstance()->logCall("se::IParser::compile", name);
        const ParserOutcome outcome = ParserFactory::outcomeFor(name);
        // Dropped before the outcome is applied, so a failure after an earlier success leaves no
        // stale compiled tree.
        m_pCompiled.reset();
        if (!outcome.success) {
            m_strError = outcome.text;
            m_nLine = outcome.line;
            return false;
        }
        m_strError.clear();
        m_nLine = 0;
        if (m_pTree) {
            // Works on a copy, so that replacing childFormula leaves the caller's tree unchanged.
            m_pCompiled.reset(new RPCIndexTree(*m_pTree));
            // A set but empty list clears the children; an unset one keeps those of the handed
            // tree.
            if (outcome.children)
                m_pCompiled->childFormula = *outcome.children;
        }
        return true;
    }
    void setIndexTree(RPCIndexTreePtr tree) override { m_pTree = tree; }
    RPCIndexTreePtr getIndexTree() override { return m_pCompiled; }
    std::string getErrorMsg() override { return m_strError; }
    int getErrorLine() override { return m_nLine; }

private:
    RPCIndexTreePtr m_pTree;
    RPCIndexTreePtr m_pCompiled;
    std::string m_strError;
    int m_nLine = 0;
};

} // namespace

IParserPtr ParserFactory::getParser(EFormulaLanguage language, const std::string& scriptUtf8)
{
    FormulaDispatch::getInstance()->logCall("se::ParserFactory::getParser", language, scriptUtf8);
    return IParserPtr(new StandInParser);
}

void ParserFactory::setOutcome(const std::string& showName, const ParserOutcome& outcome)
{
    std::lock_guard<std::mutex> lock(outcomeMutex());
    outcomes()[showName] = outcome;
}

void ParserFactory::clearOutcomes()
{
    std::lock_guard<std::mutex> lock(outcomeMutex());
    outcomes().clear();
}

ParserOutcome ParserFactory::outcomeFor(const std::string& showName)
{
    std::lock_guard<std::mutex> lock(outcomeMutex());
    auto it = outcomes().find(showName);
    // Returned by value, so the caller's copy is made while the lock is held.
    return it == outcomes().end() ? ParserOutcome() : it->second;
}

} // namespace se
