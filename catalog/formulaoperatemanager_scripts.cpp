// Python script files of the catalog manager.
#include "catalog/formulaoperatemanager.h"

#include "basekit/gbk.h"
#include "catalog/catalogfiles_p.h"
#include "codehelp/filehelpers.h"
#include "common/log.h"
#include "common/safepath.h"
#include "common/textutil.h"
#include "records/scriptcipher.h"
#include "runsite/appfolders.h"

namespace KQ {

bool CFormulaOperateManager::getPythonScriptPath(const QString& name, QString& path) const
{
    return safeFilePath(getPythonDir(), name.toUpper(), QStringLiteral(".py"), path);
}

bool CFormulaOperateManager::savePythonScript(const QString& name, const QString& script)
{
    QString path;
    if (!getPythonScriptPath(name, path))
        return false;
    const CFormulaDetailPtr record = getFormula(name);
    const std::string key = record ? toUtf8(record->pwd) : scriptKeyText();
    const std::string plain = toUtf8(script);
    const std::string cipher = encryptScriptText(key, plain);
    if (!plain.empty() && cipher == plain) {
        // The cipher gives its input back when it fails: never write a script in the clear.
        QV_ERROR(g_MWFormulaFileLogger,
                 QString("[CFormulaOperateManager::savePythonScript] script of %1 not enciphered, not written").arg(name));
        return false;
    }
    QByteArray bytes(cipher.data(), static_cast<int>(cipher.size()));
    bytes.append('\n');
    return detail::writeCatalogFile(path, "Python script", bytes);
}

bool CFormulaOperateManager::readPythonScript(const QString& name, QString& script) const
{
    QString path;
    if (!getPythonScriptPath(name, path))
        return false;
    QByteArray bytes;
    if (!QReadRegularFile(path, detail::kMaxCatalogFileBytes, QStringLiteral("[catalog] Python script"), bytes))
        return false;
    if (bytes.endsWith('\n')) {
        bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
    }
    const std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
    // The file does not tell which key wrote it: the formula's own key
    // first, then the default one; a wrong key gives bytes that are
    // (almost always) not UTF-8.
    std::vector<std::string> keys;
    if (const CFormulaDetailPtr record = getFormula(name))
        keys.push_back(toUtf8(record->pwd));
    keys.push_back(scriptKeyText());
    for (const std::string& key : keys) {
        QString decoded;
        if (utils::decodeUtf8Strict(decryptScriptText(key, text), decoded)) {
            script = decoded;
            return true;
        }
    }
    QV_WARN(g_MWFormulaFileLogger,
            QString("[CFormulaOperateManager::readPythonScript] %1 does not decipher to UTF-8 text").arg(path));
    return false;
}

} // namespace KQ
