#pragma once

#include "core/log_data.h"

#include <QString>

#include <filesystem>

namespace brivalo {

// The runner program's source with its three placeholders; a text resource.
QString runner_template();

// A Python string literal that evaluates to exactly `text`, lone surrogates included.
QString python_string_literal(const QString& text);

// The complete runner source with the golden reference and the target folder embedded: the
// golden block list and limit map, read straight from the golden log's records.
QString render_runner_source(const BlockList& gold_blocks, const LimitMap& gold_limits,
                             const QString& target_folder);
// The same with the target folder in the system's own form, which the runner gets exactly,
// also when its name is not valid UTF-8.
QString render_runner_source(const BlockList& gold_blocks, const LimitMap& gold_limits,
                             const std::filesystem::path& target_folder);

} // namespace brivalo
