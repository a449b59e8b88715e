#include "cli/check_command.h"

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/json_report.h"
#include "cli/junit_report.h"
#include "cli/ordered_pool.h"
#include "cli/report_destination.h"
#include "cli/text_report.h"
#include "core/error_text.h"
#include "core/file_error.h"
#include "core/file_io.h"
#include "core/log_check.h"
#include "core/log_file.h"
#include "core/log_scanner.h"
#include "core/native_path.h"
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
        return Message().text(u"Not enough memory to read "_s).name(exact_path_text(path));
    return Message()
        .text(u"Cannot read "_s)
        .name(exact_path_text(path))
        .text(u": "_s + description);
}

// The standard text of a failure, with the folder it names.
Message failure_message(const CheckFailure& failure, const std::filesystem::path& target) {
    Message message;
    message.text(describe({failure.stage, {}})); // the stage's lead-in and a line break
    if (failure.stage == CheckStage::ListTargetFolder)
        return message.name(exact_path_text(target)).text(u": "_s + failure.description);
    return message.name(failure.description);
}

// The records of --dump, which shows no lines.
LogRecords read_log(const std::filesystem::path& path) {
    try {
        return extract_records_from_file(path, Lines::Uncounted);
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
    bool junit_strict = false;
};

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
                    failure_message({CheckStage::NoTargetLog, exact_path_text(target)}, target)};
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
        TargetRecords target = read_target_log(job.path, options);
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
    options.golden_given = positional[0];
    options.golden = argument_path(positional[0]);
    for (const QString& target : positional.mid(1)) {
        options.targets_given.append(target);
        options.targets.push_back(argument_path(target));
    }
    options.explain = parser.isSet(u"explain"_s);
    options.json = parser.isSet(u"json"_s);
    options.each = parser.isSet(u"each"_s);
    if (parser.isSet(u"junit"_s)) {
        const QString file = parser.value(u"junit"_s);
        options.junit = argument_path(file);
        options.junit_given = file;
    }
    options.junit_strict = parser.isSet(u"junit-strict"_s);
    if (options.junit_strict && !options.junit)
        throw BadInput{u"--junit-strict goes with --junit FILE"_s};
    return options;
}

// The error of a JUnit report that cannot be written, before or after the check.
BadInput report_unwritable(const Options& options, const QString& why) {
    return BadInput{u"Cannot write the report "_s + shown_text(options.junit_given) + u": "_s +
                    why};
}

// The JUnit report, made before anything is decided: where it goes is resolved once and
// refused as report_destination says, and its file's temporary is made, so a report that
// cannot be written stops everything here.
std::unique_ptr<JunitReport> make_junit_report(const Options& options) {
    QStringList targets_shown;
    for (const QString& target : options.targets_given)
        targets_shown.append(shown_text(target));
    const auto destination =
        report_destination(*options.junit, {options.golden, options.targets, targets_shown});
    if (const auto* why = std::get_if<QString>(&destination))
        throw report_unwritable(options, *why);
    const auto& to = std::get<ReportDestination>(destination);
    if (to.is_standard_output() && options.json)
        throw report_unwritable(options, u"standard output carries the JSON document"_s);
    try {
        return std::make_unique<JunitReport>(to, options.golden_given,
                                             options.junit_strict ? JunitReport::Form::Strict
                                                                  : JunitReport::Form::WithFile);
    } catch (const FileError& error) {
        throw report_unwritable(options, error.description());
    }
}

int check(const Options& options) {
    Output& out = standard_output();
    Output& err = standard_error();
    std::vector<std::unique_ptr<Report>> reports;
    JunitReport* junit = nullptr;
    bool report_on_output = false; // then standard output carries the report alone
    if (options.junit) {
        auto report = make_junit_report(options);
        junit = report.get();
        report_on_output = report->on_standard_output();
        reports.push_back(std::move(report));
    }
    // Finishes every report; a report that cannot be written is named.
    const auto finish = [&] {
        try {
            for (const auto& report : reports)
                report->finish();
        } catch (const FileError& error) {
            throw report_unwritable(options, error.description());
        }
    };
    // The differences, and the lines they are shown with, only where a report shows them.
    const CheckOptions check_options{.differences = options.explain || options.json ||
                                                    options.junit.has_value()};
    std::shared_future<Checked<Golden>> golden =
        std::async(std::launch::async, [&] {
            return read_golden_log(options.golden, check_options);
        }).share();

    // What is printed: one target alone its verdict; several, or --each, a line each.
    const bool listing = options.targets.size() > 1 || options.each;
    Jobs jobs(options);
    bool any_error = false;
    bool any_false = false;
    bool first = true;
    const auto deliver = [&](TargetResult& result) {
        if (std::exchange(first, false)) {
            if (std::holds_alternative<CheckFailure>(golden.get()))
                throw GoldenFailed{};
            if (options.json)
                reports.push_back(std::make_unique<JsonReport>(out, options.golden_given));
            else if (!report_on_output)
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
        if (options.json)
            out.write(JsonReport::golden_error(options.golden_given, message.exact));
        else
            err.write_line(u"brivalo-check: "_s + message.shown);
        // No report of an earlier run stays to be read as this one's: the report says what
        // stopped it.
        if (junit) {
            junit->add(TargetResult{options.golden_given, {}, message});
            finish();
        }
        return EXIT_BAD_INPUT;
    }
    finish();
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
    parser.addOption({u"junit"_s,
                      u"Also write a JUnit XML report to FILE (-: to standard output alone)."_s,
                      u"FILE"_s});
    parser.addOption({u"junit-strict"_s,
                      u"Write the --junit report in the strict form: no file on <testcase>."_s});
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
