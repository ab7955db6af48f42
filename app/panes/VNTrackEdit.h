// One undoable change of a track made in a property pane. The change holds
// the track itself, not the pane, so it stays good after the pane that made
// it is gone; undoing puts the old values back and the track's edited flag
// as it was before.
#pragma once

#include <QString>
#include <QUndoCommand>
#include <functional>
#include <memory>

#include "framework/model/KRTrack.h"

class KRFile;
class QUndoStack;

class VNTrackEdit : public QUndoCommand {
public:
    using Step = std::function<void()>;

    // `apply` makes the change, `revert` takes it back; both run on the
    // interface thread. An `id` other than -1 lets a change merge into the
    // one before it when both have that id, the same track and the same
    // `session` (the steps of one slider drag are one change).
    VNTrackEdit(const QString& text, KRTrackRef track, Step apply, Step revert, int id = -1,
                quint64 session = 0);

    void redo() override;
    void undo() override;
    int id() const override { return _id; }
    bool mergeWith(const QUndoCommand* other) override;

    // Pushes the change on the stack, which applies it; without a stack it
    // is applied alone (nothing to undo it with).
    static void push(QUndoStack* stack, VNTrackEdit* edit);

    // A track another one refers to, held weakly by a change, and the
    // file it must still belong to when the change is applied again: a
    // reference never comes back to a track the file no longer has.
    using Reference = std::weak_ptr<KRTrack>;
    using FileReference = std::weak_ptr<KRFile>;
    static KRTrackRef trackInFile(const FileReference& file, const Reference& track);

    // Ids of the changes that merge.
    enum MergeId { MergeVolume = 1 };

private:
    KRTrackRef _track;
    Step _apply;
    Step _revert;
    bool _wasEdited = false;
    int _id = -1;
    quint64 _session = 0;
};
