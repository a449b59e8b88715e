// brivalo-check: the configurator's comparison for scripts and the test line.

#include "cli/console.h"
#include "cli/json_report.h"
#include "cli/junit_report.h"
#include "cli/ordered_pool.h"
#include "cli/target_result.h"
#include "core/file_error.h"
#include "core/file_io.h"
#include "core/file_size_signal.h"
#include "core/log_check.h"
#include "core/log_file.h"
#include "core/log_scanner.h"
#include "core/qstr.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <system_error>
#include <thread>

using namespace Qt::StringLiterals;

namespace brivalo {
namespace {

constexpr int EXIT_TRUE = 0;
constexpr int EXIT_FALSE = 1;
constexpr int EXIT_BAD_INPUT = 2;

struct BadInput {
    QString message;
};

QString cannot_read(const std::filesystem::path& path, const QString& description) {
    if (description == not_enough_memory(path)) // it names the file itself
        return description;
    return u"Cannot read %1: %2"_s.arg(display_path(path), description);
}

LogRecords read_log(const std::filesystem::path& path) {
    try {
        return extract_records_from_file(path);
    } catch (const FileError& error) {
        throw BadInput{cannot_read(path, error.description())};
    }
}

// A path given on the command line, as the system gave it: Qt's arguments are decoded text,
// which loses a name that is not valid UTF-8. Paths are looked up in the order they were
// given, and each raw argument answers once, so two names that decode alike stay apart.
std::filesystem::path native_argument(const QString& argument, QList<QByteArray>& native) {
#ifndef Q_OS_WIN
    for (qsizetype i = 0; i < native.size(); ++i)
        if (QFile::decodeName(native[i]) == argument)
            return std::filesystem::path(native.takeAt(i).toStdString());
#else
    Q_UNUSED(native);
#endif
    return to_fs_path(argument);
}

// Why the report cannot be written at `path`, or nothing: checked before anything is decided,
// so that a report that could not be written leaves no other output either.
std::optional<QString> report_unwritable(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir())
        return QString::fromStdString(std::generic_category().message(EISDIR));
    QTemporaryFile probe(info.absoluteDir().filePath(info.fileName() + u".probe-XXXXXX"_s));
    if (!probe.open())
        return probe.errorString();
    return std::nullopt;
}

struct Options {
    QString golden_given;
    std::filesystem::path golden;
    QStringList targets_given;
    std::vector<std::filesystem::path> targets;
    bool explain = false;
    bool json = false;
    bool each = false;
    std::optional<QString> junit;
};

// One result to decide: a log, or a target that is known to fail already.
struct Job {
    QString given;
    std::filesystem::path path;
    QString error;
};

// The targets in the order given, each folder of --each standing for its files in listing
// order. A folder is listed when its turn comes, so the first results do not wait for it.
class Jobs {
public:
    explicit Jobs(const Options& options) : _options(options) {}

