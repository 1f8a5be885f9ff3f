// Test main of every test binary: a QApplication on the offscreen platform
// makes the main thread the GUI thread with a real event loop; logging goes to
// a capture appender (set QV_TEST_LOG=1 to also see it on stderr).
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "logcapture.h"
#include "qvtest.h"

namespace qvtest {
std::vector<void (*)()>& globalSetups();
}

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The expectations are China time: a TZ inherited from the shell (often
    // UTC in containers) must not change them.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();

    qvtest::LogCapture::installRootAppender();
    QApplication app(argc, argv);
    for (auto fn : qvtest::globalSetups())
        fn();

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
