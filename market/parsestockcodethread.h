#pragma once

#include <QMutex>
#include <QThread>

#include <string>
#include <vector>

#include "common/qvexport.h"

struct AcAutomata;

namespace KQ {

class CClipboardManager;

/**
 * The worker thread of clipboard recognition: finds every instrument code
 * and name of the whole market in a cleaned clipboard text with one
 * multi-pattern search, and hands the keywords found to the manager it was
 * given, on this thread, as `CClipboardManager::parserFinish` does with
 * them (`matchResult` keeps them until the next parse).
 *
 * The keywords are taken once, in the constructor (GUI thread), from the
 * trader centre's data centre: the code and the name of every instrument in
 * key order, each cleaned by `toKeywordText`, leaving out futures options
 * and arbitrage combinations. The search automaton is built from them once,
 * at the start of the first parse, on this thread.
 *
 * A parse (`run`) searches the text last given to `setText` for the
 * distinct keywords in it, in the order of their first occurrence. The
 * text is handed over under a mutex, so `setText` may be called while a
 * parse runs (the running parse keeps the text it has taken).
 *
 * The manager owns the thread object and must outlive it; destroy it only
 * after `wait` (the manager does). Neither the text nor the keywords found
 * are ever logged.
 */
class QV_EXPORT CParseStockCodeThread : public QThread
{
    Q_OBJECT

public:
    /** Builds the keyword list; `manager` (may be null) receives the keywords of each parse. */
    explicit CParseStockCodeThread(CClipboardManager* manager);
    ~CParseStockCodeThread() override;

    /** Any thread. The cleaned text for the next parse. */
    void setText(const std::string& cleanedText);

    /** Any thread. The keywords the last parse found (distinct, first occurrence first). */
    std::vector<std::string> matchResult();

    /** The number of keywords (two per instrument kept, fewer for empty names). */
    size_t keywordCount() const { return m_vecKeyword.size(); }

protected:
    void run() override;

private:
    CClipboardManager* m_pManager = nullptr;
    std::vector<std::string> m_vecKeyword; // written by the constructor, then only read
    AcAutomata* m_pAutomata = nullptr;     // this thread only, from the first parse

    QMutex m_mutex;                        // guards the two below
    std::string m_strClipboardText;
    std::vector<std::string> m_vecMatchResult;
};

} // namespace KQ
