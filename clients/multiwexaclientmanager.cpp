/*
 * Gives the management client's manager the same shape as the trading family's: calls pass
 * straight to an owned CSiblingClient. The different names, address rule and running test come
 * from the traits given to that helper, so a change of behaviour belongs there or in the helper,
 * not in these forwarders.
 */
#include "clients/multiwexaclientmanager.h"

#include "clients/siblingclient_p.h"

namespace KQ {

// The callback captures this, so the helper must not outlive the manager; unique ownership and the
// reset in the destructor keep that rule.
CMultiWexaClientManager::CMultiWexaClientManager()
    : m_pClient(new detail::CSiblingClient(detail::managementClientTraits(), this, [this] { emit sigOtherClientComplete(); }))
{
}

// After the reset no start thread or watch is left that could call back into this object.
CMultiWexaClientManager::~CMultiWexaClientManager()
{
    // While the QObject is whole: the watch may still be emitting.
    m_pClient.reset();
}

void CMultiWexaClientManager::setClientType(EClinetType type) { m_pClient->setClientType(type); }
void CMultiWexaClientManager::startClientProcess() { m_pClient->startClientProcess(); }
bool CMultiWexaClientManager::isClientRuning() const { return m_pClient->isClientRuning(); }
bool CMultiWexaClientManager::isQuickLogin() const { return m_pClient->isQuickLogin(); }
void CMultiWexaClientManager::setQuickLogin(bool quick) { m_pClient->setQuickLogin(quick); }
// Returns a copy, so a link file read later does not change a login the caller already holds.
COtherClientLoginInfo CMultiWexaClientManager::getOtherLoginInfo() const { return m_pClient->getOtherLoginInfo(); }

std::string CMultiWexaClientManager::getProcessStartParam(EClinetType type) const
{
    return m_pClient->getProcessStartParam(type);
}

void CMultiWexaClientManager::setLoginUserPwd(const QString& user, const QString& pwd, const QString& actpwd)
{
    m_pClient->setLoginUserPwd(user, pwd, actpwd);
}

void CMultiWexaClientManager::noticeWindowComplete() { m_pClient->noticeWindowComplete(); }
void CMultiWexaClientManager::startCheckOtherClient() { m_pClient->startCheckOtherClient(); }
EClinetType CMultiWexaClientManager::getStartOtherType() const { return m_pClient->getStartOtherType(); }
// Gives the default place computed from the current client type, not the user's choice, which
// getOtherExecPath returns.
std::string CMultiWexaClientManager::getProcessFilePath(EClinetType type) const { return m_pClient->getProcessFilePath(type); }

std::string CMultiWexaClientManager::getProcessConfigPath(EClinetType type, EClientConfigType kind) const
{
    return m_pClient->getProcessConfigPath(type, kind);
}

QString CMultiWexaClientManager::getClientDir() const { return m_pClient->getClientDir(); }
// The path is stored and saved even when the start road would later refuse the program.
void CMultiWexaClientManager::setOtherExecPath(const QString& path) { m_pClient->setOtherExecPath(path); }
QString CMultiWexaClientManager::getOtherExecPath() const { return m_pClient->getOtherExecPath(); }
void CMultiWexaClientManager::setOtherExecStartType(EClientStartType type) { m_pClient->setOtherExecStartType(type); }
EClientStartType CMultiWexaClientManager::getOtherExecStartType() const { return m_pClient->getOtherExecStartType(); }
void CMultiWexaClientManager::setOtherExecVersion(const QString& version) { m_pClient->setOtherExecVersion(version); }
QString CMultiWexaClientManager::getOtherExecVersion() const { return m_pClient->getOtherExecVersion(); }

} // namespace KQ
