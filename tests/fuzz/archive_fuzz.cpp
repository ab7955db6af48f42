// Fuzz target of the keyed archive and the property-list reader: the bytes
// are read as a metadata archive and as a credits list. Whatever is refused
// must be refused cleanly; whatever is taken must write out and read back.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "framework/store/KRKeyedArchiver.h"
#include "framework/model/KRMetadata.h"
#include "framework/store/KRPropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    KRError error;
    if (auto metadata = KRKeyedUnarchiver::unarchivedObject<KRMetadata>(bytes, &error)) {
        const QByteArray again = KRKeyedArchiver::archivedDataWithRootObject(*metadata, &error);
        if (again.isEmpty() || !KRKeyedUnarchiver::unarchivedObject<KRMetadata>(again, &error))
            std::abort();
    } else if (error.code() != KRErrorArchiveRead) {
        std::abort();
    }

    bool ok = false;
    const QVariant list = readPropertyList(bytes, &ok);
    if (ok) {
        readPropertyList(writePropertyList(list), &ok);
        if (!ok)
            std::abort();
    }
    return 0;
}
