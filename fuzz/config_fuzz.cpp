// Loading never fails on content: whatever config.json holds, the record has a password_hash
// and an engineer_name, and writing it and loading it again gives it back; the saved form is
// written back byte for byte.

#include "config/config_store.h"
#include "config/locations.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace brivalo;

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv); // app_root(), where a legacy file would lie
    static QTemporaryDir appdata;
    qputenv("APPDATA", QFile::encodeName(appdata.path()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QFile file(config_path());
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        fail("cannot write config.json");
    file.close();
    const ConfigRecord record = load_config();
    if (!record.is_object() || !record.contains("password_hash") ||
        !record.contains("engineer_name"))
        fail("the loaded record lacks a password_hash or an engineer_name");
    const QByteArray saved = serialize_config(record);
    for (const char c : saved)
        if (uchar(c) >= 0x80)
            fail("the saved form is not ASCII");
    save_config(record);
    if (load_config() != record)
        fail("the record read back differs from the one written");
    if (serialize_config(load_config()) != saved)
        fail("the saved form is not written back byte for byte");
    return 0;
}
