// Wires the converters into the save: the muxer's converter maker (audio to
// AAC, bitmap subtitles to text) and the file object's chapter preview
// maker. The program's start-up, the remux driver and tests call it.
#pragma once

class KRConverters {
public:
    // Safe to call more than once.
    static void install();
};
