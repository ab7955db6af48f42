/*
 * Reads and changes one audio track's volume, alternate group and track references for the sound
 * pane. The constructor gathers the candidate tracks once, and the menus, the selected tags and
 * the setters all work from those lists, so a tag means the same track throughout. Setters refuse
 * a value equal to the present one and send the rest through pushEdit as a pair of apply and
 * revert closures. trackChanged follows from the undo stack, or from pushEdit when there is none.
 */
#include "app/panes/VNSoundViewController.h"

#include <QUndoStack>
#include <cmath>

#include "app/panes/VNTrackEdit.h"
#include "framework/model/KRFile.h"
#include "framework/base/KRFormats.h"

namespace {

QString menuTitle(const KRTrack& track)
{
    const QString id = track.Id() == 0 ? QStringLiteral("na") : QString::asprintf("%d", int(track.Id()));
    // One call with three arguments fills all the places together, so a track name that contains
    // "%3" is left as it is.
    return QStringLiteral("%1 - %2 - %3").arg(id, track.name(), track.language());
}

// Tags are the list position plus one, with 0 kept for "None"; tagOf and setReference count the
// same way.
QList<VNPaneMenuItem> itemsOf(const std::vector<std::shared_ptr<KRTrack>>& tracks)
{
    QList<VNPaneMenuItem> items{{VNSoundViewController::tr("None"), 0}};
    int tag = 1;
    for (const std::shared_ptr<KRTrack>& track : tracks)
        items.append({menuTitle(*track), tag++});
    return items;
}

int tagOf(const std::vector<std::shared_ptr<KRTrack>>& tracks, const std::shared_ptr<KRTrack>& track)
{
    // A null track skips the loop, and it gets 0, as does a track not in the list.
    for (size_t i = 0; track && i < tracks.size(); ++i) {
        if (tracks[i] == track)
            return int(i) + 1;
    }
    return 0;
}

}  // namespace

VNSoundViewController::VNSoundViewController(std::shared_ptr<KRAudioTrack> track, std::shared_ptr<KRFile> file,
                                             QUndoStack* undoStack, QObject* parent)
    : QObject(parent), _track(std::move(track)), _file(std::move(file)), _undoStack(undoStack)
{
    if (_file) {
        // For a track that is not AC-3 the list stays empty, and its menu holds just "None".
        if (offersFallback()) {
            for (const std::shared_ptr<KRTrack>& sound : _file->tracksWithMediaType(KRTrackTypeSound)) {
                if (sound->format() == KRFormatNameAAC)
                    _fallbacks.push_back(sound);
            }
        }
        _follows = _file->tracksWithMediaType(KRTrackTypeSubtitle);
    }
    if (_undoStack)
        connect(_undoStack, &QUndoStack::indexChanged, this, &VNSoundViewController::trackChanged);
}

VNSoundViewController::~VNSoundViewController() = default;

void VNSoundViewController::pushEdit(VNTrackEdit* edit)
{
    VNTrackEdit::push(_undoStack, edit);
    // With a stack, indexChanged is already connected to trackChanged; emitting here as well would
    // refresh twice.
    if (!_undoStack)
        emit trackChanged();
}

int VNSoundViewController::volumeSliderValue() const
{
    // Rounded, not cut off: 0.29 as a float times 100 is slightly under 29 and would otherwise put
    // the slider at 28.
    return int(std::lround(double(_track->volume()) * 100));
}

int VNSoundViewController::selectedAlternateGroup() const
{
    const uint64_t group = _track->alternate_group();
    const qsizetype items = VNVideoViewController::alternateGroupItems().size();
    // A group beyond the menu has no position, so -1 is returned and nothing is selected.
    return group < uint64_t(items) ? int(group) : -1;
}

bool VNSoundViewController::offersFallback() const
{
    return _track->format() == KRFormatNameAC3;
}

QList<VNPaneMenuItem> VNSoundViewController::fallbackItems() const
{
    return itemsOf(_fallbacks);
}

int VNSoundViewController::selectedFallback() const
{
    return tagOf(_fallbacks, _track->fallbackTrack());
}

QList<VNPaneMenuItem> VNSoundViewController::followsItems() const
{
    return itemsOf(_follows);
}

int VNSoundViewController::selectedFollows() const
{
    return tagOf(_follows, _track->followsTrack());
}

bool VNSoundViewController::setTrackVolume(int sliderValue)
{
    const float volume = float(sliderValue) / 100.0f;
    const float old = _track->volume();
    if (volume == old)
        return false;
    const std::shared_ptr<KRAudioTrack> track = _track;
    // The merge id and session let the steps of one drag join. From 50 through 51 to 52, the first
    // step's revert to 0.50 and the last step's apply of 0.52 remain.
    pushEdit(new VNTrackEdit(
        tr("Volume"), track, [track, volume] { track->setVolume(volume); },
        [track, old] { track->setVolume(old); }, VNTrackEdit::MergeVolume, _volumeChange));
    return true;
}

bool VNSoundViewController::setReference(const std::vector<std::shared_ptr<KRTrack>>& list, int tag,
                                         const std::shared_ptr<KRTrack>& current, Setter setter,
                                         const QString& text)
{
    // With two tracks, tags 0 to 2 are accepted: 2 picks list[1], and 3 is refused before any
    // indexing.
    if (tag < 0 || size_t(tag) > list.size())
        return false;
    const std::shared_ptr<KRTrack> chosen = tag == 0 ? nullptr : list[size_t(tag) - 1];
    if (chosen == current)
        return false;
    const std::shared_ptr<KRAudioTrack> track = _track;
    // The closures hold the file and the referred tracks weakly and resolve them on each run. If
    // the track has left the file by then, the setter receives null and the reference is cleared.
    const VNTrackEdit::FileReference file = _file;
    const VNTrackEdit::Reference target = chosen;
    const VNTrackEdit::Reference before = current;
    pushEdit(new VNTrackEdit(
        text, track, [track, setter, file, target] { ((*track).*setter)(VNTrackEdit::trackInFile(file, target)); },
        [track, setter, file, before] { ((*track).*setter)(VNTrackEdit::trackInFile(file, before)); }));
    return true;
}

bool VNSoundViewController::setFallbackTrack(int tag)
{
    if (!offersFallback())
        return false;
    return setReference(_fallbacks, tag, _track->fallbackTrack(), &KRAudioTrack::setFallbackTrack,
                        tr("Fallback Track"));
}

bool VNSoundViewController::setFollowsTrack(int tag)
{
    return setReference(_follows, tag, _track->followsTrack(), &KRAudioTrack::setFollowsTrack,
                        tr("Follows Track"));
}

bool VNSoundViewController::setAltenateGroup(int tag)
{
    const std::shared_ptr<KRAudioTrack> track = _track;
    // Keeps the group within 0 to 255; a tag of 258 would become 2.
    const uint64_t group = uint64_t(tag) % 256;
    const uint64_t old = track->alternate_group();
    if (group == old)
        return false;
    pushEdit(new VNTrackEdit(
        tr("Alternate Group"), track, [track, group] { track->setAlternate_group(group); },
        [track, old] { track->setAlternate_group(old); }));
    return true;
}
