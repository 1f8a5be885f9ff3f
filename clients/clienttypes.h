#pragma once

namespace KQ {

/**
 * A kind of client program of the terminal family, held as int. The host of
 * this library is the trading client (3). Values without a name (2, and any
 * other) are valid and map like 2 in the trading family's tables.
 */
enum EClinetType : int
{
    ECT_PDR = 0,
    ECT_MINI_PDR = 1,
    ECT_TRADE = 3,
    ECT_WEXA = 4,
    ECT_HN = 5,
};

/**
 * How a sibling program is to start. The values belong to the host and the
 * sibling programs: the managers store, persist and hand one on unchanged in
 * the link file and never branch on it. Any int is valid.
 */
enum EClientStartType : int
{
    ECST_NORMAL = 0,
};

/** A file of the sibling protocol (`IMultiClientManager::getProcessConfigPath`). */
enum EClientConfigType : int
{
    ECCT_LINK = 0,     ///< the link file that hands the login to the started side
    ECCT_COMPLETE = 1, ///< the empty completion marker of the started side
    ECCT_SETTING = 2,  ///< the manager's settings file
};

} // namespace KQ
