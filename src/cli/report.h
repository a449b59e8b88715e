#pragma once

#include "cli/target_result.h"

namespace brivalo {

// What brivalo-check writes about its results: the text on standard output (TextReport), the
// JSON document (JsonReport), the JUnit file (JunitReport). Each is made before the first
// result, given every result in order as it is decided, and finished after the last.
class Report {
public:
    virtual ~Report() = default;
    virtual void add(const TargetResult& result) = 0;
    virtual void finish() = 0;
};

} // namespace brivalo
