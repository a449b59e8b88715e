#include "cli/check_command.h"

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/file_identity.h"
#include "cli/json_report.h"
#include "cli/junit_report.h"
#include "cli/ordered_pool.h"
#include "cli/text_report.h"
#include "core/error_text.h"
#include "core/file_error.h"
#include "core/file_io.h"
#include "core/log_check.h"
#include "core/log_file.h"
#include "core/log_scanner.h"
#include "core/utf8.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace brivalo {
namespace {

// Bad input, in the shown form: it goes to standard error.
struct BadInput {
    QString message;
};

Message cannot_read(const std::filesystem::path& path, const QString& description) {
    if (description == not_enough_memory(path)) // it names the file itself
        return Message().text(u"Not enough memory to read "_s).name(display_path(path));
    return Message().text(u"Cannot read "_s).name(display_path(path)).text(u": "_s + description);
}

// The standard text of a failure, with the folder it names.
Message failure_message(const CheckFailure& failure, const std::filesystem::path& target) {
    Message message;
    message.text(describe({failure.stage, {}})); // the stage's lead-in and a line break
    if (failure.stage == CheckStage::ListTargetFolder)
        return message.name(display_path(target)).text(u": "_s + failure.description);
    return message.name(failure.description);
}

LogRecords read_log(const std::filesystem::path& path) {
    try {
        return extract_records_from_file(path);
    } catch (const FileError& error) {
        throw BadInput{cannot_read(path, error.description()).shown};
    } catch (const DataLimitError& error) {
        throw BadInput{cannot_read(path, error.message()).shown};
    }
}

struct Options {
    QString golden_given;
    std::filesystem::path golden;
    QStringList targets_given;
    std::vector<std::filesystem::path> targets;
    bool explain = false;
    bool json = false;
    bool each = false;
    std::optional<std::filesystem::path> junit;
    QString junit_given;
};

// Why the report cannot be FILE, before anything is written or decided: it would replace an
// input, or what is not a regular file, or it would lie in a folder that is read for logs
// (where its temporary, and the next run's report, would be taken for one).
std::optional<QString> report_refusal(const Options& options) {
    const std::filesystem::path& report = *options.junit;
    if (report.empty())
        return u"no file name given"_s;
    if (is_other_than_a_file(report))
        return is_folder(report) ? u"Is a directory"_s : u"Not a regular file"_s;
    const auto same = [&report](const std::filesystem::path& input) {
        const auto a = file_identity(report);
        if (a)
            return a == file_identity(input);
        std::error_code unknown; // no report there yet: the same path, spelt out
        return std::filesystem::absolute(report, unknown).lexically_normal() ==
               std::filesystem::absolute(input, unknown).lexically_normal();
    };
    if (same(options.golden))
        return u"it is the golden log"_s;
    const auto folder = file_identity(std::filesystem::absolute(report).parent_path());
    for (qsizetype i = 0; i < options.targets_given.size(); ++i) {
        const std::filesystem::path& target = options.targets[size_t(i)];
        if (is_folder(target)) {
            if (folder && folder == file_identity(target))
                return u"it would be in the target folder %1"_s.arg(
                    shown_text(options.targets_given[i]));
        } else if (same(target)) {
            return u"it is the target log %1"_s.arg(shown_text(options.targets_given[i]));
        }
    }
    return std::nullopt;
}

// One result to decide: a log, or a target that is known to fail already.
struct Job {
    QString given;
    std::filesystem::path path;
    bool listed = false; // a file of an --each folder: the log itself
    std::optional<Message> error;
};

// The order of --each: the bytes of the names (UTF-8 on Windows too), as `ls` shows them with
// LC_ALL=C, so that every file system gives the same report.
bool listed_before(const std::filesystem::path& a, const std::filesystem::path& b) {
    if constexpr (sizeof(std::filesystem::path::value_type) == 1)
        return a.filename().native() < b.filename().native();
    else
        return from_fs_path(a.filename()).toUtf8() < from_fs_path(b.filename()).toUtf8();
}

// The targets in the order given, each folder of --each standing for its files. A folder is
// listed when its turn comes, so the first results do not wait for it.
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
                    return Job{given, target, false,
                               Message()
                                   .text(u"--each takes folders: "_s)
                                   .name(given)
                                   .text(u" is a file"_s)};
                return Job{given, target, false, {}};
            }
            _given = given;
            std::vector<std::filesystem::path> files;
            try {
                for_each_log_file(target, [&files](std::filesystem::path file) {
                    files.push_back(std::move(file));
                    return true;
                });
            } catch (const FileError& error) {
                return Job{
                    given, target, false,
                    failure_message({CheckStage::ListTargetFolder, error.description()}, target)};
            }
            if (files.empty())
                return Job{
                    given, target, false,
                    failure_message({CheckStage::NoTargetLog, display_path(target)}, target)};
            std::sort(files.begin(), files.end(), listed_before);
            _files.assign(std::make_move_iterator(files.begin()),
                          std::make_move_iterator(files.end()));
        }
        Job job{_given, std::move(_files.front()), true, {}};
        _files.pop_front();
        return job;
    }

