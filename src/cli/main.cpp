// brivalo-check: the configurator's comparison for scripts and the test line.

#include "core/file_error.h"
#include "core/log_data.h"
#include "core/log_file.h"
#include "core/verdict.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <future>

using namespace Qt::StringLiterals;

namespace brivalo {
namespace {

constexpr int EXIT_TRUE = 0;
constexpr int EXIT_FALSE = 1;
constexpr int EXIT_BAD_INPUT = 2;

struct BadInput {
    QString message;
};

void print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

LogData read_log(const QString& path) {
    try {
        return extract_data_from_file(path);
    } catch (const FileError& error) {
        throw BadInput{
            u"Cannot read %1: %2"_s.arg(QDir::toNativeSeparators(path), error.description())};
    }
}

// TARGET may be a log file or a folder whose first regular file is the log, as on Save.
QString target_log(const QString& target) {
    if (!QFileInfo(target).isDir())
        return target;
    std::optional<QString> found;
    try {
        found = find_log_file(target);
    } catch (const FileError& error) {
        throw BadInput{u"Failed to list target folder:\n"_s + error.description()};
    }
    if (!found)
        throw BadInput{u"No log file found in:\n"_s + QDir::toNativeSeparators(target)};
    return *found;
}

QString dump_json(const LogData& data) {
    nlohmann::ordered_json limits = nlohmann::ordered_json::object();
    for (const auto& [name, limit] : data.limits.entries())
        limits[name.toStdString()] = limit ? nlohmann::ordered_json(limit->toStdString()) : nullptr;
    nlohmann::ordered_json blocks = nlohmann::ordered_json::array();
    for (const QString& name : data.blocks)
        blocks.push_back(name.toStdString());
    const nlohmann::ordered_json out{{"blocks", blocks}, {"limits", limits}};
    return QString::fromStdString(out.dump(2));
}

int run(const QStringList& arguments) {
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
        print(stdout, parser.helpText());
        return EXIT_TRUE;
    }
    if (parser.isSet(version)) {
        print(stdout,
              QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion());
        return EXIT_TRUE;
    }
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(dump)) {
        if (!positional.isEmpty() || parser.isSet(explain))
            throw BadInput{u"--dump takes one LOG and nothing else"_s};
        print(stdout, dump_json(read_log(parser.value(dump))));
        return EXIT_TRUE;
    }
    if (positional.size() != 2)
        throw BadInput{u"Expected GOLDEN and TARGET (see --help)"_s};

    // The two logs are independent: the golden one is read on a second thread. Its errors
    // are reported first, as if the two were read in turn.
    auto golden_read = std::async(std::launch::async, read_log, positional[0]);
    LogData target;
    std::exception_ptr target_error;
    try {
        target = read_log(target_log(positional[1]));
    } catch (...) {
        target_error = std::current_exception();
    }
    const LogData golden = golden_read.get();
    if (target_error)
        std::rethrow_exception(target_error);
    const bool verdict = compare(golden.blocks, golden.limits, target.blocks, target.limits);
    print(stdout, verdict_text(verdict));
    if (parser.isSet(explain))
        for (const Difference& difference : find_differences(golden, target))
            print(stdout, describe(difference));
    return verdict ? EXIT_TRUE : EXIT_FALSE;
}

} // namespace
} // namespace brivalo

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"brivalo-check"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(BRIVALO_VERSION));
    try {
        return brivalo::run(QCoreApplication::arguments());
    } catch (const brivalo::BadInput& bad) {
        brivalo::print(stderr, u"brivalo-check: "_s + bad.message);
        return brivalo::EXIT_BAD_INPUT;
    } catch (const std::exception& error) {
        brivalo::print(stderr, u"brivalo-check: "_s + QString::fromUtf8(error.what()));
        return brivalo::EXIT_BAD_INPUT;
    }
}
