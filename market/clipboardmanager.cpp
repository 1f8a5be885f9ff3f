/*
 * Turns clipboard changes into a growing set of instrument entries. A change reaches
 * slotDataChange on the GUI thread, which hands the cleaned text to the parser thread; when the
 * parse ends, that thread comes back through parserFinish into finishParse, which looks the
 * keywords up and signals the new entries. insertStock feeds the same set directly. The set of
 * reported entries is shared by both threads under m_mutexStock, and the stocks-only choice is
 * atomic.
 */
#include "market/clipboardmanager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaType>
#include <QMimeData>

#include "basekit/markets.h"
#include "codehelp/instrumentkeys.h"
#include "codehelp/keywordtext.h"
#include "common/textutil.h"
#include "market/parsestockcodethread.h"
#include "mktinfo/exchangeclient.h"
#include "seatcfg/userconfig.h"

namespace KQ {

namespace {

QClipboard* systemClipboard()
{
    // The cast yields null when there is no application object or only a console one, so callers
    // must check the result.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

CClipboardManager::CClipboardManager() : QObject(nullptr)
{
    qRegisterMetaType<QVector<QString>>("QVector<QString>");
    // Created before watching starts, because slotDataChange drops every change while this pointer
    // is null.
    m_pParseThread = new CParseStockCodeThread(this);
    const CUserConfig* config = getUserConfig();
    if (config && config->isClipboardEnabled())
        watchClipboard(true);
}

CClipboardManager::~CClipboardManager()
{
    disconnectAll();
}

void CClipboardManager::watchClipboard(bool on)
{
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return;
    // Only this manager's own connection: others' stay.
    disconnect(clipboard, &QClipboard::dataChanged, this, &CClipboardManager::slotDataChange);
    // The disconnect above runs in both cases, so calling this twice with true still leaves one
    // connection and one parse request per change.
    if (on)
        connect(clipboard, &QClipboard::dataChanged, this, &CClipboardManager::slotDataChange);
}

void CClipboardManager::startParser()
{
    watchClipboard(true);
}

void CClipboardManager::stopPaeser()
{
    watchClipboard(false);
}

void CClipboardManager::disconnectAll()
{
    watchClipboard(false);
    if (!m_pParseThread)
        return;
    // Watching has ended by now, so no clipboard change can restart the thread; destroying a
    // QThread that still runs would abort the program.
    m_pParseThread->wait();
    delete m_pParseThread;
    // Null makes a second call, such as the destructor's, stop early.
    m_pParseThread = nullptr;
}

void CClipboardManager::setOnlyStock(bool onlyStock)
{
    m_bOnlyStock.store(onlyStock);
}

// The text doubles as the key of m_hashStock, so remove must be given exactly this string.
QString CClipboardManager::entryText(const mwservice::CInstrumentDetailPtr& detail)
{
    // What QStringLiteral("%1   %2").arg(code, name) gives (arguments are
    // never searched for markers), in one allocation.
    return getDetailQsCode(detail) + QLatin1String("   ") + getDetailQsName(detail);
}

bool CClipboardManager::passesFilter(const mwservice::CInstrumentDetailPtr& detail) const
{
    return !m_bOnlyStock.load() || isStock(toUtf8(getDetailMarket(detail)), toUtf8(getDetailCode(detail)));
}

void CClipboardManager::slotDataChange()
{
    const CUserConfig* config = getUserConfig();
    if (!config || !config->isClipboardEnabled() || !m_pParseThread)
        return;
    QClipboard* clipboard = systemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!mime)
        return;
    QString text;
    if (mime->hasText())
        text = mime->text();
    else if (mime->hasHtml())
        text = mime->html();
    if (text.isEmpty())
        return;
    m_pParseThread->setText(toKeywordText(text));
    m_pParseThread->start(); // no effect while a parse runs
}

void CClipboardManager::insertStock(mwservice::CInstrumentDetailPtr& detail)
{
    if (!detail || !passesFilter(detail))
        return;
    // Runs for an entry already reported too, but not for one the filter refused.
    if (CUserConfig* config = getUserConfig())
        config->setClipboardEnabled(true);
    const QString entry = entryText(detail);
    QVector<QString> added;
    {
        QMutexLocker locker(&m_mutexStock);
        if (!m_hashStock.contains(entry)) {
            m_hashStock.insert(entry, detail);
            added.append(entry);
        }
    }
    // Emitted after the lock is released: a directly connected receiver that calls remove or clear
    // would otherwise deadlock on this non-recursive mutex.
    emit sigAddStock(added);
}

bool CClipboardManager::remove(QString entry)
{
    QMutexLocker locker(&m_mutexStock);
    return m_hashStock.remove(entry) > 0;
}

void CClipboardManager::clear()
{
    QMutexLocker locker(&m_mutexStock);
    m_hashStock.clear();
}

void CClipboardManager::parserFinish()
{
    finishParse(m_pParseThread ? m_pParseThread->matchResult() : std::vector<std::string>());
}

void CClipboardManager::finishParse(const std::vector<std::string>& keywords)
{
    if (keywords.empty())
        return;
    CExchangeClient* exchange = utils::CManualSingletonT<CExchangeClient>::instance();
    QVector<QString> added;
    QList<mwservice::CInstrumentDetailPtr> found;
    for (const std::string& keyword : keywords) {
        found.clear();
        if (keyword.empty() || !exchange->getCodeInstruments(keyword, found))
            continue;
        for (const mwservice::CInstrumentDetailPtr& detail : found) {
            if (!detail || !passesFilter(detail))
                continue;
            const QString entry = entryText(detail);
            QMutexLocker locker(&m_mutexStock);
            // operator[] adds a null slot for an unknown key, so growth marks a new entry: 4
            // becoming 5 stores the detail, while 4 staying 4 keeps the earlier one.
            const int before = m_hashStock.size();
            mwservice::CInstrumentDetailPtr& slot = m_hashStock[entry]; // one lookup: found or made
            if (m_hashStock.size() != before) {
                slot = detail;
                added.append(entry);
            }
        }
    }
    // If every match was already known the list is empty, yet both signals still go out.
    emit sigAddStock(added);
    emit sigShowDialog();
}

} // namespace KQ