private:
    const Options& _options;
    size_t _next = 0;
    QString _given;                           // the folder whose files are listed
    std::deque<std::filesystem::path> _files; // its files not yet handed out
};

// The golden log is read while the first targets are listed and read; each target is decided
// once it is there.
TargetResult decide(const std::shared_future<Checked<Golden>>& golden, const Job& job,
                    CheckOptions options) {
    QElapsedTimer clock;
    clock.start();
    TargetResult result{job.given, {}, job.error};
    if (job.listed)
        result.check.target_log = job.path;
    if (!result.failed()) {
        TargetRecords target = read_target_log(job.path);
        if (const auto* gold = std::get_if<Golden>(&golden.get()))
            result.check = decide_target(*gold, std::move(target), options);
    }
    if (const auto& failure = result.check.failure; failure && !result.failed())
        result.error = failure->stage == CheckStage::ReadTarget
                           ? cannot_read(result.check.target_log, failure->description)
                           : failure_message(*failure, job.path);
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    return result;
}

// Thrown from the delivery of the first result when the golden log could not be read.
struct GoldenFailed {};

Options parse_options(QCommandLineParser& parser) {
    const QStringList positional = parser.positionalArguments();
    if (positional.size() < 2)
        throw BadInput{u"Expected GOLDEN and at least one TARGET (see --help)"_s};
    Options options;
    options.golden_given = argument_text(positional[0]);
    options.golden = argument_path(positional[0]);
    for (const QString& target : positional.mid(1)) {
        options.targets_given.append(argument_text(target));
        options.targets.push_back(argument_path(target));
    }
    options.explain = parser.isSet(u"explain"_s);
    options.json = parser.isSet(u"json"_s);
    options.each = parser.isSet(u"each"_s);
    if (parser.isSet(u"junit"_s)) {
        const QString file = parser.value(u"junit"_s);
        options.junit = argument_path(file);
        options.junit_given = argument_text(file);
    }
    return options;
}

