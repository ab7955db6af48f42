// The importers of stand-alone files: text subtitles, closed captions,
// VobSub pairs and raw audio and video streams.
#pragma once

// Registers each of them with the importer factory under its extensions:
// "srt" and "smi", "scc", "idx", "ac3", "aac", "264" and "h264".
void registerStandaloneImporters();
