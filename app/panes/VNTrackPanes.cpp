/*
 * Picks the pane widget from the track's runtime type and hands it the track and the document's
 * undo stack; the caller gets null when no pane fits.
 */
#include "app/panes/VNTrackPanes.h"

#include <typeinfo>

#include "app/document/VNDocument.h"
#include "app/panes/VNChapterView.h"
#include "app/panes/VNSoundView.h"
#include "app/panes/VNVideoView.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/model/KRVideoTrack.h"

QWidget* makeTrackPane(VNDocument* document, const std::shared_ptr<KRTrack>& track, QWidget* parent)
{
    if (!document || !track)
        return nullptr;
    const KRTrack& shown = *track;
    // An exact type match: a class derived from KRChapterTrack does not pass here and goes on to
    // the casts below, which do accept derived classes.
    if (typeid(shown) == typeid(KRChapterTrack))
        return new VNChapterView(std::static_pointer_cast<KRChapterTrack>(track), document->undoStack(), parent);
    if (auto video = std::dynamic_pointer_cast<KRVideoTrack>(track))
        return new VNVideoView(video, document->mp4File(), document->undoStack(), parent);
    if (auto sound = std::dynamic_pointer_cast<KRAudioTrack>(track))
        return new VNSoundView(sound, document->mp4File(), document->undoStack(), parent);
    return nullptr;
}
