#pragma once

// The stand-in packager (support/fake_pyinstaller.cpp) and what it recorded of its last run.

#include "support/test_support.h"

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

} // namespace brivalo::test
