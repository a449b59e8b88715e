#pragma once

#include <QString>

namespace brivalo {

inline constexpr char MEDIA_DIR_NAME[] = "media";
inline constexpr char CONFIG_FILENAME[] = "config.json";
inline constexpr char LEGACY_CONFIG_FILENAME[] = "bv_config.json";
inline constexpr char CONFIG_DIR_NAME[] = "Brivalo";

// The directory of the running executable, symbolic links resolved.
QString app_root();
// Where the packaged data files are read from: the build copies media/ beside the executables.
QString bundle_root();
// bundle_root()/media/<filename>; the file need not exist.
QString asset(const QString& filename);

// <APPDATA or home>/Brivalo, whether or not it exists.
QString config_dir_path();
// config_dir_path(), created with its parents on every call; throws FileError.
QString config_dir();
QString config_path();

} // namespace brivalo
