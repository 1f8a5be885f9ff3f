// fuzz-libs: qv_catalog qv_formula qv_market qv_records qv_common
//
// A strategy's parameter panel from outside: the bytes as its layout file
// (`loadFile` through the depth-checked XML reader), then the same bytes as
// its one-line text form (`setParam`), then the text form written and read
// back. Never a crash, never an exception out of `setParam`, and the text
// form of what was read reads back to the same variables. A name taken from
// the text never makes `saveFile` write outside the layout folder.
//
// Seeds in corpus/expanddata/, hand-written: a layout file with all three
// sections, a text form with two variables, and a text form naming "../x".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "catalog/fromulaexpanddata.h"
#include "runsite/appfolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir scratch;
    static const bool rooted = (KQ::setRootDir(scratch.path()), QDir().mkpath(KQ::CFromulaExpandData::getExpandFileDir()));
    (void)rooted;
    {
        QFile file(KQ::CFromulaExpandData::getExpandFileDir() + "/FUZZ.xml");
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    KQ::CFromulaExpandData panel("fuzz");
    QMap<QString, QString> args;
    panel.getArgvsParam(args);

    std::string text(reinterpret_cast<const char*>(data), size);
    panel.setParam(text);
    std::string form = panel.getParam();
    KQ::CFromulaExpandData back;
    back.setParam(form);
    if (back.m_lstVariable.size() != panel.m_lstVariable.size() || back.m_qsFormula != panel.m_qsFormula)
        abort();
    for (int i = 0; i < back.m_lstVariable.size(); ++i) {
        if (back.m_lstVariable[i].bind != panel.m_lstVariable[i].bind ||
            back.m_lstVariable[i].value != panel.m_lstVariable[i].value)
            abort();
    }
    panel.saveFile(); // under whatever name the text gave, or refused
    if (QFile::exists(scratch.path() + "/x.xml") || QFile::exists(scratch.path() + "/X.xml"))
        abort();
    return 0;
}
