/*
 * Maps two families of QuickTime metadata names onto one set of tag names. The user-data items are
 * covered by two fixed tables of four-character codes, which read no file. The long dotted keys go
 * through a third table, and qtQuickTimeMetadata is the one function here that opens the movie: it
 * walks libavformat's dictionary, strips the prefix, looks up the rest of the key and collects the
 * pairs. Built without VANTREL_HAVE_AVFORMAT, it gives an empty list.
 */
#include "importers/quicktime/QTMetadataKeys.h"

#include <QFile>
#include <QHash>

#include "importers/quicktime/QTMovie.h"

#ifdef VANTREL_HAVE_AVFORMAT
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}
#endif

namespace {

// The array of four is three letters and the closing nul, so a code of another length does not
// compile. item("nam") gives 0xA96E616D.
constexpr uint32_t item(const char (&code)[4])
{
    return 0xA9u << 24 | uint32_t(uint8_t(code[0])) << 16 | uint32_t(uint8_t(code[1])) << 8 | uint8_t(code[2]);
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. Of
// these codes only "swr" is missing from qtUserDataKeys; the other eight stand there too, with the
// same tag names.
const std::vector<QTUserDataKey>& qtCommonUserDataKeys()
{
    static const std::vector<QTUserDataKey> keys = {
        {item("nam"), QStringLiteral("Name")},      {item("des"), QStringLiteral("Description")},
        {item("pub"), QStringLiteral("Publisher")}, {item("day"), QStringLiteral("Release Date")},
        {item("gen"), QStringLiteral("Genre")},     {item("cpy"), QStringLiteral("Copyright")},
        {item("alb"), QStringLiteral("Album")},     {item("ART"), QStringLiteral("Artist")},
        {item("swr"), QStringLiteral("Encoding Tool")},
    };
    return keys;
}

const std::vector<QTUserDataKey>& qtUserDataKeys()
{
    static const std::vector<QTUserDataKey> keys = {
        {item("alb"), QStringLiteral("Album")},          {item("arg"), QStringLiteral("Arranger")},
        {item("ART"), QStringLiteral("Artist")},         {item("aut"), QStringLiteral("Lyricist")},
        {item("cmt"), QStringLiteral("Comments")},       {item("com"), QStringLiteral("Composer")},
        {item("cpy"), QStringLiteral("Copyright")},      {item("day"), QStringLiteral("Release Date")},
        {item("des"), QStringLiteral("Description")},    {item("dir"), QStringLiteral("Director")},
        {item("enc"), QStringLiteral("Encoded By")},     {item("nam"), QStringLiteral("Name")},
        {item("gen"), QStringLiteral("Genre")},          {item("kyw"), QStringLiteral("Keywords")},
        {item("ope"), QStringLiteral("Original Artist")}, {item("prf"), QStringLiteral("Performer")},
        {item("prd"), QStringLiteral("Producer")},       {item("pub"), QStringLiteral("Publisher")},
        {item("url"), QStringLiteral("Online Extras")},  {item("src"), QStringLiteral("Credits")},
        {item("phg"), QStringLiteral("Phonogram Rights")},
    };
    return keys;
}

QString qtQuickTimeMetadataTag(const QString& key)
{
    // New keys must be entered in lower case, because the lookup lowers its argument first and
    // would never match a capital. "information" and "description" share one tag.
    static const QHash<QString, QString> tags = {
        {QStringLiteral("comment"), QStringLiteral("Comments")},
        {QStringLiteral("copyright"), QStringLiteral("Copyright")},
        {QStringLiteral("creationdate"), QStringLiteral("Release Date")},
        {QStringLiteral("director"), QStringLiteral("Director")},
        {QStringLiteral("displayname"), QStringLiteral("Name")},
        {QStringLiteral("information"), QStringLiteral("Description")},
        {QStringLiteral("keywords"), QStringLiteral("Keywords")},
        {QStringLiteral("producer"), QStringLiteral("Producer")},
        {QStringLiteral("publisher"), QStringLiteral("Publisher")},
        {QStringLiteral("album"), QStringLiteral("Album")},
        {QStringLiteral("artist"), QStringLiteral("Artist")},
        {QStringLiteral("description"), QStringLiteral("Description")},
        {QStringLiteral("software"), QStringLiteral("Encoding Tool")},
        {QStringLiteral("genre"), QStringLiteral("Genre")},
        {QStringLiteral("arranger"), QStringLiteral("Arranger")},
        {QStringLiteral("encodedby"), QStringLiteral("Encoded By")},
        {QStringLiteral("originalartist"), QStringLiteral("Original Artist")},
        {QStringLiteral("performer"), QStringLiteral("Performer")},
        {QStringLiteral("composer"), QStringLiteral("Composer")},
        {QStringLiteral("credits"), QStringLiteral("Credits")},
        {QStringLiteral("phonogramrights"), QStringLiteral("Phonogram Rights")},
        // The author of a movie is who wrote it, as the user data's author
        // goes to "Lyricist" too.
        {QStringLiteral("author"), QStringLiteral("Lyricist")},
    };
    return tags.value(key.toLower());
}

// Pairs are not merged: a movie with both an "information" and a "description" key yields two
// "Description" entries, and the caller has to cope with that.
std::vector<std::pair<QString, QString>> qtQuickTimeMetadata(const QString& path)
{
    std::vector<std::pair<QString, QString>> found;
#ifdef VANTREL_HAVE_AVFORMAT
    const AVInputFormat* mov = av_find_input_format("mov");
    AVFormatContext* context = nullptr;
    // On failure avformat_open_input frees the context itself, so the early return has nothing to
    // close.
    if (!mov || avformat_open_input(&context, QFile::encodeName(path).constData(), mov, nullptr) < 0)
        return found;
    static const QString prefix = QStringLiteral("com.apple.quicktime.");
    const AVDictionaryEntry* entry = nullptr;
    // The empty key with AV_DICT_IGNORE_SUFFIX matches every entry; passing the previous entry
    // back in moves the walk on by one.
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const QString key = QString::fromUtf8(entry->key);
        if (!key.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // "com.apple.quicktime.displayname" loses its 20-character prefix, and "displayname"
        // becomes "Name".
        const QString tag = qtQuickTimeMetadataTag(key.mid(prefix.size()));
        if (!tag.isEmpty())
            found.emplace_back(tag, QString::fromUtf8(entry->value));
    }
    // The entries belong to the context, so their texts must have been copied into QStrings before
    // this call.
    avformat_close_input(&context);
#else
    Q_UNUSED(path);
#endif
    return found;
}
