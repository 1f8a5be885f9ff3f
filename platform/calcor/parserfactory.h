#pragma once

#include "rpcdefs/enginetypes.h"
#include "rpcdefs/rpcindextree.h"

#include <boost/shared_ptr.hpp>

#include <optional>
#include <string>
#include <vector>

namespace se {

/**
 * A compiler of one formula script, as the engine library hands it out
 * (`ParserFactory::getParser`). Hand it the engine form of the formula
 * (`setIndexTree`), then `compile`; afterwards `getIndexTree` gives the
 * compiled formula (its `childFormula` names the sub-models the script
 * calls) and, after a failure, `getErrorMsg` / `getErrorLine` say why.
 * One parser per compile; not shared between threads.
 */
class IParser
{
public:
    /** Compiles the script; true on success. The flag is passed on (the catalog always gives true). */
    virtual bool compile(bool flag) = 0;
    virtual void setIndexTree(RPCIndexTreePtr tree) = 0;
    /** The compiled formula; null before `compile` or when no formula was handed over. */
    virtual RPCIndexTreePtr getIndexTree() = 0;
    /** The error text of a failed compile; empty when there is none. */
    virtual std::string getErrorMsg() = 0;
    /** The line of a failed compile's error; 0 when there is none. */
    virtual int getErrorLine() = 0;
    virtual ~IParser() = default;
};

typedef boost::shared_ptr<IParser> IParserPtr;

/**
 * What the stand-in parser does with the formula of one shown name.
 * The default outcome compiles and gives the handed formula back unchanged.
 */
struct ParserOutcome
{
    bool success = true;
    int line = 0;          // error line of a failure
    std::string text;      // error text of a failure
    /** When set, the compiled formula's `childFormula` (the sub-models its script calls). */
    std::optional<std::vector<std::string>> children;
};

/**
 * The engine library's parser factory, as an in-process stand-in.
 *
 * `getParser` is logged in the engine's call log as
 * "se::ParserFactory::getParser" (language, script) and each compile as
 * "se::IParser::compile" (the handed formula's showName). A compile follows
 * the outcome set for that showName (`setOutcome`), by default success with
 * a copy of the handed formula as the compiled one. Outcomes are dropped by
 * `clearOutcomes` and by the engine's `reset`.
 *
 * Thread-safe.
 */
class ParserFactory
{
public:
    /** A new parser for a script (UTF-8) of `language`; never null. */
    static IParserPtr getParser(EFormulaLanguage language, const std::string& scriptUtf8);

    // Test controls (not logged).
    static void setOutcome(const std::string& showName, const ParserOutcome& outcome);
    static void clearOutcomes();
    static ParserOutcome outcomeFor(const std::string& showName);
};

} // namespace se
