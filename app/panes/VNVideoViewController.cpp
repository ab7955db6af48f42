/*
 * Reads a track's values as texts, menu items and selected tags, and turns input back into changes
 * of that track. A setter compares the request with the current values, returns false when nothing
 * differs, and otherwise passes pushEdit a command with two closures, one applying the new values
 * and one restoring the old. The undo stack's index signal, or pushEdit itself when there is no
 * stack, then raises trackChanged so that listeners read the track again. Menu tags tie the two
 * halves together: the selected functions and the setters must number the items just as the item
 * lists do.
 */
#include "app/panes/VNVideoViewController.h"

#include <QUndoStack>
#include <cmath>

#include "app/panes/VNTrackEdit.h"
#include "framework/model/KRFile.h"
#include "framework/base/KRFormats.h"
#include "framework/model/KRSubtitleTrack.h"

namespace {

// Counts the "None" item, so the tags run from 0 to 15. The menu and selectedAlternateGroup share
// this limit and must keep doing so, or a selected index could point past the last item.
constexpr int kAlternateGroupItems = 16;

// The number the display-size fields show: the size truncated to an
// integer, then its low 16 bits (the header keeps 16.16 fixed point).
int displaySize(float size)
{
    // NaN and infinity have no integer value to convert to, so they are caught before the cast and
    // show as 0.
    if (!std::isfinite(size))
        return 0;
    // For example, 853.33 shows as 853, and 70000 shows as 70000 - 65536 = 4464.
    const auto whole = static_cast<long long>(std::trunc(double(size)));
    return int(whole % 65536);
}

// The choices of the profile pop-up, after its unchanged item.
struct ProfileChoice {
    // Must be unique in the table and differ from ProfileUnchanged and from 0, which
    // selectedProfileTag returns for no match.
    int tag;
    uint8_t profile;
    uint8_t level;
    const char* title;
};
// One table feeds the menu, the selected tag and setProfileLevel, so a new row appears in all
// three at once. Each row's tag needs an enum value that follows the same formula: High 3.1 is 100
// x 100 + 31 = 10031.
constexpr ProfileChoice kProfileChoices[] = {
    {VNVideoViewController::ProfileBaseline21, 66, 21, "Baseline 2.1"},
    {VNVideoViewController::ProfileMain31, 77, 31, "Main 3.1"},
    {VNVideoViewController::ProfileHigh31, 100, 31, "High 3.1"},
    {VNVideoViewController::ProfileHigh41, 100, 41, "High 4.1"},
};

QString menuTitle(const KRTrack& track, const char* noId)
{
    // An id of 0 counts as not yet given, and noId stands in its place.
    const QString id = track.Id() == 0 ? QString::fromLatin1(noId) : QString::asprintf("%d", int(track.Id()));
    // The three texts go in with a single arg call. Chained calls would scan the text already
    // inserted, and a track name containing "%1" would then be taken for a placeholder.
    return QStringLiteral("%1 - %2 - %3").arg(id, track.name(), track.language());
}

}  // namespace

VNVideoViewController::VNVideoViewController(std::shared_ptr<KRVideoTrack> track, std::shared_ptr<KRFile> file,
                                             QUndoStack* undoStack, QObject* parent)
    : QObject(parent), _track(std::move(track)), _file(std::move(file)), _undoStack(undoStack)
{
    // The list is taken once, here, and its order fixes the tags of the forced-track menu for the
    // life of the controller. It stays empty for other tracks or without a file, which leaves
    // "None" as the only item. The test uses the members because the parameters have been moved
    // from.
    if (subtitleTrack() && _file) {
        for (const std::shared_ptr<KRTrack>& subtitle : _file->tracksWithMediaType(KRTrackTypeSubtitle))
            _forced.push_back(subtitle);
    }
    // Signal to signal: a push, an undo and a redo all move the stack's index, so each reaches the
    // pane as trackChanged without code in the setters.
    if (_undoStack)
        connect(_undoStack, &QUndoStack::indexChanged, this, &VNVideoViewController::trackChanged);
}

VNVideoViewController::~VNVideoViewController() = default;

KRSubtitleTrack* VNVideoViewController::subtitleTrack() const
{
    // Null for a track that is not a subtitle track; callers use this as their test for whether
    // the forced settings apply.
    return dynamic_cast<KRSubtitleTrack*>(_track.get());
}

void VNVideoViewController::pushEdit(VNTrackEdit* edit)
{
    // With a stack, the connection made in the constructor announces the change, and emitting here
    // too would announce it twice. Without one no index signal exists, so the signal is sent by
    // hand.
    VNTrackEdit::push(_undoStack, edit);
    if (!_undoStack)
        emit trackChanged();
}

// ---- What the pane shows ----------------------------------------------------------------

