#pragma once

#include <QMap>
#include <QString>
#include <QVector>

#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "common/qvexport.h"
#include "rpcdefs/backtestparam.h"
#include "rpcdefs/rpcindexdatatype.h"
#include "rpcdefs/rpcindextree.h"

namespace KQ {

/**
 * A formula, indicator, model or strategy definition as the formula catalog
 * and strategy trading keep it.
 *
 * A detail holds no other details: `childFormula` names the formulas it
 * uses, so copying a detail never copies another one, and the conversions
 * with the engine's `se::RPCIndexTree` are flat in both directions.
 *
 * Copies are member-wise; `m_backtestparam` is shared by copies (both see the
 * same engine back-test record).
 *
 * Fields marked "client only" have no counterpart in the engine tree: they
 * are lost when a detail goes to the engine and back.
 */
struct QV_EXPORT CFormulaDetail
{
    CFormulaDetail();
    ~CFormulaDetail();
    CFormulaDetail(const CFormulaDetail& other);
    CFormulaDetail(CFormulaDetail&& other) noexcept;
    CFormulaDetail& operator=(const CFormulaDetail& other);
    CFormulaDetail& operator=(CFormulaDetail&& other) noexcept;

    /**
     * From an engine tree (texts through `ZB::sToQs`). `investNames` becomes
     * the names of the tree's weight map in ascending order and
     * `m_mapInvestWeight` every name with its weight; `defaultPeriod` takes
     * the low 32 bits of the engine's 64-bit field. A null tree gives a
     * default detail.
     */
    explicit CFormulaDetail(boost::shared_ptr<se::RPCIndexTree> tree);

    /**
     * A new engine tree on every call (never null): texts as UTF-8 (cut at a
     * zero character), `defaultPeriod` widened with its sign, the back-test
     * record shared, and one weight map that holds every name of
     * `investNames` with weight 0, overridden and extended by
     * `m_mapInvestWeight`. Client-only fields are not sent. The detail is not
     * changed.
     */
    boost::shared_ptr<se::RPCIndexTree> toRPCIndexTree();

    /**
     * Appends one detail per tree, in order, to `details` (which is not
     * emptied first). A null tree is skipped with a log line.
     */
    static void vecTransfer(std::vector<boost::shared_ptr<se::RPCIndexTree>>& trees, QVector<CFormulaDetail>& details);

    QString showName;                     // name shown to the user
    QString realName;                     // name by which the engine knows the formula
    QString luaScript;                    // formula text
    int mainGraph = -1;                   // main-chart setting
    QVector<QString> arguName;            // numeric parameter names
    QVector<double> arguMax;
    QVector<double> arguMin;
    QVector<double> argDefault;
    QVector<double> arguSteps;
    QVector<int> arguTypes;
    QVector<int> m_vecIntList;            // client only
    QVector<QString> m_vecTextList1;      // client only
    QVector<QString> m_vecTextList2;      // client only
    QVector<QString> m_vecTextList3;      // client only
    QVector<QString> strArguName;         // text parameter names
    QVector<QString> strArguDefault;
    QVector<QString> strArguInits;
    QVector<int> outputVarsPrecise;       // decimal places of each output
    QVector<QString> outPutVars;          // output variable names
    QVector<se::RPCIndexDataType> dataType; // data type and y-axis flag of each output
    QString m_runStock;                   // instrument a strategy runs on
    int m_runPeriod = 86400;              // period a strategy runs on
    int defaultPeriod = -1;
    int m_nDrType = 3;                    // dividend-rights adjustment kind
    int minDataCount = -1;                // minimum number of bars
    int visualAndEditableLevel = -1;      // how far the formula may be seen and edited
    QString intro;
    QString m_strText;                    // client only
    QString pwd;                          // password protecting the formula's export
    bool isEncrypt = false;               // the formula text is encrypted
    bool exportUsePwd = false;            // export requires `pwd`
    QString brief;
    bool m_bEngineFlag = false;
    QVector<QString> m_vecEngineTexts;
    QVector<QString> childFormula;        // names of the formulas this one uses
    int dataUpdateTime = 0;
    QString tradeBuyParam;
    QString tradeSellParam;
    QVector<QString> investNames;         // instruments of a stock basket
    QString tradeName;                    // client only
    std::string buyOrderSetting;          // client only
    std::string sellOrderSetting;         // bytes, carried both ways
    int createAccountType = 0;            // client only
    int closeUpdate = 0;
    int scriptType = 0;                   // 0 formula language, 1 Python
    int m_backTestOff = 0;
    double m_backTestMoney = 1000000.0;
    double m_backTestDeposit = 1.0;
    double m_backTestSlippage = 0.0;
    std::vector<double> m_vecNumbers;     // client only
    QVector<int> m_backTestTypes;
    QVector<double> m_backTestAmounts;
    QVector<double> m_backTestNums;
    se::BackTestParamPtr m_backtestparam; // shared by copies and with the engine tree
    std::map<int, int> m_mapIntPairs;     // client only
    int m_nEngineValue = 0;               // the model type
    QString m_strBasketText;              // the basket (group) name
    QMap<QString, double> m_mapInvestWeight; // weight of each basket instrument
    QString m_realScript;                 // the script actually run
    bool m_bLocalFlag = false;            // client only
};

} // namespace KQ
