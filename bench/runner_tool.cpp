// Renders and packages runners for bench/runner_cost.sh, through the same functions as Save.
//   runner_tool render GOLDEN TARGET_FOLDER OUT.py   the runner source for a golden log
//   runner_tool build SOURCE.py OUTPUT_DIR           packages it with the packager on PATH

#include "core/file_error.h"
#include "core/log_data.h"
#include "runner/build_env.h"
#include "runner/runner_build.h"
#include "runner/runner_source.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace brivalo;

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "runner_tool: %s\n", qPrintable(message));
    return 2;
}

int render(const QStringList& args) {
    const LogData golden = extract_data_from_file(args[0]);
    QFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(render_runner_source(golden.blocks, golden.limits, args[1]).toUtf8()) < 0)
        return fail(out.errorString());
    return 0;
}

int build(const QStringList& args) {
    QFile source(args[0]);
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.errorString());
    const BuildEnvDiagnosis found = diagnose_build_env();
    if (!found.ok())
        return fail(found.message);
    const BuildResult result =
        build_runner_exe(QString::fromUtf8(source.readAll()), args[1], QString(), found.pyi_cmd);
    if (!result.ok)
        return fail(result.msg);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 4 && args[0] == u"render")
            return render(args.mid(1));
        if (args.size() == 3 && args[0] == u"build")
            return build(args.mid(1));
    } catch (const FileError& error) {
        return fail(error.description());
    }
    return fail(u"usage: runner_tool render GOLDEN TARGET_FOLDER OUT.py | build SOURCE.py DIR"_s);
}
