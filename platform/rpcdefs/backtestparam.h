#pragma once

#include "common/bsondefs.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace se {

/**
 * The engine's back-test parameters of a formula. Plain value; shared
 * between a formula detail and its engine tree through `BackTestParamPtr`.
 *
 * BSON form: `appendElements` adds "initMoney", "feeRate", "slippage",
 * "priceType", "positionLimit" and "options" (a sub-object of texts);
 * `bsonValueFromObj` reads them back, leaving absent keys and keys of
 * another type as they were, and answers whether every present key read.
 */
struct BackTestParam
{
    double m_dInitMoney = 1000000.0;
    double m_dFeeRate = 0.0;
    double m_dSlippage = 0.0;
    int m_nPriceType = 0;
    int m_nPositionLimit = 0;
    std::map<std::string, std::string> m_mapOptions;

    bool operator==(const BackTestParam& o) const;

    void appendElements(bson::BSONObjBuilder& builder) const;
    bool bsonValueFromObj(const bson::BSONObj& obj);
};

typedef boost::shared_ptr<BackTestParam> BackTestParamPtr;

} // namespace se
