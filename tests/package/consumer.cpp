// A host program built against the installed package: it registers the
// meta-types, creates the formula manager (which starts the engine) and
// checks that the engine it reaches is the one inside the library.
#include <QCoreApplication>

#include <cstdio>

#include "calcor/formuladispatch.h"
#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    KQ::registerIcMetaTypes();
    KQ::CFormulaManager* manager = utils::CSingletonT<KQ::CFormulaManager>::instance();
    const bool sameEngine = manager->getFormulaDispatch() == se::FormulaDispatch::getInstance();
    std::printf("formula manager created; one engine: %s\n", sameEngine ? "yes" : "no");
    manager->onQuit();
    utils::CSingletonT<KQ::CFormulaManager>::release();
    return sameEngine ? 0 : 1;
}
