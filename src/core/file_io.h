#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <filesystem>

namespace brivalo {

// Opens `path` for reading, unbuffered. What is not a regular file after following links (a
// FIFO would wait for a writer forever, a device never ends) is refused before it is opened.
// Throws FileError.
void open_regular_file(QFile& file, const std::filesystem::path& path);

// The whole content of a regular file (after following links): the one whole-file read, for
// logs and the configuration alike. Throws FileError with the system's description, also when
// there is not enough memory for it (not_enough_memory).
QByteArray read_file_bytes(const std::filesystem::path& path);

// "Not enough memory to read PATH": the description of a read that ran out of memory. It names
// the file, so it also serves as a whole message.
QString not_enough_memory(const std::filesystem::path& path);
// "Not enough memory": the same where no file is being read (a log in memory already).
QString not_enough_memory();

// Who may read a file that write_file_atomically creates: whoever the process's umask lets,
// or its owner alone (0600 on POSIX; on Windows the folder's permissions decide, and the
// per-user %APPDATA% is private already). A file that exists keeps its permissions.
enum class NewFileAccess { Default, OwnerOnly };

// Replaces `path` (the file a link names, if it is one) with `bytes` through a temporary file
// beside it and a rename, so a reader or a crash sees either the old or the new content. A
// folder that refuses new files refuses the write. Several processes may write one file at
// once: each write succeeds and the last one wins. Temporaries that killed writes left there
// are removed first, never one that a live writer holds. Throws FileError.
void write_file_atomically(const QString& path, const QByteArray& bytes,
                           NewFileAccess access = NewFileAccess::Default);

// The same replacement written in pieces, for content too large to be held whole: the locked
// temporary is made when the object is, so that everything the write can meet (a file that
// may not be written, a folder that refuses new files or is missing, a name too long) fails
// before the first piece; commit() puts it in place, and without a commit it is removed.
class FileReplacement {
public:
    explicit FileReplacement(const std::filesystem::path& path,
                             NewFileAccess access = NewFileAccess::Default);
    // Replaces `file`, which replaced_file resolved from `given` beforehand, following no link
    // again: a link put in its place since then is replaced itself, so the write goes to what
    // was checked. A link `given` into a missing folder is named as such.
    FileReplacement(const std::filesystem::path& given, const std::filesystem::path& file,
                    NewFileAccess access = NewFileAccess::Default);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(QByteArrayView bytes);                   // appends; throws FileError
    void write_at(qint64 offset, QByteArrayView bytes); // over what is there; throws FileError
    void commit();                                      // throws FileError

private:
    [[noreturn]] void fail(const QString& description);

    QFile _temp;
    std::filesystem::path _temp_path;
    std::filesystem::path _final_path;
    bool _done = false;
};

// The file that a replacement of `path` replaces: absolute, with every link in its place
// followed as the write follows it, a link to a link and one that points nowhere included (on
// Windows symbolic links, not shortcuts: a .lnk is a file); `path` itself where the links loop.
std::filesystem::path replaced_file(const std::filesystem::path& path);

// Whether `entry` is a name that a replacement of `file` gives its temporaries beside it, and
// so one that the write may remove as the leftover of a killed write.
bool is_temporary_name(const std::filesystem::path& entry, const std::filesystem::path& file);

// Creates the folder `path` with any missing parents; one that exists already is fine.
// Throws FileError; where a link that points nowhere is in the way, its description names the
// link.
void make_directories(const std::filesystem::path& path);

// Makes what was written to `file` durable. Throws FileError.
void sync_to_disk(QFileDevice& file);

// Native paths: on Windows wide text, elsewhere the bytes the system uses, so that a name
// that is not valid UTF-8 still opens.
std::filesystem::path to_fs_path(const QString& path);
QString from_fs_path(const std::filesystem::path& path);

// The form of a native path shown to the user: decoded, with native separators.
QString display_path(const std::filesystem::path& path);

#ifdef Q_OS_WIN
// `path` made absolute in extended-length form, \\?\C:\... or \\?\UNC\server\share\...,
// which Windows takes beyond MAX_PATH (260 characters) whatever its long-path setting. The C
// runtime behind std::filesystem cuts longer paths short, so Windows code uses this instead.
std::wstring extended_length_path(const std::filesystem::path& path);
#endif

} // namespace brivalo
