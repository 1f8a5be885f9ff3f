// fuzz-libs: qv_catalog qv_formula qv_market qv_records qv_common
//
// Bytes of the function help file through `CFunctionManager::init`: never
// a crash, and every function found can be looked up again by its name.
//
// Seeds in corpus/functionhelp/, hand-written: a help file with two groups,
// a GBK-declared one, and one whose groups lie below first children.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "catalog/functionmanager.h"
#include "runsite/appfolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir scratch;
    static const bool rooted = (KQ::setRootDir(scratch.path()), QDir().mkpath(scratch.path() + "/indexConfig"));
    (void)rooted;
    {
        QFile file(scratch.path() + "/indexConfig/fun.xml");
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    KQ::CFunctionManager* help = utils::CSingletonT<KQ::CFunctionManager>::instance();
    help->init();
    for (auto it = help->m_mapFun.cbegin(); it != help->m_mapFun.cend(); ++it) {
        KQ::FunDescData d;
        if (!help->getFunData(it.value().name, d))
            abort();
    }
    utils::CSingletonT<KQ::CFunctionManager>::release();
    return 0;
}