int check(const Options& options) {
    Output& out = standard_output();
    Output& err = standard_error();
    std::vector<std::unique_ptr<Report>> reports;
    if (options.junit) {
        const auto cannot_write = [&](const QString& why) {
            return BadInput{u"Cannot write the report "_s + shown_text(options.junit_given) +
                            u": "_s + why};
        };
        if (const auto why = report_refusal(options))
            throw cannot_write(*why);
        try {
            reports.push_back(std::make_unique<JunitReport>(*options.junit, options.golden_given));
        } catch (const FileError& error) {
            throw cannot_write(error.description());
        }
    }
    std::shared_future<Checked<Golden>> golden =
        std::async(std::launch::async, [&] { return read_golden_log(options.golden); }).share();

    // What is printed: one target alone its verdict; several, or --each, a line each.
    const bool listing = options.targets.size() > 1 || options.each;
    Jobs jobs(options);
    const CheckOptions check_options{.differences = options.explain || options.json ||
                                                    options.junit.has_value()};
    bool any_error = false;
    bool any_false = false;
    bool first = true;
    const auto deliver = [&](TargetResult& result) {
        if (std::exchange(first, false)) {
            if (std::holds_alternative<CheckFailure>(golden.get()))
                throw GoldenFailed{};
            if (options.json)
                reports.push_back(std::make_unique<JsonReport>(out, options.golden_given));
            else
                reports.push_back(std::make_unique<TextReport>(out, err, options.golden_given,
                                                               listing, options.explain));
        }
        any_error |= result.failed();
        any_false |= !result.failed() && !result.check.verdict;
        for (const auto& report : reports)
            report->add(result);
    };
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    try {
        run_in_order<Job, TargetResult>(
            [&jobs] { return jobs.next(); },
            [&](const Job& job) { return decide(golden, job, check_options); }, deliver, workers,
            size_t(workers) * 4);
    } catch (const GoldenFailed&) {
        const CheckFailure& failure = std::get<CheckFailure>(golden.get());
        const Message message = cannot_read(options.golden, failure.description);
        if (!options.json)
            throw BadInput{message.shown};
        out.write(JsonReport::golden_error(options.golden_given, message.exact));
        return EXIT_BAD_INPUT;
    }
    try {
        for (const auto& report : reports)
            report->finish();
    } catch (const FileError& error) {
        throw BadInput{u"Cannot write the report "_s + shown_text(options.junit_given) + u": "_s +
                       error.description()};
    }
    return any_error ? EXIT_BAD_INPUT : any_false ? EXIT_FALSE : EXIT_TRUE;
}

int run(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Compares target logs with a golden log by their block names and limit records.\n"
        u"Prints True or False; exit status 0 for True, 1 for False, 2 for bad input.\n"
        u"With several targets: one line per result, the verdict (or Error), a tab, the log;\n"
        u"exit status 2 if any result is an error, else 1 if any is False, else 0."_s);
    parser.addPositionalArgument(u"GOLDEN"_s, u"The golden log file."_s);
    parser.addPositionalArgument(u"TARGET..."_s,
                                 u"Target log files, or folders whose first log file is used."_s);
    parser.addOption(
        {u"explain"_s,
         u"After each verdict, list every difference, one a line, as FILE:LINE: ..."_s});
    parser.addOption(
        {u"each"_s, u"Check every log file of each folder TARGET, in the order of the names."_s});
    parser.addOption({u"json"_s, u"Print the results as one JSON document."_s});
    parser.addOption({u"junit"_s, u"Also write a JUnit XML report to FILE."_s, u"FILE"_s});
    const QCommandLineOption dump(
        u"dump"_s, u"Print the reference extracted from LOG as JSON and exit."_s, u"LOG"_s);
    parser.addOption(dump);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    if (!parser.parse(arguments))
        throw BadInput{shown_text(parser.errorText())};
    if (parser.isSet(help)) {
        standard_output().write_line(parser.helpText());
        return EXIT_TRUE;
    }
    if (parser.isSet(version)) {
        standard_output().write_line(QCoreApplication::applicationName() + u' ' +
                                     QCoreApplication::applicationVersion());
        return EXIT_TRUE;
    }
    if (parser.isSet(dump)) {
        if (parser.optionNames().size() != 1 || !parser.positionalArguments().isEmpty())
            throw BadInput{u"--dump takes one LOG and nothing else"_s};
        standard_output().write(dump_json(read_log(argument_path(parser.value(dump)))));
        return EXIT_TRUE;
    }
    return check(parse_options(parser));
}

} // namespace

int run_check_command(const QStringList& arguments) {
    int status = EXIT_BAD_INPUT;
    try {
        status = run(arguments);
    } catch (const BadInput& bad) {
        standard_error().write_line(u"brivalo-check: "_s + bad.message);
    } catch (...) { // the program's outermost boundary: what no part of it could answer
        standard_error().write_line(u"brivalo-check: "_s + shown_text(current_error_text()));
    }
    return status;
}

} // namespace brivalo
