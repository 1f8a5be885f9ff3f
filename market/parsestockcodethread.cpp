/*
 * Finds known instrument codes and names in a text on a worker thread. The constructor fixes the
 * keyword list, the first run builds a search automaton from it, and later runs reuse that
 * automaton. A run copies the text under the mutex, searches without holding it, turns the
 * reported keyword numbers back into strings, stores them under the mutex and passes them to the
 * manager. The text therefore has to be set before the thread is started.
 */
#include "market/parsestockcodethread.h"

#include "basekit/acautomata.h"
#include "basekit/markets.h"
#include "codehelp/keywordtext.h"
#include "hubcore/tradercenter.h"
#include "hubdata/datahelper.h"
#include "market/clipboardmanager.h"

namespace KQ {

namespace {

/** Collects the distinct keywords a search reports, by their numbers, in first-occurrence order. */
struct MatchCollector
{
    std::vector<char> seen; // by keyword number (1-based)
    std::vector<long> order;
};

int onKeywordMatch(const AcMatch* match, void* param)
{
    MatchCollector& c = *static_cast<MatchCollector*>(param);
    for (size_t i = 0; i < match->count; ++i) {
        const long n = match->patterns[i].number;
        // Skips numbers outside the table and keywords already recorded, so a repeated keyword
        // keeps the place of its first hit.
        if (n <= 0 || static_cast<size_t>(n) >= c.seen.size() || c.seen[static_cast<size_t>(n)])
            continue;
        c.seen[static_cast<size_t>(n)] = 1;
        c.order.push_back(n);
    }
    return 0;
}

} // namespace

CParseStockCodeThread::CParseStockCodeThread(CClipboardManager* manager) : QThread(nullptr), m_pManager(manager)
{
    mwservice::InstrumentMap all;
    if (const mwservice::IDataCenterPtr dc = mwservice::TraderCenter::instance()->getDataCenter())
        dc->getAllInstruments(all);
    m_vecKeyword.reserve(all.size() * 2);
    for (const auto& entry : all) {
        const mwservice::CInstrumentDetailPtr& d = entry.second;
        if (!d || isFutureOptionInstrument(d->InstrumentID) || mwservice::DataHelper::isArbitrage(d->InstrumentID))
            continue;
        for (const std::string* text : {&d->InstrumentID, &d->InstrumentName}) {
            std::string keyword = toKeywordText(*text);
            if (!keyword.empty())
                m_vecKeyword.push_back(std::move(keyword));
        }
    }
}

CParseStockCodeThread::~CParseStockCodeThread()
{
    // The run uses this object's members, so it must have ended before they are destroyed.
    wait();
    ac_automata_release(m_pAutomata);
}

void CParseStockCodeThread::setText(const std::string& cleanedText)
{
    QMutexLocker locker(&m_mutex);
    m_strClipboardText = cleanedText;
}

std::vector<std::string> CParseStockCodeThread::matchResult()
{
    QMutexLocker locker(&m_mutex);
    return m_vecMatchResult;
}

void CParseStockCodeThread::run()
{
    if (!m_pAutomata) {
        m_pAutomata = ac_automata_init(&onKeywordMatch);
        for (size_t i = 0; i < m_vecKeyword.size(); ++i) {
            AcPattern pattern;
            pattern.text = m_vecKeyword[i].data();
            pattern.length = m_vecKeyword[i].size();
            // Numbers start at 1, leaving 0 unused: the keyword at position 0 gets number 1, and
            // the result loop subtracts 1 again.
            pattern.number = static_cast<long>(i + 1);
            ac_automata_add(m_pAutomata, &pattern);
        }
        ac_automata_finalize(m_pAutomata);
    }

    std::string text;
    {
        QMutexLocker locker(&m_mutex);
        text = m_strClipboardText;
    }
    MatchCollector collector;
    // Three keywords have numbers 1 to 3 and need four slots.
    collector.seen.assign(m_vecKeyword.size() + 1, 0);
    AcText searched;
    searched.text = text.data();
    searched.length = text.size();
    ac_automata_reset(m_pAutomata);
    ac_automata_search(m_pAutomata, &searched, &collector);
    ac_automata_reset(m_pAutomata);

    std::vector<std::string> found;
    found.reserve(collector.order.size());
    for (long n : collector.order)
        found.push_back(m_vecKeyword[static_cast<size_t>(n - 1)]);
    {
        QMutexLocker locker(&m_mutex);
        m_vecMatchResult = found;
    }
    // The mutex is released by now, so the manager can call `matchResult` or `setText` from here
    // without deadlocking on it.
    if (m_pManager)
        m_pManager->finishParse(found);
}

} // namespace KQ
