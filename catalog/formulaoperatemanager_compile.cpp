// Compiling formulas and generating their Lua translations.
#include "catalog/formulaoperatemanager.h"

#include "calcor/formuladispatch.h"
#include "calcor/parserfactory.h"
#include "catalog/catalogfiles_p.h"
#include "common/bsondefs.h"
#include "common/log.h"
#include "common/textutil.h"
#include "formula/formulamanager.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

/** A parser for the record's language, already handed the record's engine form. */
se::IParserPtr parserFor(const QString& script, const CFormulaDetail& detail)
{
    se::IParserPtr parser =
        se::ParserFactory::getParser(static_cast<se::EFormulaLanguage>(detail.scriptType), toUtf8(script));
    // A null parser is passed on as it is; runParser turns it into a logged failure.
    if (parser) {
        // toRPCIndexTree is called on a copy, so the caller's const record stays as it was.
        CFormulaDetail copy(detail);
        parser->setIndexTree(copy.toRPCIndexTree());
    }
    return parser;
}

void logCompileFailure(const CFormulaDetail& detail, int line, const std::string& message)
{
    // The toUtf8() temporaries live until the end of the full expression, so their constData()
    // pointers stay valid while asprintf reads them.
    QV_INFO(g_MWFormulaFileLogger,
            QString::asprintf("CFormulaOperateManager::compileFormula failed, formula:%s(%s), msg:[line-%d] %s",
                              detail.showName.toUtf8().constData(), detail.realName.toUtf8().constData(), line,
                              message.c_str()));
}

/** Compiles; on failure fills the error text (when the parser has one) and the line. */
bool runParser(const se::IParserPtr& parser, const CFormulaDetail& detail, std::string& error, int& line)
{
    // Neither error nor line is written here, so the log shows the line value the caller passed
    // in.
    if (!parser) {
        logCompileFailure(detail, line, "no parser for this script type");
        return false;
    }
    if (parser->compile(true))
        return true;
    const std::string message = parser->getErrorMsg();
    // An empty parser message leaves the earlier error text in place, while line is still updated
    // below.
    if (!message.empty())
        error = message;
    line = parser->getErrorLine();
    logCompileFailure(detail, line, message);
    return false;
}

} // namespace

// Compiles this one script and does not follow its child formulas. error is replaced only when the
// compile fails with a message; on success, or without a parser, the caller's text stays.
bool CFormulaOperateManager::compileFormula(const QString& script, const CFormulaDetail& detail, QString& error,
                                            int& line)
{
    std::string message;
    const bool ok = runParser(parserFor(script, detail), detail, message, line);
    if (!ok && !message.empty())
        error = ZB::sToQs(message);
    return ok;
}

// Accepts formula-language records only; another script type returns false with error and line
// untouched. With withSubModels the child formulas are compiled and saved too, and error is then
// overwritten in every case, with an empty string if no message was set.
bool CFormulaOperateManager::compileFormula2(const QString& script, const CFormulaDetail& detail, QString& error,
                                             int& line, bool withSubModels)
{
    if (detail.scriptType != se::EFormulaLanguage_Formula)
        return false;
    if (!withSubModels)
        return compileFormula(script, detail, error, line);
    std::set<std::string> visited;
    std::string message;
    const bool ok = compileFormula2Impl(visited, script, detail, message, line);
    error = ZB::sToQs(message);
    return ok;
}

// Compiles the script first, then descends into the children listed in the resulting index tree.
// It calls itself again through compileRefChildFormulas, with visited, error and line shared by
// the whole recursion.
bool CFormulaOperateManager::compileFormula2Impl(std::set<std::string>& visited, const QString& script,
                                                 const CFormulaDetail& detail, std::string& error, int& line)
{
    const se::IParserPtr parser = parserFor(script, detail);
    if (!runParser(parser, detail, error, line))
        return false;
    const se::RPCIndexTreePtr compiled = parser->getIndexTree();
    // Marking the formula before its children are walked stops a loop: if A uses B and B uses A
    // under this name, A is skipped when B's references are read.
    if (compiled)
        visited.insert(compiled->showName);
    return compileRefChildFormulas(visited, compiled, error, line);
}

// Walks the references depth first: each child is compiled together with its own children and then
// saved, so deeper models are saved before those that use them. The top formula is compiled but
// not saved here. The first failure ends the walk, and children saved before it stay saved.
bool CFormulaOperateManager::compileRefChildFormulas(std::set<std::string>& visited, se::RPCIndexTreePtr compiled,
                                                     std::string& error, int& line)
{
    if (!compiled)
        return true;
    const std::vector<std::string> references = compiled->childFormula;
    CFormulaManager* service = CFormulaManager::instance();
    for (const std::string& reference : references) {
        // insert reports false for a name already in the set. If A lists B and C, and B lists C,
        // then C is handled below B and skipped when A reaches it.
        if (!visited.insert(reference).second)
            continue;
        // Held for the whole step: the save below reloads the formula map.
        const CFormulaDetailPtr sub = getFormulaByRealName(ZB::sToQs(reference));
        if (!sub)
            return false;
        // Children in another language are passed over without failing the parent.
        if (sub->scriptType != se::EFormulaLanguage_Formula)
            continue;
        const QString name = sub->showName;
        QString script;
        bson::BSONObj reply;
        service->requestVBScript(name, sub->isEncrypt ? sub->pwd : QString(), script, &reply);
        if (!compileFormula2Impl(visited, script, *sub, error, line)) {
            // Both places at once, so that a "%" in the name or the text stays as it is.
            const QString message = QStringLiteral("子模型%1编译失败，报错行%2:").arg(name, QString::number(line))
                + ZB::sToQs(error);
            Q_EMIT sigCompileMsg(name, message);
            return false;
        }
        CFormulaCatalogDetail* leaf = getCatalog(name);
        if (!leaf)
            return false;
        // The save gets its own copy of the record, and scratch in place of error, so it cannot
        // change the text returned to the caller.
        CFormulaDetail copy(*sub);
        QString scratch;
        saveFormula(leaf->parent(), copy, script, scratch, true, static_cast<se::EFormulaLanguage>(sub->scriptType));
        Q_EMIT sigCompileMsg(name, QStringLiteral("子模型%1编译成功").arg(name));
    }
    return true;
}

// Fetches the script, compiles it and saves the result for one formula. False also covers the case
// where the service already reports a Lua form for realName, so it does not always mean a failure.
// The existence check goes by realName, the record lookup by showName.
bool CFormulaOperateManager::genLuaFormula(const QString& realName, const QString& showName)
{
    CFormulaManager* service = CFormulaManager::instance();
    if (service->isLuaFormulaExis(toUtf8(realName)))
        return false;
    const CFormulaDetailPtr record = getFormula(showName);
    if (!record)
        return false;
    QString script;
    if (service->requestVBScript(showName, record->pwd, script, nullptr) != 0)
        return false;
    QString error;
    int line = 0;
    // Only this formula is compiled, not its children. error and line go no further than this
    // method; runParser has already logged the failure.
    if (!compileFormula(script, *record, error, line))
        return false;
    se::EFileOperationResult result = static_cast<se::EFileOperationResult>(5);
    bson::BSONObj reply;
    service->saveIndexData(*record, result, script, &reply, true, static_cast<se::EFormulaLanguage>(record->scriptType));
    service->getFormulaDispatch()->updateAllConfigFun();
    return true;
}

} // namespace KQ
