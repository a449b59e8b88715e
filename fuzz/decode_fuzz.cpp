// The decoder replaces ill-formed bytes exactly as the runner's Python does
// (errors="replace"), and gives back well-formed UTF-8 unchanged.

#include "core/utf8.h"
#include "python_batch.h"

#include <cstdio>
#include <cstdlib>

using namespace brivalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(data, qsizetype(size));
    const QString text = decode_utf8(bytes);
    if (is_valid_utf8(bytes) != (text.toUtf8() == bytes)) {
        std::fprintf(stderr, "is_valid_utf8 and decode_utf8 disagree\n");
        std::abort();
    }
    static fuzz::PythonBatch batch("decode");
    batch.add({{"bytes", bytes.toByteArray().toHex().toStdString()}, {"text", text.toStdString()}});
    return 0;
}
