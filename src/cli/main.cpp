// brivalo-check: the configurator's comparison for scripts and the test line.

#include "cli/console.h"
#include "config/config_json.h"
#include "core/file_error.h"
#include "core/file_io.h"
#include "core/file_size_signal.h"
#include "core/log_check.h"
#include "core/log_scanner.h"
#include "core/qstr.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <system_error>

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

// The reference as JSON, indented by 2, UTF-8 kept: {"blocks": [names], "limits": {name: limit
// or null}}. Written straight from the records, in one pass over them.
QByteArray dump_json(const LogRecords& records) {
    size_t size = 64; // the output's size without escapes, so that it is never copied to grow
    for (size_t i = 0; i < records.block_count(); ++i)
        size += size_t(records.name(records.block(i)).size()) + 8;
    for (size_t i = 0; i < records.name_count(); ++i)
        size += size_t(records.name(i).size() + records.limit(i).value_or("null").size()) + 12;
    QByteArray out;
    out.reserve(qsizetype(size));
    out += "{\n  \"blocks\": ";
    if (records.block_count() == 0)
        out += "[]";
    for (size_t i = 0; i < records.block_count(); ++i) {
        out += i == 0 ? "[\n    " : ",\n    ";
        append_json_string(out, records.name(records.block(i)), false);
        if (i + 1 == records.block_count())
            out += "\n  ]";
    }
    out += ",\n  \"limits\": ";
    if (records.name_count() == 0)
        out += "{}";
    for (size_t i = 0; i < records.name_count(); ++i) {
        out += i == 0 ? "{\n    " : ",\n    ";
        append_json_string(out, records.name(i), false);
        out += ": ";
        if (const auto limit = records.limit(i))
            append_json_string(out, *limit, false);
        else
            out += "null";
        if (i + 1 == records.name_count())
            out += "\n  }";
    }
    out += "\n}\n";
    return out;
}

int run(const QStringList& arguments, QList<QByteArray> native) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Compares a target log with a golden log by their block names and limit records.\n"
        u"Prints True or False; exit status 0 for True, 1 for False, 2 for bad input."_s);
    parser.addPositionalArgument(u"GOLDEN"_s, u"The golden log file."_s);
    parser.addPositionalArgument(
        u"TARGET"_s, u"The target log file, or a folder whose first regular file is used."_s);
    const QCommandLineOption explain(u"explain"_s,
                                     u"After the verdict, list every difference, one a line."_s);
    const QCommandLineOption dump(
        u"dump"_s, u"Print the reference extracted from LOG as JSON and exit."_s, u"LOG"_s);
    parser.addOption(explain);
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
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(dump)) {
        if (!positional.isEmpty() || parser.isSet(explain))
            throw BadInput{u"--dump takes one LOG and nothing else"_s};
        print_utf8(stdout, dump_json(read_log(native_argument(parser.value(dump), native))));
        return EXIT_TRUE;
    }
    if (positional.size() != 2)
        throw BadInput{u"Expected GOLDEN and TARGET (see --help)"_s};

    // TARGET may be a log file or a folder whose first regular file is the log, as on Save.
    const std::filesystem::path golden = native_argument(positional[0], native);
    const CheckResult result = check_against_golden(golden, native_argument(positional[1], native),
                                                    {.differences = parser.isSet(explain)});
    if (const auto& failure = result.failure) {
        if (failure->stage == CheckStage::ReadGolden)
            throw BadInput{cannot_read(golden, failure->description)};
        if (failure->stage == CheckStage::ReadTarget)
            throw BadInput{cannot_read(result.target_log, failure->description)};
        throw BadInput{describe(*failure)};
    }
    const bool verdict = result.verdict;
    print_line(stdout, verdict_text(verdict));
    for (const Difference& difference : result.differences)
        print_line(stdout, describe(difference));
    return verdict ? EXIT_TRUE : EXIT_FALSE;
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
