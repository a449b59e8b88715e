#pragma once

#include "cli/console.h"
#include "cli/report.h"
#include "core/record_table.h"

#include <QByteArray>

namespace brivalo {

// brivalo-check --json: one document on standard output, written as the results come,
//   {"golden": "g.log", "results": [
//   {"target": "logs", "log": "logs/a.log", "verdict": false, "differences": [...]},
//   {"target": "logs", "log": "logs/b.log", "error": "Cannot read logs/b.log: ..."},
//   {"target": "c.log", "error": "Cannot read c.log: No such file or directory"}
//   ]}
// ("log" wherever the log is known) or golden_error's document when the golden log cannot be
// read. Its schema is docs/brivalo-check.schema.json.
class JsonReport : public Report {
public:
    JsonReport(Output& out, const QString& golden);
    void add(const TargetResult& result) override;
    void finish() override;

    // {"golden": "g.log", "error": "..."}
    static QByteArray golden_error(const QString& golden, const QString& error);

private:
    Output& _out;
    bool _first = true;
};

// brivalo-check --dump: the reference as JSON, indented by 2, UTF-8 kept: {"blocks": [names],
// "limits": {name: limit or null}}.
QByteArray dump_json(const LogRecords& records);

} // namespace brivalo
