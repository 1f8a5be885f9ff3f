#pragma once

#include "common/bsondefs.h"
#include "rpcdefs/backtestparam.h"
#include "rpcdefs/rpcindexdatatype.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace se {

/**
 * One formula definition (indicator, screen, model or strategy) as the
 * engine keeps it. The members carry the names of their counterparts in the
 * library's formula detail, with standard types (texts UTF-8). The record is
 * flat: `childFormula` names the formulas it uses; there are no child
 * records. Fields in declaration order, with their defaults:
 *
 *   showName, realName, luaScript             texts
 *   mainGraph -1
 *   arguName; arguMax, arguMin, argDefault, arguSteps; arguTypes
 *   strArguName, strArguDefault, strArguInits
 *   outputVarsPrecise, outPutVars, dataType
 *   m_runStock, m_runPeriod 86400, defaultPeriod -1 (64-bit),
 *   m_nDrType 3, minDataCount -1, visualAndEditableLevel -1
 *   intro, pwd, isEncrypt, exportUsePwd, brief
 *   m_bEngineFlag, m_vecEngineTexts, childFormula, dataUpdateTime
 *   tradeBuyParam, tradeSellParam
 *   investWeights                              instrument name to weight
 *   sellOrderSetting                           bytes
 *   closeUpdate, scriptType (the language: 0 formula language, 1 Python)
 *   m_backTestOff, m_backTestMoney 1000000.0, m_backTestDeposit 1.0,
 *   m_backTestSlippage 0.0, m_backTestTypes, m_backTestAmounts,
 *   m_backTestNums, m_backtestparam (shared)
 *   m_nEngineValue (the model type), m_strBasketText (the basket name),
 *   m_realScript
 *
 * BSON form: `appendElements` adds every member under its own name (lists as
 * arrays, `dataType` as an array of {type, needYAxis} objects,
 * `investWeights` as a sub-object, `m_backtestparam` as the sub-object of
 * its own form when set). `bsonValueFromObj` reads them back leniently: an
 * absent key leaves the member as it was, a key of another type is skipped
 * and makes the result false.
 */
struct RPCIndexTree
{
    std::string showName;
    std::string realName;
    std::string luaScript;
    int mainGraph = -1;
    std::vector<std::string> arguName;
    std::vector<double> arguMax;
    std::vector<double> arguMin;
    std::vector<double> argDefault;
    std::vector<double> arguSteps;
    std::vector<int> arguTypes;
    std::vector<std::string> strArguName;
    std::vector<std::string> strArguDefault;
    std::vector<std::string> strArguInits;
    std::vector<int> outputVarsPrecise;
    std::vector<std::string> outPutVars;
    std::vector<RPCIndexDataType> dataType;
    std::string m_runStock;
    int m_runPeriod = 86400;
    int64_t defaultPeriod = -1;
    int m_nDrType = 3;
    int minDataCount = -1;
    int visualAndEditableLevel = -1;
    std::string intro;
    std::string pwd;
    bool isEncrypt = false;
    bool exportUsePwd = false;
    std::string brief;
    bool m_bEngineFlag = false;
    std::vector<std::string> m_vecEngineTexts;
    std::vector<std::string> childFormula;
    int dataUpdateTime = 0;
    std::string tradeBuyParam;
    std::string tradeSellParam;
    std::map<std::string, double> investWeights;
    std::string sellOrderSetting;
    int closeUpdate = 0;
    int scriptType = 0;
    int m_backTestOff = 0;
    double m_backTestMoney = 1000000.0;
    double m_backTestDeposit = 1.0;
    double m_backTestSlippage = 0.0;
    std::vector<int> m_backTestTypes;
    std::vector<double> m_backTestAmounts;
    std::vector<double> m_backTestNums;
    BackTestParamPtr m_backtestparam;
    int m_nEngineValue = 0;
    std::string m_strBasketText;
    std::string m_realScript;

    void appendElements(bson::BSONObjBuilder& builder) const;
    bool bsonValueFromObj(const bson::BSONObj& obj);
};

typedef boost::shared_ptr<RPCIndexTree> RPCIndexTreePtr;

} // namespace se
