/*
 * Acts as the client's front to the formula engine: most methods pass their arguments straight to
 * the engine's dispatcher, which init() fetches once during construction. In the other direction,
 * engine callbacks enter through a shared guard and are turned into signals, some of which this
 * object connects to its own slots. The guard must exist before init() registers callbacks, and it
 * is closed first in the destructor, before those callbacks are withdrawn.
 */
#include "formula/formulamanager.h"

#include <QByteArray>

#include "calcor/formuladispatch.h"
#include "common/textutil.h"
#include "common/log.h"
#include "common/selfconnect.h"
#include "feedhub/datacenter.h"
#include "common/callbackguard.h"
#include "formula/instrumentimp.h"
#include "formula/mergerequestmanager.h"
#include "runsite/appfolders.h"
#include "runsite/msgservice.h"
#include "seatcfg/userconfig.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

const char* const kQuoterStrand = "quoter";
const char* const kDataDir = "../datadir";
const char* const kEngineIni = "../config/FormulaServer/formulaserver.ini";

} // namespace

// The guard is created in the initializer list because init(), called from the body, copies it
// into the callbacks it registers.
CFormulaManager::CFormulaManager() : QObject(nullptr), m_pGuard(std::make_shared<detail::CallbackGuard>())
{
    net::RPCEngine* rpc = utils::CSingletonT<net::RPCEngine>::instance();
    m_pQuoterStrand1 = rpc->getStrand(kQuoterStrand);
    m_pQuoterStrand3 = rpc->getStrand(kQuoterStrand);
    m_pQuoterStrand2 = rpc->getStrand(kQuoterStrand);
    m_pQuoterPersist.reset(new quoter::QuoterPersist(kDataDir));

    // Paths stay UTF-8 on this platform: the folder goes to the engine as it is.
    init(toUtf8(KQ::getConfigDir()));

    // The leading 2 and 1 are the codes that Qt's SIGNAL and SLOT macros put before a signature.
    // The names are plain text, so renaming a signal or slot compiles without touching them and
    // breaks the connection only at run time.
    connectSelf(this, "2sigSendMsgToTrade(QString, int, int, bool, bool, QString)",
                "1slotSendMsgToTrade(QString, int, int, bool, bool, QString)", "KQ::CFormulaManager");
}

CFormulaManager::~CFormulaManager()
{
    // No engine thread is inside one of our callbacks after this, and none
    // will enter: the engine may keep and call the functions it was given.
    m_pGuard->close();
    // Empty functions replace the ones that captured this. The Python output hook is withdrawn
    // only if initUserConfig() has set it.
    if (m_pFormulaDispatch) {
        m_pFormulaDispatch->registerStatusFun(se::FormulaDispatch::StatusCallback());
        m_pFormulaDispatch->registerMegServiceCallBack(se::FormulaDispatch::TextCallback());
        if (m_bPythonOutputRegistered)
            m_pFormulaDispatch->initOutputPythonInfoCallBack(se::FormulaDispatch::PythonOutputCallback());
    }
}

