// Custom ffmpeg parameters and tool calls typed as one text.
#include "FuzzSupport.h"
#include "base/CommandLineSplit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList arguments = splitCommandLine(QString::fromUtf8(FuzzSupport::bytes(data, size)));
    for (const QString& argument : arguments) {
        if (argument.size() > qsizetype(size))
            __builtin_trap(); // an argument never holds more than the text it came from
    }
    return 0;
}
