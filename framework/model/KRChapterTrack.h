// A movie's chapters, edited as one track: text samples sorted by start time
// (milliseconds), read from the file's QuickTime chapter track or from a
// chapter text file, written back as both the QuickTime chapter track and
// the Nero chapter list, and exported as a chapter text file.
#pragma once

#include <QList>
#include <vector>

#include "framework/text/KRTextSample.h"
#include "framework/model/KRTrack.h"

class KRChapterTrack : public KRTrack {
public:
    // An empty chapter track: named "Chapter Track", format "Text",
    // language "English", disabled, new (edited, not muxed).
    KRChapterTrack();
    // The QuickTime chapters of an open MP4 file; unchanged.
    KRChapterTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle);
    // The chapters of a chapter text file (none when it cannot be read).
    static std::shared_ptr<KRChapterTrack> initWithTextFile(const QUrl& url);
    static std::shared_ptr<KRChapterTrack> chapterTrackFromFile(const QUrl& url) { return initWithTextFile(url); }

    // Every change below marks the track and its chapters edited.
    // The index of the new chapter after sorting; `timestamp` is its start.
    qsizetype addChapter(const QString& title, uint64_t timestamp);
    qsizetype addChapter(const QString& title, const std::shared_ptr<KRImage>& image, uint64_t timestamp);
    // Puts back a chapter that was removed (the same object, so that
    // whoever holds it finds it again); the index after sorting.
    qsizetype insertChapter(const KRTextSampleRef& chapter);
    void removeChapterAtIndex(qsizetype index);
    // Indexes outside the list are ignored.
    void removeChaptersAtIndexes(const QList<qsizetype>& indexes);
    void setTimestamp(uint64_t timestamp, const KRTextSampleRef& chapter);
    void setTitle(const QString& title, const KRTextSampleRef& chapter);

    // -1 when the sample is not one of the chapters.
    qsizetype indexOfChapter(const KRTextSampleRef& chapter) const;
    KRTextSampleRef chapterAtIndex(qsizetype index) const { return _chapters.at(size_t(index)); }
    qsizetype chapterCount() const { return qsizetype(_chapters.size()); }
    const std::vector<KRTextSampleRef>& chapters() const { return _chapters; }
    bool areChaptersEdited() const { return _areChaptersEdited; }

    QString defaultName() const override;
    // Replaces the file's chapters (both forms) by this list when it changed
    // or is new; then the base fields of the new chapter track. A movie
    // without a time scale gives no end to the last chapter and is refused.
    bool writeToFile(MP4FileRef fileHandle, KRError* error) override;
    // The chapter text file: "CHAPTERnn=HH:MM:SS.mmm" and "CHAPTERnnNAME=title"
    // per chapter, from 00, UTF-8 without a byte-order mark, line feeds only.
    bool exportToURL(const QUrl& url, KRError* error) const;

    static QString classArchiveName() { return QStringLiteral("KRChapterTrack"); }
    QString archiveClassName() const override { return classArchiveName(); }
    void encodeWithCoder(KRKeyedArchiver& coder) const override;
    void initWithCoder(KRKeyedUnarchiver& coder) override;

protected:
    std::shared_ptr<KRTrack> makeEmpty() const override;

private:
    void sortChapters();
    void markChaptersEdited();

    std::vector<KRTextSampleRef> _chapters;
    bool _areChaptersEdited = false;
};
