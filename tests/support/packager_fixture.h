#pragma once

// The window tests that build a runner: the stand-in packager on PATH, and python3 beside it
// for the runners it builds.

#include "support/app_fixture.h"
#include "support/fake_packager.h"
#include "support/test_support.h"

#include <QByteArrayList>
#include <QFileInfo>

namespace brivalo::test {

class PackagerFixture : public AppFixture {
    Q_OBJECT

protected slots:
    void initTestCase();
    void cleanup();

protected:
    void use_packager(const QByteArrayList& env = {});

    QString _python_dir;
};

inline void PackagerFixture::initTestCase() {
    using namespace Qt::StringLiterals;
    AppFixture::initTestCase();
#ifndef Q_OS_WIN // only Linux runs the runners that the stand-in packager builds
    // The interpreter itself, not a launcher that needs more of PATH.
    const auto python =
        brivalo::test::run_process(u"python3"_s, {u"-c"_s, u"import sys; print(sys.executable)"_s});
    _python_dir = QFileInfo(QString::fromUtf8(python.out.trimmed())).absolutePath();
    QVERIFY(QFileInfo(_python_dir).isDir());
#endif
}

inline void PackagerFixture::cleanup() {
    AppFixture::cleanup();
    unset_packager_env();
}

// The stand-in packager as the stand-alone `pyinstaller` on PATH, with python3 for the runners
// it builds.
inline void PackagerFixture::use_packager(const QByteArrayList& env) {
    using namespace Qt::StringLiterals;
    const QString bin = _work->filePath(u"bin"_s);
    QDir().mkpath(bin);
#ifdef Q_OS_WIN
    QFile::copy(brivalo::test::fake_packager(), QDir(bin).filePath(u"pyinstaller.exe"_s));
    qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(bin)));
#else
    QFile::link(brivalo::test::fake_packager(), QDir(bin).filePath(u"pyinstaller"_s));
    qputenv("PATH", QFile::encodeName(bin + u':' + _python_dir));
#endif
    qputenv("FAKE_PYI_RECORD", QFile::encodeName(_work->filePath(u"record.json"_s)));
    set_packager_env(env);
}

} // namespace brivalo::test
