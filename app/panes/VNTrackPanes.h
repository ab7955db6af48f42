// The detail pane of a selected track, by its kind: the chapter pane for a
// chapter track, the video pane for video, subtitle and closed-caption
// tracks, the sound pane for sound tracks; none for anything else (and for
// no selection, whose pane is the tag editor's).
#pragma once

#include <memory>

class KRTrack;
class QWidget;
class VNDocument;

// The pane's edits go on the document's undo stack.
QWidget* makeTrackPane(VNDocument* document, const std::shared_ptr<KRTrack>& track, QWidget* parent);
