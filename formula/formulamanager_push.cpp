// Whole-market and push-quote tables of the formula manager.
#include "formula/formulamanager.h"

namespace KQ {

// The subscriber tables these slots serve are not kept yet, so a table that
// arrives here has nobody to go to and is dropped.

void CFormulaManager::slot_pushWholeMarketQuoter(string, const vector<string>&, const se::RPCFormulaMetaResult&,
                                                 const vector<se::RPCFormulaInstantResult>&)
{
}

void CFormulaManager::slot_pushQuoter(se::PushQuoteParam, const vector<string>&, const vector<string>&,
                                      const se::RPCFormulaMetaResult&, const vector<se::RPCFormulaInstantResult>&)
{
}

} // namespace KQ
