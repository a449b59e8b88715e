#pragma once

// Checks that need Python, made many inputs at a time: starting python3 for every input would
// slow a fuzzer down a hundredfold. python_check.py gets the cases as one JSON file; when it
// reports a failure, the process aborts, so the fuzzer or the replay stops there.

#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace brivalo::fuzz {

class PythonBatch {
public:
    explicit PythonBatch(const char* check) : _check(QString::fromLatin1(check)) {}
    ~PythonBatch() { flush(); } // the last cases, when the process ends normally

    void add(nlohmann::json item) {
        _items.push_back(std::move(item));
        if (_items.size() >= 200)
            flush();
    }

    void flush() {
        if (_items.empty())
            return;
        const QString path = _dir.filePath(QStringLiteral("batch.json"));
        std::ofstream(path.toStdString(), std::ios::binary) << _items.dump();
        _items = nlohmann::json::array();
        const QStringList args{QStringLiteral(BRIVALO_FUZZ_DIR "/python_check.py"), _check, path};
        if (QProcess::execute(QStringLiteral("python3"), args) != 0)
            std::abort();
    }

private:
    QString _check;
    QTemporaryDir _dir;
    nlohmann::json _items = nlohmann::json::array();
};

} // namespace brivalo::fuzz
