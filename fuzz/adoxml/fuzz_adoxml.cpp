// Fuzz target for the ADO XML reader: any input either fails with an error text or gives
// a recordset that writes and reads back to the same shape.
#include <cstdint>
#include <cstdlib>

#include "data/adoxml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    QString error;
    const auto rs = data::AdoXml::read(reinterpret_cast<const char *>(bytes), size, &error);
    if (!rs) {
        if (error.isEmpty())
            std::abort();   // a failure must say why
        return 0;
    }
    const QByteArray again = data::AdoXml::write(*rs);
    const auto back = data::AdoXml::read(again, &error);
    if (!back || back->recordCount() != rs->recordCount() || back->fieldCount() != rs->fieldCount())
        std::abort();
    for (int p = 1; p <= rs->recordCount(); ++p)
        for (int f = 0; f < rs->fieldCount(); ++f)
            if (!(back->valueAt(p, f) == rs->valueAt(p, f)))
                std::abort();
    return 0;
}
