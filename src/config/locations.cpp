#include "config/locations.h"

#include "core/file_io.h"
#include "core/qstr.h"

#include <QCoreApplication>
#include <QDir>

namespace brivalo {

QString app_root() {
    return QCoreApplication::applicationDirPath();
}

QString bundle_root() {
    return app_root();
}

QString asset(const QString& filename) {
    return QDir(bundle_root()).filePath(qstr(MEDIA_DIR_NAME) + u'/' + filename);
}

QString config_dir_path() {
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir(base).filePath(qstr(CONFIG_DIR_NAME));
}

QString config_dir() {
    const QString dir = config_dir_path();
    make_directories(to_fs_path(dir));
    return dir;
}

QString config_path() {
    return QDir(config_dir()).filePath(qstr(CONFIG_FILENAME));
}

} // namespace brivalo