    std::optional<Job> next() {
        while (_files.empty()) {
            if (_next >= _options.targets.size())
                return std::nullopt;
            const size_t i = _next++;
            const QString& given = _options.targets_given[qsizetype(i)];
            const std::filesystem::path& target = _options.targets[i];
            if (!_options.each || !is_folder(target)) {
                std::error_code missing; // a target that is not there fails as it is read
                if (_options.each && std::filesystem::exists(target, missing))
                    return Job{given, target, u"--each takes folders: %1 is a file"_s.arg(given)};
                return Job{given, target, {}};
            }
            _given = given;
            try {
                for_each_log_file(target, [this](std::filesystem::path file) {
                    _files.push_back(std::move(file));
                    return true;
                });
            } catch (const FileError& error) {
                return Job{given, target,
                           describe({CheckStage::ListTargetFolder, error.description()})};
            }
            if (_files.empty())
                return Job{given, target,
                           describe({CheckStage::NoTargetLog, display_path(target)})};
        }
        Job job{_given, std::move(_files.front()), {}};
        _files.pop_front();
        return job;
    }

private:
    const Options& _options;
    size_t _next = 0;
    QString _given;                           // the folder whose files are listed
    std::deque<std::filesystem::path> _files; // its files not yet handed out
};

TargetResult decide(const Golden& golden, const Job& job, bool differences) {
    TargetResult result{job.given, {}, job.error};
    if (result.failed())
        return result;
    try {
        result.check = check_target(golden, job.path, {.differences = differences});
    } catch (const std::exception& error) {
        result.error = cannot_read(job.path, QString::fromUtf8(error.what()));
        return result;
    }
    if (const auto& failure = result.check.failure)
        result.error = failure->stage == CheckStage::ReadTarget
                           ? cannot_read(result.check.target_log, failure->description)
                           : describe(*failure);
    return result;
}

Options parse_options(QCommandLineParser& parser, QList<QByteArray>& native) {
    const QStringList positional = parser.positionalArguments();
    if (positional.size() < 2)
        throw BadInput{u"Expected GOLDEN and at least one TARGET (see --help)"_s};
    Options options;
    options.golden_given = positional[0];
    options.golden = native_argument(positional[0], native);
    options.targets_given = positional.mid(1);
    for (const QString& target : options.targets_given)
        options.targets.push_back(native_argument(target, native));
    options.explain = parser.isSet(u"explain"_s);
    options.json = parser.isSet(u"json"_s);
    options.each = parser.isSet(u"each"_s);
    if (parser.isSet(u"junit"_s))
        options.junit = parser.value(u"junit"_s);
    return options;
}

int check(const Options& options) {
    if (options.junit)
        if (const auto why = report_unwritable(*options.junit))
            throw BadInput{u"Cannot write the report %1: %2"_s.arg(*options.junit, *why)};
    auto read = read_golden_log(options.golden);
    if (const auto* failure = std::get_if<CheckFailure>(&read)) {
        const QString message = cannot_read(options.golden, failure->description);
        if (!options.json)
            throw BadInput{message};
        print_utf8(stdout, json_golden_error(options.golden_given, message));
        return EXIT_BAD_INPUT;
    }
    const Golden golden = std::get<Golden>(std::move(read));

    // One target alone prints its verdict as the configurator writes it; several print a line
    // each: the verdict (or Error), a tab and the log.
    const bool listing = options.targets.size() > 1 || options.each;
    std::optional<JunitReport> junit;
    if (options.junit)
        junit.emplace(options.golden_given);
    if (options.json)
        print_utf8(stdout, json_report_start(options.golden_given));
    bool any_error = false;
    bool any_false = false;
    bool first = true;
    const auto deliver = [&](TargetResult& result) {
        any_error |= result.failed();
        any_false |= !result.failed() && !result.check.verdict;
        if (junit)
            junit->add(result);
        if (options.json) {
            json_report_result(result, std::exchange(first, false),
                               [](QByteArrayView piece) { print_utf8(stdout, piece); });
            return;
        }
        if (result.failed()) {
            if (listing)
                print_line(stdout, u"Error\t"_s + result.target);
            print_line(stderr, u"brivalo-check: "_s + result.error);
            return;
        }
        const QString verdict = verdict_text(result.check.verdict);
        QString text = (listing ? verdict + u'\t' + result.log() : verdict) + u'\n';
        const LogNames names{options.golden_given, result.log()};
        for (const Difference& difference : result.check.differences) {
            if (listing)
                text += u"  "_s;
            append_description(text, difference, names);
            text += u'\n';
            if (text.size() >= OUTPUT_PIECE) {
                print_utf8(stdout, text.toUtf8());
                text.truncate(0);
            }
        }
        print_utf8(stdout, text.toUtf8());
    };

    Jobs jobs(options);
    const bool differences = options.explain || options.json || options.junit;
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    run_in_order<Job, TargetResult>(
        [&jobs] { return jobs.next(); },
        [&](const Job& job) { return decide(golden, job, differences); }, deliver, workers,
        size_t(workers) * 4);
    if (options.json)
        print_utf8(stdout, json_report_end());
    if (junit) {
        try {
            write_file_atomically(*options.junit, junit->document());
        } catch (const FileError& error) {
            throw BadInput{
                u"Cannot write the report %1: %2"_s.arg(*options.junit, error.description())};
        }
    }
    return any_error ? EXIT_BAD_INPUT : any_false ? EXIT_FALSE : EXIT_TRUE;
}

int run(const QStringList& arguments, QList<QByteArray> native) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Compares target logs with a golden log by their block names and limit records.\n"
        u"Prints True or False; exit status 0 for True, 1 for False, 2 for bad input.\n"
        u"With several targets: one line per result, the verdict (or Error), a tab, the log;\n"
        u"exit status 2 if any result is an error, else 1 if any is False, else 0."_s);
    parser.addPositionalArgument(u"GOLDEN"_s, u"The golden log file."_s);
    parser.addPositionalArgument(
        u"TARGET..."_s, u"Target log files, or folders whose first regular file is used."_s);
    parser.addOption({u"explain"_s, u"After each verdict, list every difference, one a line."_s});
    parser.addOption({u"each"_s, u"Check every regular file of each folder TARGET."_s});
    parser.addOption({u"json"_s, u"Print the results as one JSON document."_s});
    parser.addOption({u"junit"_s, u"Also write a JUnit XML report to FILE."_s, u"FILE"_s});
    const QCommandLineOption dump(
        u"dump"_s, u"Print the reference extracted from LOG as JSON and exit."_s, u"LOG"_s);
    parser.addOption(dump);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    if (!parser.parse(arguments))
        throw BadInput{parser.errorText()};
    if (parser.isSet(help)) {
        print_line(stdout, parser.helpText());
        return EXIT_TRUE;
    }
    if (parser.isSet(version)) {
        print_line(stdout, QCoreApplication::applicationName() + u' ' +
                               QCoreApplication::applicationVersion());
        return EXIT_TRUE;
    }
    if (parser.isSet(dump)) {
        if (parser.optionNames().size() != 1 || !parser.positionalArguments().isEmpty())
            throw BadInput{u"--dump takes one LOG and nothing else"_s};
        print_utf8(stdout, dump_json(read_log(native_argument(parser.value(dump), native))));
        return EXIT_TRUE;
    }
    return check(parse_options(parser, native));
}

} // namespace
} // namespace brivalo

int main(int argc, char** argv) {
    brivalo::ignore_file_size_signal(); // the output may go to a file
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"brivalo-check"_s);
    QCoreApplication::setApplicationVersion(brivalo::qstr(BRIVALO_VERSION));
    try {
        QList<QByteArray> native;
        for (int i = 1; i < argc; ++i)
            native.append(QByteArray(argv[i]));
        const int status = brivalo::run(QCoreApplication::arguments(), native);
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw brivalo::BadInput{u"Cannot write the output: "_s +
                                    QString::fromStdString(std::generic_category().message(errno))};
        return status;
    } catch (const brivalo::BadInput& bad) {
        brivalo::print_line(stderr, u"brivalo-check: "_s + bad.message);
        return brivalo::EXIT_BAD_INPUT;
    } catch (const std::exception& error) {
        brivalo::print_line(stderr, u"brivalo-check: "_s + QString::fromUtf8(error.what()));
        return brivalo::EXIT_BAD_INPUT;
    }
}
