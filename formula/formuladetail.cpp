/*
 * Converts formula definitions between the client's Qt form and the engine's tree, field by field
 * in both directions. Texts pass through the detail:: converters, number lists are copied element
 * by element, and plain values are assigned. The constructor from a tree and toRPCIndexTree()
 * mirror each other, so a field that the engine carries needs a line in both. A round trip is not
 * exact: basket names come back sorted, and a name without a weight comes back with weight 0.
 */
#include "formula/formuladetail.h"

#include "common/log.h"
#include "formula/textconv_p.h"

namespace KQ {

namespace {

// Gives one engine text per entry, in the same order and with empty entries kept, so an index into
// a list such as arguName means the same on both sides.
std::vector<std::string> toEngineTexts(const QVector<QString>& texts)
{
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(texts.size()));
    for (const QString& text : texts)
        out.push_back(detail::toEngineText(text));
    return out;
}

// The reverse of toEngineTexts(), with the same promise about count and order.
QVector<QString> fromEngineTexts(const std::vector<std::string>& texts)
{
    QVector<QString> out;
    out.reserve(static_cast<int>(texts.size()));
    for (const std::string& text : texts)
        out.append(detail::fromEngineText(text));
    return out;
}

// Copies elements unchanged, so it suits numbers and se::RPCIndexDataType but not texts, which
// need a conversion. The const reference keeps begin() and end() from detaching the shared Qt
// list.
template <typename T>
std::vector<T> toStd(const QVector<T>& list)
{
    return std::vector<T>(list.begin(), list.end());
}

template <typename T>
QVector<T> toQt(const std::vector<T>& list)
{
    return QVector<T>(list.begin(), list.end());
}

} // namespace

// The six special members are memberwise, so a new field needs no change in them, only in the two
// conversions below if the engine has it.
CFormulaDetail::CFormulaDetail() = default;
CFormulaDetail::~CFormulaDetail() = default;
CFormulaDetail::CFormulaDetail(const CFormulaDetail& other) = default;
CFormulaDetail::CFormulaDetail(CFormulaDetail&& other) noexcept = default;
CFormulaDetail& CFormulaDetail::operator=(const CFormulaDetail& other) = default;
CFormulaDetail& CFormulaDetail::operator=(CFormulaDetail&& other) noexcept = default;

// Members start from their in-class defaults, and those remain for a null tree and for fields the
// tree does not have: m_runPeriod, for example, stays 86400 when there is no tree.
CFormulaDetail::CFormulaDetail(boost::shared_ptr<se::RPCIndexTree> tree)
{
    if (!tree)
        return;
    const se::RPCIndexTree& t = *tree;
    showName = detail::fromEngineText(t.showName);
    realName = detail::fromEngineText(t.realName);
    luaScript = detail::fromEngineText(t.luaScript);
    mainGraph = t.mainGraph;
    arguName = fromEngineTexts(t.arguName);
    arguMax = toQt(t.arguMax);
    arguMin = toQt(t.arguMin);
    argDefault = toQt(t.argDefault);
    arguSteps = toQt(t.arguSteps);
    arguTypes = toQt(t.arguTypes);
    strArguName = fromEngineTexts(t.strArguName);
    strArguDefault = fromEngineTexts(t.strArguDefault);
    strArguInits = fromEngineTexts(t.strArguInits);
    outputVarsPrecise = toQt(t.outputVarsPrecise);
    outPutVars = fromEngineTexts(t.outPutVars);
    dataType = toQt(t.dataType);
    m_runStock = detail::fromEngineText(t.m_runStock);
    m_runPeriod = t.m_runPeriod;
    // Going through unsigned types makes the cut to 32 bits explicit: 4295053696 (2^32 + 86400)
    // becomes 86400, and -1 stays -1 because its low half is all ones.
    defaultPeriod = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(t.defaultPeriod)));
    m_nDrType = t.m_nDrType;
    minDataCount = t.minDataCount;
    visualAndEditableLevel = t.visualAndEditableLevel;
    intro = detail::fromEngineText(t.intro);
    pwd = detail::fromEngineText(t.pwd);
    isEncrypt = t.isEncrypt;
    exportUsePwd = t.exportUsePwd;
    brief = detail::fromEngineText(t.brief);
    m_bEngineFlag = t.m_bEngineFlag;
    m_vecEngineTexts = fromEngineTexts(t.m_vecEngineTexts);
    childFormula = fromEngineTexts(t.childFormula);
    dataUpdateTime = t.dataUpdateTime;
    tradeBuyParam = detail::fromEngineText(t.tradeBuyParam);
    tradeSellParam = detail::fromEngineText(t.tradeSellParam);
    // One engine map feeds two members. With A at 0.4 and B at 0.6, investNames becomes A, B and
    // m_mapInvestWeight holds both pairs; the two must be filled together or a name would lose its
    // weight.
    for (const auto& weight : t.investWeights) {
        const QString name = detail::fromEngineText(weight.first);
        investNames.append(name);
        m_mapInvestWeight.insert(name, weight.second);
    }
    // Assigned as raw bytes: a text conversion here could alter content that is not valid text.
    sellOrderSetting = t.sellOrderSetting;
    closeUpdate = t.closeUpdate;
    scriptType = t.scriptType;
    m_backTestOff = t.m_backTestOff;
    m_backTestMoney = t.m_backTestMoney;
    m_backTestDeposit = t.m_backTestDeposit;
    m_backTestSlippage = t.m_backTestSlippage;
    m_backTestTypes = toQt(t.m_backTestTypes);
    m_backTestAmounts = toQt(t.m_backTestAmounts);
    m_backTestNums = toQt(t.m_backTestNums);
    m_backtestparam = t.m_backtestparam;
    m_nEngineValue = t.m_nEngineValue;
    m_strBasketText = detail::fromEngineText(t.m_strBasketText);
    m_realScript = detail::fromEngineText(t.m_realScript);
}

