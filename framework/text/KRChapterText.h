// Chapter text files: "CHAPTER01=00:00:00.000" / "CHAPTER01NAME=Title" line
// pairs, or one "00:00:00.000 Title" line per chapter.
#pragma once

#include <QList>
#include <QString>

#include "framework/text/KRTextSample.h"

// Appends one chapter per entry, in file order, with its start in
// milliseconds and its title ("Chapter %d", counted from 1, when it has
// none); the caller sorts them. Blank lines are passed over. 1, or 0 (the
// list unchanged) when the file cannot be loaded.
int parseChapterTextFile(const QString& path, QList<KRTextSampleRef>& chapters);
