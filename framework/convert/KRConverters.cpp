/*
 * Registers the functions that the muxer and the file object call to get converters and chapter
 * previews, so neither has to name the converter classes here. makeConverter picks the converter
 * from the track's class and, for subtitles, its source format.
 */
#include "framework/convert/KRConverters.h"

#include <mutex>
#include <typeinfo>

#include "framework/convert/KRAudioConverter.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/convert/KRBitmapSubConverter.h"
#include "framework/convert/KRChaptersPreview.h"
#include "framework/model/KRFile.h"
#include "framework/base/KRFormats.h"
#include "framework/mux/KRMP4Muxer.h"
#include "framework/model/KRSubtitleTrack.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::shared_ptr<KRConverterProtocol> makeConverter(KRTrack& track, KRError* error)
{
    // typeid compares the exact class: an object of a class derived from KRAudioTrack would not
    // match here and would fall through.
    if (typeid(track) == typeid(KRAudioTrack)) {
        auto& audio = static_cast<KRAudioTrack&>(track);
        return KRAudioConverter::initWithTrack(audio, audio.mixdownType(), error);
    }
    if (typeid(track) == typeid(KRSubtitleTrack) &&
        (track.sourceFormat() == KRFormatNameVobSub || track.sourceFormat() == KRFormatNamePGS))
        return KRBitmapSubConverter::initWithTrack(static_cast<KRSubtitleTrack&>(track), error);
    // No converter applies to this track; error is left untouched.
    return nullptr;
}

}  // namespace

void KRConverters::install()
{
    static std::once_flag once;
    // Threads that call at the same time wait here until the first has finished, so each returns
    // with both makers set.
    std::call_once(once, [] {
        KRMP4Muxer::setConverterMaker(&makeConverter);
        KRFile::setChaptersPreviewMaker(&createChaptersPreview);
        // libav's codecs report statistics at their default level; only
        // their errors belong in the program's log.
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_ERROR);
    });
}