QString VNVideoViewController::fieldText(Field field) const
{
    switch (field) {
    case SampleWidth:
        return QString::asprintf("%lld", static_cast<long long>(_track->width()));
    case SampleHeight:
        return QString::asprintf("%lld", static_cast<long long>(_track->height()));
    case TrackWidth:
        return QString::asprintf("%d", displaySize(_track->trackWidth()));
    case TrackHeight:
        return QString::asprintf("%d", displaySize(_track->trackHeight()));
    case HSpacing:
        return QString::asprintf("%lld", static_cast<long long>(_track->hSpacing()));
    case VSpacing:
        return QString::asprintf("%lld", static_cast<long long>(_track->vSpacing()));
    case OffsetX:
        // The offset is stored unsigned, and reading it as a signed int brings negative offsets
        // back: 4294967291 shows as -5.
        return QString::asprintf("%d", int(_track->offsetX()));
    case OffsetY:
        return QString::asprintf("%d", int(_track->offsetY()));
    }
    return QString();
}

QList<VNPaneMenuItem> VNVideoViewController::alternateGroupItems()
{
    QList<VNPaneMenuItem> items{{tr("None"), 0}};
    for (int group = 1; group < kAlternateGroupItems; ++group)
        items.append({QString::number(group), group});
    return items;
}

int VNVideoViewController::selectedAlternateGroup() const
{
    // The comparison is made on the full unsigned value before narrowing to int, so a large group
    // number cannot wrap round into a valid index.
    const uint64_t group = _track->alternate_group();
    return group < uint64_t(kAlternateGroupItems) ? int(group) : -1;
}

bool VNVideoViewController::showsProfile() const
{
    // A zero profile or level counts as not read, and both are needed because the unchanged item
    // names the pair.
    return _track->format() == KRFormatNameH264 && _track->origProfile() != 0 && _track->origLevel() != 0;
}

QString VNVideoViewController::profileName(uint8_t profile)
{
    switch (profile) {
    case 66:
        return QStringLiteral("Baseline");
    case 77:
        return QStringLiteral("Main");
    case 88:
        return QStringLiteral("Extended");
    case 100:
        return QStringLiteral("High");
    case 110:
        return QStringLiteral("High 10");
    case 122:
        return QStringLiteral("High 4:2:2");
    case 144:
        return QStringLiteral("High 4:4:4");
    default:
        return QStringLiteral("Unknown profile");
    }
}

QString VNVideoViewController::levelText(uint8_t level)
{
    // The two-digit number is ten times the level: 31 gives "3.1", and 30 gives "3" without a
    // decimal. Numbers not listed are shown in hexadecimal, so 52 gives "unknown level 34".
    switch (level) {
    case 11:
    case 12:
    case 13:
    case 21:
    case 22:
    case 31:
    case 32:
    case 41:
    case 42:
    case 51:
        return QString::asprintf("%u.%u", unsigned(level / 10), unsigned(level % 10));
    case 10:
    case 20:
    case 30:
    case 40:
    case 50:
        return QString::asprintf("%u", unsigned(level / 10));
    default:
        return QString::asprintf("unknown level %x", unsigned(level));
    }
}

QList<VNPaneMenuItem> VNVideoViewController::profileItems() const
{
    // Names the original pair and not the newly chosen one, so the item keeps telling what
    // choosing it would bring back.
    QList<VNPaneMenuItem> items{{QStringLiteral("Current profile: %1 @ %2")
                                     .arg(profileName(_track->origProfile()), levelText(_track->origLevel())),
                                 ProfileUnchanged}};
    for (const ProfileChoice& choice : kProfileChoices)
        items.append({QString::fromLatin1(choice.title), choice.tag});
    return items;
}

int VNVideoViewController::selectedProfileTag() const
{
    // Tested before the table, because the original pair may equal one of the choices. A track
    // that came as High 3.1 therefore selects the unchanged item and not the "High 3.1" item.
    if (_track->newProfile() == _track->origProfile() && _track->newLevel() == _track->origLevel())
        return ProfileUnchanged;
    for (const ProfileChoice& choice : kProfileChoices) {
        if (_track->newProfile() == choice.profile && _track->newLevel() == choice.level)
            return choice.tag;
    }
    return 0;
}

bool VNVideoViewController::showsForced() const
{
    return subtitleTrack() != nullptr;
}

QList<VNPaneMenuItem> VNVideoViewController::forcedSubtitlesItems()
{
    return {{tr("None"), 0}, {tr("Some"), 1}, {tr("All"), 2}};
}

