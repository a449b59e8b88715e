/*
 * Decides whether a brivalo-check report may be written to a given path by comparing every place
 * its write touches with the golden log and each target. The destination is first resolved to an
 * open stream ("-" or a name stream_named accepts) or to the file being replaced. Each input then
 * becomes a Place and is compared with the touched place. For a file destination, each input is
 * also checked as a temporary or leftover beside it. The first conflict found is returned as the
 * reason.
 */
#include "cli/report_destination.h"

#include "cli/file_identity.h"
#include "core/file_io.h"
#include "core/log_file.h"

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

// A file that a write touches or an input is: its identity when it exists, else its folder and
// name, so that two spellings of a path that does not exist yet still meet.
struct Place {
    // Set only when the path names an existing file; once either side has one, same() compares
    // identities and nothing else.
    std::optional<FileIdentity> identity;
    std::optional<FileIdentity> folder;
    std::filesystem::path name;
};

Place place_of(const std::filesystem::path& path) {
    const std::filesystem::path absolute = replaced_file(path);
    return {file_identity(absolute), file_identity(absolute.parent_path()), absolute.filename()};
}

bool same(const Place& a, const Place& b) {
    // Identity decides: an existing file never matches a path that does not exist yet, because an
    // engaged optional never equals an empty one.
    if (a.identity || b.identity)
        return a.identity == b.identity;
    // Neither side exists, so both need the same known folder and names that same_name accepts; an
    // unknown folder never matches.
    return a.folder && a.folder == b.folder && same_name(a.name, b.name);
}

} // namespace

std::variant<ReportDestination, QString> report_destination(const std::filesystem::path& report,
                                                            const ReportInputs& inputs) {
    if (report.empty())
        return u"no file name given"_s;
    ReportDestination destination{report, {}, {}};
    // An empty answer from stream_named leads to the file branch below.
    destination.stream = report == "-" ? std::optional<int>(1) : stream_named(report);
    Place touched;
    std::optional<QString> unwritable;
    if (destination.stream) {
        const StreamFile stream = stream_file(*destination.stream);
        unwritable = stream.unwritable;
        touched.identity = stream.identity;
        // Without a path only the stream's identity is known; with one, the whole Place, folder
        // and name included, replaces it.
        if (!stream.path.empty())
            touched = place_of(stream.path);
    } else {
        destination.file = replaced_file(report);
        if (is_other_than_a_file(destination.file))
            return is_folder(destination.file) ? u"Is a directory"_s : u"Not a regular file"_s;
        touched = place_of(destination.file);
    }
    // The temporaries lie beside the file, and the leftovers the write removes are named after it.
    const auto removed = [&](const std::filesystem::path& input) {
        const Place place = place_of(input);
        // A stream is written in place, so it makes no temporaries and removes nothing; only a
        // file destination can remove an input.
        return !destination.stream && place.folder && place.folder == touched.folder &&
               is_temporary_name(place.name, destination.file);
    };
    if (same(touched, place_of(inputs.golden)))
        return u"it is the golden log"_s;
    if (removed(inputs.golden))
        return u"its write would remove the golden log"_s;
    // Inputs are checked in order and the first conflict wins; targets_shown must have an entry at
    // every index of targets.
    for (size_t i = 0; i < inputs.targets.size(); ++i) {
        const std::filesystem::path& target = inputs.targets[i];
        const QString& shown = inputs.targets_shown[qsizetype(i)];
        // A folder target is searched for logs, so any report whose folder is that folder is
        // refused, whatever its name.
        if (is_folder(target)) {
            if (touched.folder && touched.folder == file_identity(target))
                return u"it would be in the target folder %1"_s.arg(shown);
        } else if (same(touched, place_of(target))) {
            return u"it is the target log %1"_s.arg(shown);
        } else if (removed(target)) {
            return u"its write would remove the target log %1"_s.arg(shown);
        }
    }
    // An unwritable stream is reported only after the input checks, so a conflict with an input is
    // the reason given first.
    if (unwritable)
        return *unwritable;
    return destination;
}

} // namespace brivalo
