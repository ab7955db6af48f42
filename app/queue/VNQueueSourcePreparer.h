// The file object the queue writes for a source: an MP4 file opened for
// updating, or a new file with the source's tracks that MP4 can take (an
// AC-3 track gets its AAC companion as the settings say), the sidecar
// subtitles beside it, tagged and grouped as the options say. Runs on the
// worker's thread or an edit's.
#pragma once

#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

#include "framework/base/KRError.h"

class KRFile;
class KRFileDelegate;
class KRFileImporterBase;
class KRTrack;
class VNQueueMetadataSearch;
class VNQueueOptions;

class VNQueueSourcePreparer {
public:
    // The files made report to `delegate`; the options are read as the
    // preparation goes.
    VNQueueSourcePreparer(KRFileDelegate* delegate, const VNQueueOptions* options, VNQueueMetadataSearch* search);

    // Null with the error when the source cannot be read or gives no track.
    std::shared_ptr<KRFile> prepare(const QUrl& url, KRError* error) const;

    // The tracks of the "srt" files beside the source named after it, the
    // importers of the tracks kept alive in `importers` when given.
    static std::vector<std::shared_ptr<KRTrack>> loadSubtitles(
        const QUrl& url, std::vector<std::shared_ptr<KRFileImporterBase>>* importers);

    // A path as one spelling, for telling whether two name one file.
    static QString samePathKey(const QString& path);

private:
    KRFileDelegate* _delegate;
    const VNQueueOptions* _options;
    VNQueueMetadataSearch* _search;
};