int VNVideoViewController::selectedForcedSubtitles() const
{
    const KRSubtitleTrack* subtitle = subtitleTrack();
    if (!subtitle)
        return 0;
    // "All" is tested first because setForcedSubtitles(2) sets both flags; the other order would
    // show such a track as "Some".
    if (subtitle->allSamplesAreForced())
        return 2;
    return subtitle->someSamplesAreForced() ? 1 : 0;
}

QList<VNPaneMenuItem> VNVideoViewController::forcedTrackItems() const
{
    QList<VNPaneMenuItem> items{{tr("None"), 0}};
    // Tag 0 belongs to "None", so the track at index i has tag i + 1. selectedForcedTrack and
    // setForcedTrack rely on the same shift.
    int tag = 1;
    for (const std::shared_ptr<KRTrack>& track : _forced)
        items.append({menuTitle(*track, "NA"), tag++});
    return items;
}

int VNVideoViewController::selectedForcedTrack() const
{
    const KRSubtitleTrack* subtitle = subtitleTrack();
    if (!subtitle)
        return 0;
    const std::shared_ptr<KRTrack> forced = subtitle->forcedTrack();
    // Tracks are matched by identity, not by id or name. No forced track, or one that is not in
    // the list, ends at 0, the "None" item.
    for (size_t i = 0; forced && i < _forced.size(); ++i) {
        if (_forced[i] == forced)
            return int(i) + 1;
    }
    return 0;
}

// ---- Actions -------------------------------------------------------------------------------

bool VNVideoViewController::setSize(Field field, qint64 value)
{
    // A local copy lets the closures own the track instead of capturing this, since a command may
    // stay on the stack after the controller is gone.
    const std::shared_ptr<KRVideoTrack> track = _track;
    switch (field) {
    case TrackWidth:
    case TrackHeight: {
        // A display size of 0 would take the track's picture away.
        if (value < 1)
            return false;
        // Both old values are kept even when one field is edited, because the aspect lock can
        // change the second one and undo has to restore the pair.
        const float oldWidth = track->trackWidth();
        const float oldHeight = track->trackHeight();
        float width = oldWidth;
        float height = oldHeight;
        const auto size = float(value);
        if (field == TrackWidth) {
            if (size == oldWidth)
                return false;
            // A track without a width has no ratio to keep.
            if (_preserveAspectRatio && oldWidth != 0)
                height = oldHeight / oldWidth * size;
            // With the lock on, widening 640 x 480 to 1280 gives a height of 480 / 640 * 1280 =
            // 960.
            width = size;
        } else {
            if (size == oldHeight)
                return false;
            // The lock is not consulted here: a new height leaves the width alone.
            height = size;
        }
        pushEdit(new VNTrackEdit(
            tr("Track Size"), track,
            [track, width, height] {
                track->setTrackWidth(width);
                track->setTrackHeight(height);
            },
            [track, oldWidth, oldHeight] {
                track->setTrackWidth(oldWidth);
                track->setTrackHeight(oldHeight);
            }));
        return true;
    }
    case OffsetX:
    case OffsetY: {
        // A negative offset wraps to its unsigned form, -5 becoming 4294967291, which fieldText
        // turns back into -5. The comparison with the old value is made in this stored form.
        const auto offset = static_cast<uint32_t>(value);
        const bool x = field == OffsetX;
        const uint32_t old = x ? track->offsetX() : track->offsetY();
        if (offset == old)
            return false;
        // One closure serves both directions; it is copied into the redo and the undo, each with
        // its own value.
        auto set = [track, x](uint32_t v) {
            if (x)
                track->setOffsetX(v);
            else
                track->setOffsetY(v);
        };
        pushEdit(new VNTrackEdit(
            tr("Track Offset"), track, [set, offset] { set(offset); }, [set, old] { set(old); }));
        return true;
    }
    default:
        return false;
    }
}

bool VNVideoViewController::setPixelAspect(Field field, qint64 value)
{
    if (field != HSpacing && field != VSpacing)
        return false;
    // Zero or negative spacings are no pixel aspect at all.
    if (value < 1 || value > INT32_MAX)
        return false;
    const std::shared_ptr<KRVideoTrack> track = _track;
    const bool horizontal = field == HSpacing;
    // The range check has to come before this cast, which would turn a negative value into a huge
    // spacing.
    const uint64_t spacing = uint64_t(value);
    const uint64_t old = horizontal ? track->hSpacing() : track->vSpacing();
    if (spacing == old)
        return false;
    auto set = [track, horizontal](uint64_t v) {
        if (horizontal)
            track->setHSpacing(v);
        else
            track->setVSpacing(v);
    };
    pushEdit(new VNTrackEdit(
        tr("Pixel Aspect"), track, [set, spacing] { set(spacing); }, [set, old] { set(old); }));
    return true;
}