// Order matters: the dispatcher must be fetched and initialized before anything is registered on
// it or handed its pointer.
void CFormulaManager::init(const std::string& configDir)
{
    m_pFormulaDispatch = se::FormulaDispatch::getInstance();
    m_pFormulaDispatch->init(configDir, kEngineIni);

    // Each callback keeps its own reference to the guard, so the guard can still be asked after
    // this manager is gone; the raw this is used only inside run().
    const detail::CallbackGuardPtr guard = m_pGuard;
    // The inner lambda captures by reference and must therefore run before the outer one returns.
    m_pFormulaDispatch->registerStatusFun([this, guard](se::EProxyType proxy, int status, std::string ip) {
        guard->run([&] { registerStatusCallBack(proxy, status, std::move(ip)); });
    });

    connectSelf(this, "2sigHistoryCallback(string, const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&)",
                "1slotHistoryCallback(string, const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&)", "KQ::CFormulaManager");
    connectSelf(this, "2sigRealtimeCallback(string, int, const se::RPCFormulaInstantResultPtr&)",
                "1slotRealtimeCallback(string, int, const se::RPCFormulaInstantResultPtr&)", "KQ::CFormulaManager");
    connectSelf(this, "2sig_pushWholeMarketQuoter(string, const vector<string>&, const se::RPCFormulaMetaResult&, "
            "const vector<se::RPCFormulaInstantResult>&)",
                "1slot_pushWholeMarketQuoter(string, const vector<string>&, const se::RPCFormulaMetaResult&, "
            "const vector<se::RPCFormulaInstantResult>&)", "KQ::CFormulaManager");
    connectSelf(this, "2sig_pushQuoter(se::PushQuoteParam, const vector<string> &, const vector<string>&, "
            "const se::RPCFormulaMetaResult&, const vector<se::RPCFormulaInstantResult>&)",
                "1slot_pushQuoter(se::PushQuoteParam, const vector<string> &, const vector<string>&, "
            "const se::RPCFormulaMetaResult&, const vector<se::RPCFormulaInstantResult>&)", "KQ::CFormulaManager");
    // The slot's name has "Formula" where the signal's has "Formulas"; both strings must follow
    // the declarations exactly, including the spelling of the parameter types.
    connectSelf(this, "2sigFormulasRespondCallBack(const vector<string>, FormulasResponseCallback, FormulaHistoryCallback, "
            "FormulaRealtimeCallback, vector<se::RPCFormulaParam >)",
                "1slotFormulaRespondCallBack(const vector<string>, FormulasResponseCallback, FormulaHistoryCallback, "
            "FormulaRealtimeCallback, vector<se::RPCFormulaParam >)", "KQ::CFormulaManager");

    m_pFormulaDispatch->registerMegServiceCallBack([this, guard](int code, std::string text) {
        guard->run([&] { onIndexMsgCallBack(code, std::move(text)); });
    });

    // The entries are bare paths and only their position tells them apart, so keep this order:
    // root, data, Python, application data, configuration.
    std::vector<std::string> dirs;
    dirs.push_back(toUtf8(KQ::getRootDir()));
    dirs.push_back(toUtf8(KQ::getDataDir()));
    dirs.push_back(toUtf8(KQ::getPythonDir()));
    dirs.push_back(toUtf8(KQ::getQvAppDataDir()));
    dirs.push_back(toUtf8(KQ::getConfigDir()));
    m_pFormulaDispatch->setAppDataDirs(dirs);

    utils::CSingletonT<CMergeRequestManager>::instance()->setFormulaDispatch(m_pFormulaDispatch);

    quoter::IInstrumentImpPtr instruments(new CInstrumentImp);
    utils::CSingletonT<se::DataCenter>::instance()->setInstrumentImp(instruments);

    // Without a user configuration nobody holds the right.
    const CUserConfig* userConfig = KQ::getUserConfig();
    if (!userConfig)
        QV_WARN(g_MWStdLogger, "[KQ::CFormulaManager::init] no user configuration: models stay disabled");
    // The null test comes first in the &&, so a missing configuration gives false instead of a
    // call through a null pointer.
    m_pFormulaDispatch->setModelEnable(userConfig && userConfig->hasUserAuth(EUserAuth_Model));
}

// The dispatcher comes from getInstance() and is not deleted by this class; callers must not
// delete it either.
se::FormulaDispatch* CFormulaManager::getFormulaDispatch() const
{
    return m_pFormulaDispatch;
}

// Like the other forwarding methods, it uses the dispatcher without a null test, relying on init()
// having run in the constructor.
void CFormulaManager::onQuit()
{
    m_pFormulaDispatch->onQuit();
}

void CFormulaManager::login(se::EProxyType proxy, int mode)
{
    m_pFormulaDispatch->login(proxy, mode);
}

// Despite its name it makes no logout call: it is login() with the mode fixed at 1.
void CFormulaManager::testLoginOut(se::EProxyType proxy)
{
    m_pFormulaDispatch->login(proxy, 1);
}

void CFormulaManager::changeServer(const se::LoginParam& param)
{
    m_pFormulaDispatch->changeServer(param);
}

void CFormulaManager::setInitClientConfig(const se::LoginParam& param)
{
    m_pFormulaDispatch->setInitClient(param);
}

void CFormulaManager::deleteServer(se::EProxyType proxy)
{
    m_pFormulaDispatch->deleteServer(proxy);
}

void CFormulaManager::handleProxyLoginDone(const se::LoginResponseParam& param)
{
    m_pFormulaDispatch->handleProxyLoginDone(param);
}

void CFormulaManager::setClientCertSelectCallback(void* callback)
{
    m_pFormulaDispatch->setClientCertSelectCallback(callback);
}

