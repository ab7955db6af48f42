// The sound pane's logic: the track's volume, its fallback track (offered
// for AC-3 tracks, among the file's AAC tracks), the subtitle track it
// follows and its alternate group. Every change is one undoable change of
// the document.
#pragma once

#include <QList>
#include <QObject>
#include <memory>
#include <vector>

#include "app/panes/VNVideoViewController.h"
#include "framework/model/KRAudioTrack.h"

class KRFile;
class QUndoStack;
class VNTrackEdit;

class VNSoundViewController : public QObject {
    Q_OBJECT

public:
    VNSoundViewController(std::shared_ptr<KRAudioTrack> track, std::shared_ptr<KRFile> file, QUndoStack* undoStack,
                          QObject* parent = nullptr);
    ~VNSoundViewController() override;

    const std::shared_ptr<KRAudioTrack>& track() const { return _track; }

    // The slider's position: the volume x 100.
    int volumeSliderValue() const;
    int selectedAlternateGroup() const;

    // The fallback pop-up is offered for AC-3 tracks only.
    bool offersFallback() const;
    // "None" (0), then the file's AAC sound tracks (1, 2, ...) as
    // "id - name - language", the id "na" while the track has none.
    QList<VNPaneMenuItem> fallbackItems() const;
    int selectedFallback() const;
    // "None" (0), then the file's subtitle tracks.
    QList<VNPaneMenuItem> followsItems() const;
    int selectedFollows() const;

    // The slider's value / 100 becomes the volume. The volumes set between
    // two calls of beginVolumeChange (the steps of one drag) are one change.
    void beginVolumeChange() { ++_volumeChange; }
    bool setTrackVolume(int sliderValue);
    bool setFallbackTrack(int tag);
    bool setFollowsTrack(int tag);
    bool setAltenateGroup(int tag);

signals:
    void trackChanged();

private:
    void pushEdit(VNTrackEdit* edit);
    using Setter = void (KRAudioTrack::*)(const std::shared_ptr<KRTrack>&);
    bool setReference(const std::vector<std::shared_ptr<KRTrack>>& list, int tag,
                      const std::shared_ptr<KRTrack>& current, Setter setter, const QString& text);

    std::shared_ptr<KRAudioTrack> _track;
    std::shared_ptr<KRFile> _file;
    QUndoStack* _undoStack = nullptr;  // the document's, not owned
    // The tracks of the two pop-ups, in menu order.
    std::vector<std::shared_ptr<KRTrack>> _fallbacks;
    std::vector<std::shared_ptr<KRTrack>> _follows;
    quint64 _volumeChange = 0;
};