bool VNVideoViewController::setAltenateGroup(int tag)
{
    const std::shared_ptr<KRVideoTrack> track = _track;
    // The remainder keeps the group within 0 to 255: tag 3 stays 3, and 256 becomes 0. It is taken
    // before the comparison, so a tag that reduces to the current group changes nothing.
    const uint64_t group = uint64_t(tag) % 256;
    const uint64_t old = track->alternate_group();
    if (group == old)
        return false;
    pushEdit(new VNTrackEdit(
        tr("Alternate Group"), track, [track, group] { track->setAlternate_group(group); },
        [track, old] { track->setAlternate_group(old); }));
    return true;
}

bool VNVideoViewController::setProfileLevel(int tag)
{
    const std::shared_ptr<KRVideoTrack> track = _track;
    if (tag == ProfileUnchanged) {
        // Back to what the file has: nothing new for the document to save.
        if (track->newProfile() != track->origProfile())
            track->setNewProfile(track->origProfile());
        // Profile and level are handled separately, so a setter runs only for the half that
        // differs.
        if (track->newLevel() != track->origLevel())
            track->setNewLevel(track->origLevel());
        // No command was pushed, so nothing else would tell the pane. The false returned next
        // means that no undoable change was made, not that the track stayed as it was.
        emit trackChanged();
        return false;
    }
    for (const ProfileChoice& choice : kProfileChoices) {
        if (choice.tag != tag)
            continue;
        // These are the pair chosen last, not the original one. After High 3.1 and then High 4.1,
        // one undo returns to 100 and 31.
        const uint8_t oldProfile = track->newProfile();
        const uint8_t oldLevel = track->newLevel();
        if (oldProfile == choice.profile && oldLevel == choice.level)
            return false;
        const uint8_t profile = choice.profile;
        const uint8_t level = choice.level;
        pushEdit(new VNTrackEdit(
            tr("Profile and Level"), track,
            [track, profile, level] {
                track->setNewProfile(profile);
                track->setNewLevel(level);
            },
            [track, oldProfile, oldLevel] {
                track->setNewProfile(oldProfile);
                track->setNewLevel(oldLevel);
            }));
        return true;
    }
    return false;
}

bool VNVideoViewController::setForcedSubtitles(int tag)
{
    KRSubtitleTrack* subtitle = subtitleTrack();
    if (!subtitle || tag < 0 || tag > 2)
        return false;
    // "Some" is implied by "All": tag 0 gives false and false, 1 gives true and false, 2 gives
    // true and true.
    const bool some = tag >= 1;
    const bool all = tag == 2;
    const bool oldSome = subtitle->someSamplesAreForced();
    const bool oldAll = subtitle->allSamplesAreForced();
    // Both flags have to match. A track with only the "all" flag set already shows as "All", yet
    // choosing that item still counts as a change, since it sets the "some" flag too.
    if (some == oldSome && all == oldAll)
        return false;
    // The dynamic cast above has proved the type, so a static cast is enough here. The closures
    // need this owning pointer; the raw one would not keep the track alive.
    const auto track = std::static_pointer_cast<KRSubtitleTrack>(_track);
    pushEdit(new VNTrackEdit(
        tr("Forced Subtitles"), track,
        [track, some, all] {
            track->setSomeSamplesAreForced(some);
            track->setAllSamplesAreForced(all);
        },
        [track, oldSome, oldAll] {
            track->setSomeSamplesAreForced(oldSome);
            track->setAllSamplesAreForced(oldAll);
        }));
    return true;
}

bool VNVideoViewController::setForcedTrack(int tag)
{
    KRSubtitleTrack* subtitle = subtitleTrack();
    if (!subtitle || tag < 0 || size_t(tag) > _forced.size())
        return false;
    // Undoes the shift made in forcedTrackItems: tag 1 is the first listed track. The check above
    // admits tags up to the size of the list, so the index stays in range.
    const std::shared_ptr<KRTrack> forced = tag == 0 ? nullptr : _forced[size_t(tag) - 1];
    const std::shared_ptr<KRTrack> old = subtitle->forcedTrack();
    if (forced == old)
        return false;
    const auto track = std::static_pointer_cast<KRSubtitleTrack>(_track);
    // The closures capture these references and not the shared pointers above. trackInFile
    // resolves them each time the command is done or undone, and "None" takes the same path as a
    // null target.
    const VNTrackEdit::FileReference file = _file;
    const VNTrackEdit::Reference target = forced;
    const VNTrackEdit::Reference before = old;
    pushEdit(new VNTrackEdit(
        tr("Forced Track"), track,
        [track, file, target] { track->setForcedTrack(VNTrackEdit::trackInFile(file, target)); },
        [track, file, before] { track->setForcedTrack(VNTrackEdit::trackInFile(file, before)); }));
    return true;
}
