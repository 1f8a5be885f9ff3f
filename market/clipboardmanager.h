#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <string>
#include <vector>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "dealrecs/instrumentdetail.h"

namespace KQ {

class CParseStockCodeThread;

/**
 * Clipboard code recognition: when the user copies text anywhere, the
 * instrument codes and names in it are found and offered as entries
 * ("code   name", three blanks, see `KQ::getDetailQsCode` and
 * `getDetailQsName`).
 *
 * While watching (after construction when the user's clipboard switch is
 * on, after `startParser`), each clipboard change with the switch on takes
 * the clipboard's plain text, or else its HTML source, cleans it
 * (`toKeywordText`) and hands it to the parser thread, which searches it for
 * every keyword at once. A change while a parse runs is searched only if
 * that parse had not taken its text yet. Each keyword found is resolved
 * once, through the exchange client, to every instrument with that code or
 * name; the entries not reported before (and, by default, only stocks) are
 * emitted with `sigAddStock`, followed by `sigShowDialog`. A parse that
 * finds no keyword emits nothing.
 *
 * Reported entries stay reported until `remove` or `clear`. The keywords
 * are taken once, when the manager is created: the instrument list must be
 * installed in the trader centre's data centre by then.
 *
 * Reached through `utils::CSingletonT<KQ::CClipboardManager>::instance()`,
 * created and released by the host on the GUI thread (it needs the
 * `QGuiApplication` for the clipboard; without one it never watches).
 * Release waits for a running parse.
 *
 * Threads: members on the GUI thread; `parserFinish` runs on the parser
 * thread, so `sigAddStock` and `sigShowDialog` are emitted there (receivers
 * on the GUI thread get them queued; `QVector<QString>` is registered for
 * that); `insertStock` emits on the caller's thread.
 *
 * Clipboard texts may hold anything the user copied, secrets included: no
 * text, cleaned text or match is ever logged.
 */
class QV_EXPORT CClipboardManager : public QObject, public utils::CSingletonT<CClipboardManager>
{
    Q_OBJECT

public:
    CClipboardManager();
    ~CClipboardManager() override;

    /** Watches the clipboard again (whatever the switch says; each change checks it). */
    void startParser();
    /** Stops watching the clipboard. */
    void stopPaeser();
    /** Stops watching and ends parsing for good: waits for a running parse and frees the parser. */
    void disconnectAll();

    /** Whether only stocks (`isStock` of market and code) are reported; true at first. Any thread. */
    void setOnlyStock(bool onlyStock);

    /**
     * Adds one instrument as an entry, as if it had been found: nothing for
     * null or, with the stocks-only filter, a non-stock. Otherwise turns the
     * clipboard switch on and emits `sigAddStock` with the entry, or with
     * an empty list when it was reported before. No `sigShowDialog`.
     */
    void insertStock(mwservice::CInstrumentDetailPtr& detail);

    /** Forgets a reported entry (it can be reported again); whether it was there. */
    bool remove(QString entry);
    /** Forgets every reported entry. */
    void clear();

    /**
     * Parser thread (called at the end of each parse): resolves the
     * keywords of the last parse and emits the new entries, then
     * `sigShowDialog`; nothing when the parse found no keyword.
     */
    void parserFinish();

signals:
    void sigAddStock(QVector<QString> entries);
    void sigShowDialog();

protected slots:
    /** A clipboard change: cleans the text and starts a parse (see the class). */
    void slotDataChange();

private:
    friend class CClipboardManagerTestAccess;
    friend class CParseStockCodeThread;

    /** Parser thread: resolves the keywords a parse found and emits (see `parserFinish`). */
    void finishParse(const std::vector<std::string>& keywords);

    /** The entry text of an instrument: code, three blanks, name. */
    static QString entryText(const mwservice::CInstrumentDetailPtr& detail);
    /** Whether the stocks-only filter lets the instrument through. */
    bool passesFilter(const mwservice::CInstrumentDetailPtr& detail) const;
    void watchClipboard(bool on);

    CParseStockCodeThread* m_pParseThread = nullptr;
    std::atomic<bool> m_bOnlyStock{true};
    QMutex m_mutexStock; // guards m_hashStock
    QHash<QString, mwservice::CInstrumentDetailPtr> m_hashStock;
};

} // namespace KQ
