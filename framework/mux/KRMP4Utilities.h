// Plain helpers on an open MP4 file handle, built from the library's C
// interface alone: track header flags, the movie's next track id and
// duration, track data sizes, the chapter and video tracks, display widths,
// track names, formats and languages, HD sizes, and the edit list that
// carries a track's start offset.
//
// Durations that reach the model are milliseconds; edit durations are in the
// movie time scale and media times in the track's time scale. None of these
// functions reports an error of its own: a property that cannot be read
// counts as 0, a failed change as false.
#pragma once

#include <QString>
#include <cstdint>

#include "mp4/mp4.h"

// "tkhd.flags" = 3 (enabled, in movie) or 2 (in movie only).
bool setTrackEnabledFlag(MP4FileRef file, MP4TrackId trackId);
bool setTrackDisabledFlag(MP4FileRef file, MP4TrackId trackId);
// "moov.mvhd.nextTrackId" = the largest track id + 1 (1 without tracks).
bool refreshNextTrackId(MP4FileRef file);
// "moov.mvhd.duration" = the largest "tkhd.duration" (0 without tracks).
bool refreshMovieDuration(MP4FileRef file);

// The sum of the track's sample sizes, in bytes.
uint64_t trackDataSize(MP4FileRef file, MP4TrackId trackId);
// The first track of handler type "vide", or 0.
MP4TrackId locateFirstVideoTrack(MP4FileRef file);
// The coded width scaled by the pixel aspect ("pasp") when it has both
// spacings, else the coded width.
uint16_t pixelAspectWidth(MP4FileRef file, MP4TrackId trackId);
// The track that the first "tref.chap" of the file names first (the chapter
// text track), or 0.
MP4TrackId chapterReferenceTrack(MP4FileRef file);
// The second track of the first "tref.chap" that names two (the chapter
// preview pictures), or 0.
MP4TrackId previewReferenceTrack(MP4FileRef file);
// Removes every track's "tref.chap".
void clearChapterReferences(MP4FileRef file);
// 2 for more than 1280 x 720, 1 for 720p-like sizes, else 0.
int classifyHdSize(uint64_t width, uint64_t height);

// The stored track name, or the default name of the track's handler type
// passed through the application's translations.
QString describeTrackName(MP4FileRef file, MP4TrackId trackId);
// The format name of the track's sample entry ("H.264", "AAC", ...).
QString describeTrackFormat(MP4FileRef file, MP4TrackId trackId);
// The English name of the track's language ("Unknown" when it has none).
QString describeTrackLanguage(MP4FileRef file, MP4TrackId trackId);
// The language a subtitle file names by the last dotted part of its base
// name ("movie.en.srt" English, "movie.rus.srt" Russian, "film.French.srt"
// French); "English" for an empty part, "Unknown" for one that no lookup knows.
QString languageFromPathSuffix(const QString& path);

// The start offset the edit list gives the track, in milliseconds: positive
// when the track starts after the movie, negative when the start of its
// media is skipped.
int64_t readTrackStartOffset(MP4FileRef file, MP4TrackId trackId);
// The sum of the edit durations, or without edits (or with a sum of 0) the
// media duration, in the movie time scale.
uint64_t editListDuration(MP4FileRef file, MP4TrackId trackId);
// Rewrites the edit list so the track starts at the offset (milliseconds),
// then the track and movie durations. A skip longer than the media is cut to
// the media.
void applyTrackStartOffset(MP4FileRef file, MP4TrackId trackId, int64_t offset);
// Skips the `delay` samples an encoder put before the first source sample
// (AAC priming) and shows `length` samples after them (0: the rest of the
// media), in the track's time scale: every edit that shows media starts
// `delay` later and ends by the last source sample; without edits, one edit
// does it (as ffmpeg writes it). Then the track duration.
void hideEncoderDelay(MP4FileRef file, MP4TrackId trackId, uint64_t delay, uint64_t length);
// Gives the destination track the source track's edits (or, without any, one
// edit over the source's media duration). Always true.
bool cloneEditList(MP4FileRef file, MP4TrackId sourceTrackId, MP4TrackId destinationTrackId);

// The English default name of a track kind ("Sound Track"), translated.
QString localizedTrackKindName(const char* englishName);
// Whether the name is one of the English default names of the track kinds
// (or its translation), which the file stores as an empty name.
bool isDefaultTrackName(const QString& name);
