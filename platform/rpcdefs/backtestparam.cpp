/*
 * Compares back-test parameters and converts them to and from BSON. Writing puts every member out,
 * while reading overlays the present keys on the current values, so the result depends on what the
 * object held before. A false answer can leave some members already updated.
 */
#include "rpcdefs/backtestparam.h"

#include "rpcdefs/bsonread_p.h"

namespace se {

using namespace detail;

bool BackTestParam::operator==(const BackTestParam& o) const
{
    return m_dInitMoney == o.m_dInitMoney && m_dFeeRate == o.m_dFeeRate && m_dSlippage == o.m_dSlippage
        && m_nPriceType == o.m_nPriceType && m_nPositionLimit == o.m_nPositionLimit && m_mapOptions == o.m_mapOptions;
}

void BackTestParam::appendElements(bson::BSONObjBuilder& b) const
{
    b.append("initMoney", m_dInitMoney);
    b.append("feeRate", m_dFeeRate);
    b.append("slippage", m_dSlippage);
    b.append("priceType", m_nPriceType);
    b.append("positionLimit", m_nPositionLimit);
    // The sub-builder writes into the buffer of b, so nothing else may be appended to b until
    // done() closes it.
    bson::BSONObjBuilder options(b.subobjStart("options"));
    for (const auto& e : m_mapOptions)
        options.append(e.first, e.second);
    options.done();
}

bool BackTestParam::bsonValueFromObj(const bson::BSONObj& o)
{
    bool ok = true;
    readDouble(o, "initMoney", m_dInitMoney, ok);
    readDouble(o, "feeRate", m_dFeeRate, ok);
    readDouble(o, "slippage", m_dSlippage, ok);
    readInt(o, "priceType", m_nPriceType, ok);
    readInt(o, "positionLimit", m_nPositionLimit, ok);
    bson::BSONElement options = o.getField("options");
    if (!options.eoo()) {
        if (options.type() == bson::Object) {
            // A present "options" object replaces the map rather than merging into it, so an empty
            // one empties the map.
            m_mapOptions.clear();
            bson::BSONObjIterator it(options.Obj());
            while (it.more()) {
                bson::BSONElement e = it.next();
                if (e.type() == bson::String)
                    m_mapOptions[e.fieldName()] = e.String();
                else
                    ok = false;
            }
        } else {
            ok = false;
        }
    }
    return ok;
}

} // namespace se
