#pragma once

#include "core/log_data.h"

#include <QString>
#include <QStringList>

namespace brivalo {

// The runner program's source with its three placeholders; a text resource.
QString runner_template();

// A Python string literal that evaluates to exactly `text`.
QString python_string_literal(const QString& text);

// The complete runner source with the golden reference and the target folder embedded.
QString render_runner_source(const QStringList& gold_blocks, const LimitMap& gold_limits,
                             const QString& target_folder);

} // namespace brivalo
