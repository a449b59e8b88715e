#pragma once

#include "cli/target_result.h"
#include "core/record_table.h"

#include <QByteArray>

#include <functional>

namespace brivalo {

// brivalo-check --json: one document, written as the results come,
//   {"golden": "g.log", "results": [
//   {"target": "logs", "log": "logs/a.log", "verdict": false, "differences": [...]},
//   {"target": "b.log", "error": "Cannot read b.log: No such file or directory"}
//   ]}
// or {"golden": "g.log", "error": "..."} when the golden log cannot be read.
QByteArray json_report_start(const QString& golden);
// One result, with a comma before it unless it is the first, handed to `write` in pieces.
void json_report_result(const TargetResult& result, bool first,
                        const std::function<void(QByteArrayView)>& write);
QByteArray json_report_end();
QByteArray json_golden_error(const QString& golden, const QString& error);

// brivalo-check --dump: the reference as JSON, indented by 2, UTF-8 kept: {"blocks": [names],
// "limits": {name: limit or null}}.
QByteArray dump_json(const LogRecords& records);

} // namespace brivalo