// Builds the tree from scratch, so later edits to the detail's texts and lists do not reach a tree
// already handed out. Engine fields without a line here keep the values of the tree's own
// constructor.
boost::shared_ptr<se::RPCIndexTree> CFormulaDetail::toRPCIndexTree()
{
    boost::shared_ptr<se::RPCIndexTree> tree(new se::RPCIndexTree);
    se::RPCIndexTree& t = *tree;
    t.showName = detail::toEngineText(showName);
    t.realName = detail::toEngineText(realName);
    t.luaScript = detail::toEngineText(luaScript);
    t.mainGraph = mainGraph;
    t.arguName = toEngineTexts(arguName);
    t.arguMax = toStd(arguMax);
    t.arguMin = toStd(arguMin);
    t.argDefault = toStd(argDefault);
    t.arguSteps = toStd(arguSteps);
    t.arguTypes = toStd(arguTypes);
    t.strArguName = toEngineTexts(strArguName);
    t.strArguDefault = toEngineTexts(strArguDefault);
    t.strArguInits = toEngineTexts(strArguInits);
    t.outputVarsPrecise = toStd(outputVarsPrecise);
    t.outPutVars = toEngineTexts(outPutVars);
    t.dataType = toStd(dataType);
    t.m_runStock = detail::toEngineText(m_runStock);
    t.m_runPeriod = m_runPeriod;
    t.defaultPeriod = static_cast<int64_t>(defaultPeriod);
    t.m_nDrType = m_nDrType;
    t.minDataCount = minDataCount;
    t.visualAndEditableLevel = visualAndEditableLevel;
    t.intro = detail::toEngineText(intro);
    t.pwd = detail::toEngineText(pwd);
    t.isEncrypt = isEncrypt;
    t.exportUsePwd = exportUsePwd;
    t.brief = detail::toEngineText(brief);
    t.m_bEngineFlag = m_bEngineFlag;
    t.m_vecEngineTexts = toEngineTexts(m_vecEngineTexts);
    t.childFormula = toEngineTexts(childFormula);
    t.dataUpdateTime = dataUpdateTime;
    t.tradeBuyParam = detail::toEngineText(tradeBuyParam);
    t.tradeSellParam = detail::toEngineText(tradeSellParam);
    // Names go in first with weight 0, then the real weights overwrite them; the other order would
    // reset them to 0. With names A, B and weights B 0.6, C 0.1, the tree gets A 0, B 0.6, C 0.1.
    for (const QString& name : investNames)
        t.investWeights[detail::toEngineText(name)] = 0.0;
    for (auto it = m_mapInvestWeight.constBegin(); it != m_mapInvestWeight.constEnd(); ++it)
        t.investWeights[detail::toEngineText(it.key())] = it.value();
    t.sellOrderSetting = sellOrderSetting;
    t.closeUpdate = closeUpdate;
    t.scriptType = scriptType;
    t.m_backTestOff = m_backTestOff;
    t.m_backTestMoney = m_backTestMoney;
    t.m_backTestDeposit = m_backTestDeposit;
    t.m_backTestSlippage = m_backTestSlippage;
    t.m_backTestTypes = toStd(m_backTestTypes);
    t.m_backTestAmounts = toStd(m_backTestAmounts);
    t.m_backTestNums = toStd(m_backTestNums);
    t.m_backtestparam = m_backtestparam;
    t.m_nEngineValue = m_nEngineValue;
    t.m_strBasketText = detail::toEngineText(m_strBasketText);
    t.m_realScript = detail::toEngineText(m_realScript);
    return tree;
}

// Skipped trees leave no gap, so positions in the two lists can differ: from A, null, B an empty
// details gets A, B, and B moves from index 2 to 1.
void CFormulaDetail::vecTransfer(std::vector<boost::shared_ptr<se::RPCIndexTree>>& trees,
                                 QVector<CFormulaDetail>& details)
{
    for (const boost::shared_ptr<se::RPCIndexTree>& tree : trees) {
        if (!tree) {
            QV_WARN(g_MWStdLogger, "[KQ::CFormulaDetail::vecTransfer] skip an empty formula tree");
            continue;
        }
        details.append(CFormulaDetail(tree));
    }
}

} // namespace KQ
