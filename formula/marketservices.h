#pragma once

#include <QString>

#include "dealrecs/instrumentdetail.h"

namespace KQ {

/**
 * What the formula manager asks of the instrument list and the trading-
 * session table, which live a layer above it (market/). The market layer
 * registers its implementation when the library is loaded
 * (`setMarketServices`); the formula layer reaches it through
 * `marketServices`.
 */
class IMarketServices
{
public:
    virtual ~IMarketServices() = default;

    /** The instrument of an instrument key ("code.market"); null when unknown. Any thread. */
    virtual mwservice::CInstrumentDetailPtr instrumentDetail(const QString& key) = 0;

    /** Whether the instrument trades in a night session. Any thread. */
    virtual bool hasNightQuoter(const QString& market, const QString& code) = 0;
};

/**
 * Registers the market services (the object must live until the process
 * ends), or clears them with null. Called once while the library loads;
 * not to be raced with `marketServices`.
 */
void setMarketServices(IMarketServices* services);

/** The registered market services, or null when none is (logged at ERROR by callers). Any thread. */
IMarketServices* marketServices();

} // namespace KQ
