// The video pane's logic, for video, subtitle and closed-caption tracks:
// display size and offsets, pixel aspect, alternate group, the H.264
// profile and level written into "avcC", and for subtitles the forced
// flags and the forced-subtitle track. Every change is one undoable change
// of the document; a value that does not change the track changes nothing.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "framework/model/KRVideoTrack.h"

class KRFile;
class KRSubtitleTrack;
class QUndoStack;
class VNTrackEdit;

// One item of a pane's pop-up: its title and tag.
struct VNPaneMenuItem {
    QString title;
    int tag = 0;
};

class VNVideoViewController : public QObject {
    Q_OBJECT

public:
    enum Field { SampleWidth, SampleHeight, TrackWidth, TrackHeight, HSpacing, VSpacing, OffsetX, OffsetY };

    // Tags of the profile pop-up: the unchanged item, then profile x 100
    // + level.
    enum ProfileTag {
        ProfileUnchanged = 1,
        ProfileBaseline21 = 6621,
        ProfileMain31 = 7731,
        ProfileHigh31 = 10031,
        ProfileHigh41 = 10041
    };

    VNVideoViewController(std::shared_ptr<KRVideoTrack> track, std::shared_ptr<KRFile> file, QUndoStack* undoStack,
                          QObject* parent = nullptr);
    ~VNVideoViewController() override;

    const std::shared_ptr<KRVideoTrack>& track() const { return _track; }

    // ---- What the pane shows -----------------------------------------------------------
    // A field's text: the coded size and spacings with "%lld", the display
    // size truncated and taken modulo 65536, the offsets with "%d".
    QString fieldText(Field field) const;

    // The alternate-group items ("None", "1", ...; tags equal their
    // indexes) and the index of the track's group, -1 when it has none of them.
    static QList<VNPaneMenuItem> alternateGroupItems();
    int selectedAlternateGroup() const;

    // The profile controls show only for H.264 with a profile and a level read.
    bool showsProfile() const;
    static QString profileName(uint8_t profile);
    static QString levelText(uint8_t level);
    // The unchanged item ("Current profile: High @ 3.1") and the four choices.
    QList<VNPaneMenuItem> profileItems() const;
    // The tag of the item for the track's new profile and level, or 0 when
    // none matches.
    int selectedProfileTag() const;

    // The forced controls show for subtitle tracks only.
    bool showsForced() const;
    // "None" (0), "Some" (1), "All" (2).
    static QList<VNPaneMenuItem> forcedSubtitlesItems();
    int selectedForcedSubtitles() const;
    // "None" (0), then every subtitle track of the file (tags 1, 2, ...):
    // "id - name - language", the id "NA" while the track has none.
    QList<VNPaneMenuItem> forcedTrackItems() const;
    int selectedForcedTrack() const;

    // The aspect lock: changing the width scales the height with it.
    bool preservesAspectRatio() const { return _preserveAspectRatio; }
    void setPreservesAspectRatio(bool preserve) { _preserveAspectRatio = preserve; }

    // ---- Actions ------------------------------------------------------------------------
    // A new display width, height or offset. Sizes below 1 are refused
    // (false), as are fields other than those four.
    bool setSize(Field field, qint64 value);
    // A new pixel aspect spacing; values below 1 are refused.
    bool setPixelAspect(Field field, qint64 value);
    // The tag modulo 256 becomes the group.
    bool setAltenateGroup(int tag);
    // The unchanged item puts the original profile and level back without
    // counting as a change of the document; the others set their pair.
    bool setProfileLevel(int tag);
    bool setForcedSubtitles(int tag);
    bool setForcedTrack(int tag);

signals:
    // The track changed (a change of this pane, or an undo or redo).
    void trackChanged();

private:
    KRSubtitleTrack* subtitleTrack() const;
    void pushEdit(VNTrackEdit* edit);

    std::shared_ptr<KRVideoTrack> _track;
    std::shared_ptr<KRFile> _file;
    QUndoStack* _undoStack = nullptr;  // the document's, not owned
    // The subtitle tracks of the forced-track pop-up, in menu order.
    std::vector<std::shared_ptr<KRTrack>> _forced;
    bool _preserveAspectRatio = true;
};
