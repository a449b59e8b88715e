#pragma once

// The stand-in packager (support/fake_pyinstaller.cpp) and what it recorded of its last run.

#include "support/test_support.h"

#include <QByteArrayList>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace brivalo::test {

inline QString fake_packager() {
    return QStringLiteral(BRIVALO_FAKE_PACKAGER);
}

struct PackagerCall {
    QStringList args;
    qint64 pid = 0;
    // The temporary folder the build gave it (its --specpath).
    QString temp_dir() const { return args.value(args.indexOf(QStringLiteral("--specpath")) + 1); }
};

// The call recorded in `path` (FAKE_PYI_RECORD), or an empty one.
inline PackagerCall recorded_call(const QString& path) {
    const QByteArray bytes = read_bytes(path);
    PackagerCall call;
    if (bytes.isEmpty())
        return call;
    const auto json = nlohmann::json::parse(bytes.toStdString());
    for (const auto& arg : json["args"])
        call.args.append(QString::fromStdString(arg.get<std::string>()));
    call.pid = json["pid"].get<qint64>();
    return call;
}

// The process id that the stand-in's own child wrote to `path` (FAKE_PYI_CHILD).
inline qint64 recorded_child_pid(const QString& path) {
    return read_bytes(path).toLongLong();
}

// Sets what the stand-in is told, from "NAME=value" pairs.
inline void set_packager_env(const QByteArrayList& pairs) {
    for (const QByteArray& pair : pairs)
        qputenv(pair.split('=')[0], pair.split('=')[1]);
}

// Unsets all that the stand-in reads, for the next test.
inline void unset_packager_env() {
    for (const char* name : {"FAKE_PYI_RECORD", "FAKE_PYI_LINES", "FAKE_PYI_EXIT",
                             "FAKE_PYI_NO_OUTPUT", "FAKE_PYI_BAD_BYTES", "FAKE_PYI_SLEEP",
                             "FAKE_PYI_CRASH", "FAKE_PYI_CHILD", "FAKE_PYI_WAIT_FOR"})
        qunsetenv(name);
}

} // namespace brivalo::test
