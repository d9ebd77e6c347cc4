// A child's raw output turned into lines; the first byte chooses how the rest
// arrives in pieces, as reads of a pipe cut it anywhere.
#include "FuzzSupport.h"
#include "base/ConsoleLineAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype step = 1 + data[0] * 11;
    const QByteArrayView output = FuzzSupport::bytes(data + 1, size - 1);
    QStringList lines;
    ConsoleLineAssembler assembler(lines);
    qsizetype emitted = 0;
    assembler.setLineHandler([&](const QString&, bool) { ++emitted; });
    for (qsizetype at = 0; at < output.size(); at += step)
        assembler.feed(output.sliced(at, qMin(step, output.size() - at)));
    assembler.finish();
    return 0;
}
