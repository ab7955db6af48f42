/*
 * Carries out, takes back and merges the changes that the panes make to a track. A change runs
 * through its two closures, while the edited flag is handled here for all of them.
 */
#include "app/panes/VNTrackEdit.h"

#include <QUndoStack>
#include <algorithm>

#include "framework/model/KRFile.h"

// The edited flag is read at construction, so a change must be built before anything is applied.
VNTrackEdit::VNTrackEdit(const QString& text, KRTrackRef track, Step apply, Step revert, int id,
                         quint64 session)
    : QUndoCommand(text), _track(std::move(track)), _apply(std::move(apply)), _revert(std::move(revert)),
      _wasEdited(_track && _track->isEdited()), _id(id), _session(session)
{
}

void VNTrackEdit::redo()
{
    _apply();
    if (_track)
        _track->setIsEdited(true);
}

void VNTrackEdit::undo()
{
    _revert();
    if (_track)
        _track->setIsEdited(_wasEdited);
}

bool VNTrackEdit::mergeWith(const QUndoCommand* other)
{
    const auto* edit = dynamic_cast<const VNTrackEdit*>(other);
    if (!edit || edit->_id != _id || edit->_track != _track || edit->_session != _session)
        return false;
    // The first change's revert and edited flag stay; the last one's apply wins.
    _apply = edit->_apply;
    return true;
}

void VNTrackEdit::push(QUndoStack* stack, VNTrackEdit* edit)
{
    if (stack) {
        // The stack takes ownership and calls redo at once. A merge may already have deleted the
        // edit, so it is not touched afterwards.
        stack->push(edit);
        return;
    }
    edit->redo();
    delete edit;
}

KRTrackRef VNTrackEdit::trackInFile(const FileReference& file, const Reference& track)
{
    const KRTrackRef wanted = track.lock();
    const std::shared_ptr<KRFile> owner = file.lock();
    if (!wanted || !owner)
        return nullptr;
    const auto& tracks = owner->tracks();
    return std::find(tracks.begin(), tracks.end(), wanted) != tracks.end() ? wanted : nullptr;
}
