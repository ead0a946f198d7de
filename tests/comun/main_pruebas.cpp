// Shared test entry point. A QApplication exists only when tests run, never while ctest lists them,
// and only for suites that link Qt Widgets.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtGlobal>

#include <cstring>
#include <memory>

#if __has_include(<QApplication>) && defined(VET_PRUEBAS_WIDGETS)
#include <QApplication>
#endif

int main(int argc, char** argv) {
    bool listando = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listando = true;
    ::testing::InitGoogleTest(&argc, argv);
    if (listando) return RUN_ALL_TESTS();
#if __has_include(<QApplication>) && defined(VET_PRUEBAS_WIDGETS)
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
