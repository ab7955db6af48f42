// What the raw AC-3 and ADTS importers share about their source file.
#pragma once

#include <QString>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

#include "framework/KRError.h"

namespace rawaudio {

inline KRError openError(const QString& suggestion)
{
    return makeFrameworkError(QStringLiteral("The file could not be opened."), suggestion, KRErrorFile);
}

// The file's size, leaving its position where it was (0 when it cannot
// be told).
inline int64_t fileSize(std::FILE* file)
{
    const off_t here = ftello(file);
    int64_t size = 0;
    if (fseeko(file, 0, SEEK_END) == 0)
        size = int64_t(ftello(file));
    fseeko(file, here, SEEK_SET);
    return size;
}

}  // namespace rawaudio
