/*
 * Loads a chapter file with loadPreparedSubtitleText, drops the blank lines and appends a sample
 * to the caller's list for each entry. The first character of the text chooses the format: "C"
 * means pairs of lines, anything else one line per chapter. The lines are views into the loaded
 * text, which must therefore outlive them.
 */
#include "framework/text/KRChapterText.h"

#include <QStringView>

#include "framework/text/KRSubtitleText.h"

namespace {

// What follows the first "=" of a line; empty when there is none.
QStringView afterEquals(QStringView line)
{
    const qsizetype at = line.indexOf(u'=');
    return at < 0 ? QStringView() : line.mid(at + 1);
}

}  // namespace

int parseChapterTextFile(const QString& path, QList<KRTextSampleRef>& chapters)
{
    const std::optional<QString> text = loadPreparedSubtitleText(path);
    if (!text)
        return 0;
    QList<QStringView> lines;
    for (QStringView line : QStringView(*text).split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines.append(line);

    // Counts titled entries too, so an untitled third entry becomes "Chapter 3".
    int number = 1;
    auto add = [&](QStringView time, QStringView title) {
        // "00:01:02.500" gives 62500. A time that does not parse gives 0, and the chapter is still
        // added.
        const auto start = static_cast<uint32_t>(parseSubtitleTime(time, 1000, false));
        chapters.append(std::make_shared<KRTextSample>(
            start, title.isEmpty() ? QStringLiteral("Chapter %1").arg(number) : title.toString()));
        ++number;
    };

    if (text->startsWith(u'C')) {
        // A time line, then a name line; the keys before "=" do not matter.
        for (qsizetype i = 0; i < lines.size(); i += 2)
            add(afterEquals(lines[i]),
                i + 1 < lines.size() ? afterEquals(lines[i + 1]) : QStringView());
    } else {
        for (QStringView line : std::as_const(lines)) {
            const qsizetype blank = line.indexOf(u' ');
            if (blank < 0)
                add(line, QStringView());
            else
                add(line.left(blank), line.mid(blank + 1));
        }
    }
    return 1;
}