// Passed on without the guard, unlike the callbacks of init(), so closing the guard does not stop
// it. Whatever the callback captures must stay alive as long as the engine may call it.
void CFormulaManager::initLoginCallBack(boost::function<void(int, std::string)> callback)
{
    m_pFormulaDispatch->initLoginCallBack(callback);
}

// Ensures a quote login, then logs in every proxy kind that has a connection. If only kinds 0 and
// 4 have one, the loop makes two logins and passes over the other 19 numbers.
void CFormulaManager::loginModelServer()
{
    // The default parameters must be set before the login that uses them; an existing quote
    // connection keeps its own.
    if (!m_pFormulaDispatch->getQuoteConnection(se::EProxyType_Quote)) {
        m_pFormulaDispatch->setInitClient(se::LoginParam());
        m_pFormulaDispatch->login(se::EProxyType_Quote, 3);
    }
    // The bound is inclusive and fixed, so a proxy kind numbered above 20 would not be reached.
    for (int kind = 0; kind <= 20; ++kind) {
        const se::EProxyType proxy = static_cast<se::EProxyType>(kind);
        if (m_pFormulaDispatch->getQuoteConnection(proxy))
            m_pFormulaDispatch->login(proxy, 0);
    }
}

bool CFormulaManager::isConnected(se::EProxyType proxy)
{
    return m_pFormulaDispatch->isConnected(proxy);
}

bool CFormulaManager::isCtpConnected()
{
    return m_pFormulaDispatch->isCtpConnect();
}

// Python output is hooked up here and not in init(), so none is forwarded before this call.
void CFormulaManager::initUserConfig(const std::string& first, const std::string& second)
{
    m_pFormulaDispatch->initUserConfig(first, second);
    const detail::CallbackGuardPtr guard = m_pGuard;
    m_pFormulaDispatch->initOutputPythonInfoCallBack([this, guard](se::RPCStdOutPutDataPtr output) {
        guard->run([&] { outputPythonInfo(std::move(output)); });
    });
    // Tells the destructor that there is a Python output hook to withdraw.
    m_bPythonOutputRegistered = true;
}

void CFormulaManager::initTradeDateAndStock()
{
    m_pFormulaDispatch->initTradeDateAndStock();
}

void CFormulaManager::setNightOpenCloseTime(std::vector<se::RPCOpenCloseTimeData>& rows)
{
    m_pFormulaDispatch->setNightOpenCloseTime(rows);
}

// The arguments are non-const references handed straight through, so any change the engine makes
// to them reaches the caller.
void CFormulaManager::setSectorStockListToCenter(std::map<std::string, std::vector<std::string>>& sectors,
                                                 std::map<std::string, int>& flags, std::string& text)
{
    m_pFormulaDispatch->setSectorStockListToCenter(sectors, flags, text);
}

// The window is only kept and handed back; this class does not delete it.
void CFormulaManager::setMainWindowPointer(QWidget* window)
{
    m_pMainWindow = window;
}

QWidget* CFormulaManager::getMainWindowPointer()
{
    return m_pMainWindow;
}

void CFormulaManager::outputPythonInfo(se::RPCStdOutPutDataPtr output)
{
    emit sig_outputPythonInfo(output);
}

void CFormulaManager::registerMessageCallBack(boost::function<void(int, std::string)> callback)
{
    m_pFormulaDispatch->registerMessageCallBack(callback);
}

// Registers nothing itself: it receives the engine's status reports and re-emits them, with the
// proxy kind as a plain int.
void CFormulaManager::registerStatusCallBack(se::EProxyType proxy, int status, std::string ip)
{
    emit sigRegisterStatusCallBack(static_cast<int>(proxy), status, ip);
}

// The code is dropped and only the text goes on. It reaches slotSendMsgToTrade() as type 7, level
// 2, shown but without a dialog, and with an empty account key.
void CFormulaManager::onIndexMsgCallBack(int /*code*/, std::string text)
{
    emit sigSendMsgToTrade(ZB::sToQs(text), 7, 2, true, false, QString());
}

// Type and level arrive as ints and are cast back to their enums without a range check, so
// emitters must send valid values.
void CFormulaManager::slotSendMsgToTrade(QString qsMsg, int nType, int eLevel, bool bShowMsg, bool bPopDialog,
                                         QString qsAccountKey)
{
    KQ::getMsgService()->showMsg(qsMsg, static_cast<EMsgTypeDef>(nType), static_cast<mwservice::MsgLevel>(eLevel),
                                 bShowMsg, bPopDialog, qsAccountKey, false);
}

} // namespace KQ
