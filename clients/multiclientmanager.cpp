/*
 * Forwards the trading family's manager calls to one CSiblingClient, which holds the state and
 * does the work. The class itself adds only the QObject side: the signal that the helper raises
 * through a callback. What makes it the trading family's manager is the traits object handed over
 * at construction.
 */
#include "clients/multiclientmanager.h"

#include "clients/siblingclient_p.h"

namespace KQ {

// The helper sees its owner only as an untyped address for log lines, so the lambda is its one way
// to raise the signal.
CMultiClientManager::CMultiClientManager()
    : m_pClient(new detail::CSiblingClient(detail::tradingFamilyTraits(), this, [this] { emit sigOtherClientComplete(); }))
{
}

// Deleting the helper waits for its start threads, so this can block for as long as one of them is
// still starting or raising a program.
CMultiClientManager::~CMultiClientManager()
{
    // While the QObject is whole: the watch may still be emitting.
    m_pClient.reset();
}

// The type also decides the program folder, the other side and the file names, so it belongs
// before the calls that use them.
void CMultiClientManager::setClientType(EClinetType type) { m_pClient->setClientType(type); }
// Works with the login stored at this moment; a later setLoginUserPwd does not reach a start
// already under way.
void CMultiClientManager::startClientProcess() { m_pClient->startClientProcess(); }
bool CMultiClientManager::isClientRuning() const { return m_pClient->isClientRuning(); }
bool CMultiClientManager::isQuickLogin() const { return m_pClient->isQuickLogin(); }
void CMultiClientManager::setQuickLogin(bool quick) { m_pClient->setQuickLogin(quick); }
COtherClientLoginInfo CMultiClientManager::getOtherLoginInfo() const { return m_pClient->getOtherLoginInfo(); }

std::string CMultiClientManager::getProcessStartParam(EClinetType type) const
{
    return m_pClient->getProcessStartParam(type);
}

void CMultiClientManager::setLoginUserPwd(const QString& user, const QString& pwd, const QString& actpwd)
{
    m_pClient->setLoginUserPwd(user, pwd, actpwd);
}

void CMultiClientManager::noticeWindowComplete() { m_pClient->noticeWindowComplete(); }
void CMultiClientManager::startCheckOtherClient() { m_pClient->startCheckOtherClient(); }
EClinetType CMultiClientManager::getStartOtherType() const { return m_pClient->getStartOtherType(); }
std::string CMultiClientManager::getProcessFilePath(EClinetType type) const { return m_pClient->getProcessFilePath(type); }

std::string CMultiClientManager::getProcessConfigPath(EClinetType type, EClientConfigType kind) const
{
    return m_pClient->getProcessConfigPath(type, kind);
}

QString CMultiClientManager::getClientDir() const { return m_pClient->getClientDir(); }
void CMultiClientManager::setOtherExecPath(const QString& path) { m_pClient->setOtherExecPath(path); }
QString CMultiClientManager::getOtherExecPath() const { return m_pClient->getOtherExecPath(); }
void CMultiClientManager::setOtherExecStartType(EClientStartType type) { m_pClient->setOtherExecStartType(type); }
EClientStartType CMultiClientManager::getOtherExecStartType() const { return m_pClient->getOtherExecStartType(); }
void CMultiClientManager::setOtherExecVersion(const QString& version) { m_pClient->setOtherExecVersion(version); }
QString CMultiClientManager::getOtherExecVersion() const { return m_pClient->getOtherExecVersion(); }
// This pair is outside the common interface; the helper loads and saves the flag only when its
// traits have autoStartStrategy.
bool CMultiClientManager::isStartStrategyWithTradeClient() const { return m_pClient->isStartStrategyWithTradeClient(); }
void CMultiClientManager::setStartStrategyWithTradeClient(bool start) { m_pClient->setStartStrategyWithTradeClient(start); }

} // namespace KQ
