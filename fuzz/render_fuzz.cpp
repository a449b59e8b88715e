// The rendered runner parses in Python and embeds the golden reference and the target folder
// unchanged. The first line of the input is the folder, the rest a golden log.

#include "core/log_data.h"
#include "core/utf8.h"
#include "python_batch.h"
#include "runner/runner_source.h"

using namespace brivalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = decode_utf8(QByteArrayView(data, qsizetype(size)));
    const qsizetype end = text.indexOf(u'\n');
    const QString folder = end < 0 ? text : text.left(end);
    const LogData golden = extract_data_from_text(end < 0 ? QString() : text.mid(end + 1));

    nlohmann::json blocks = nlohmann::json::array();
    for (const QString& name : golden.blocks)
        blocks.push_back(name.toStdString());
    nlohmann::json limits = nlohmann::json::array();
    for (const auto& [name, limit] : golden.limits)
        limits.push_back(
            {name.toStdString(), limit ? nlohmann::json(limit->toStdString()) : nullptr});
    static fuzz::PythonBatch batch("render");
    batch.add({{"source", render_runner_source(golden.blocks, golden.limits, folder).toStdString()},
               {"blocks", blocks},
               {"limits", limits},
               {"folder", folder.toStdString()}});
    return 0;
}
