// MP4 to MP4 through the MP4 importer and the remux driver: packets, times,
// edit lists, chapters and tags as ffmpeg, ffprobe, AtomicParsley and
// mutagen see them; the codec records; files it cannot read; cancelled saves.
#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "framework/model/KRFile.h"
#include "framework/base/KRFormats.h"
#include "framework/mux/KRMP4Muxer.h"
#include "framework/model/KRMetadata.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/KRCodecRecords.h"
#include "importers/KRImporterFactory.h"
#include "capi/tags_test_support.h"
#include "importers/mp4/KRMp4Importer.h"
#include "tests/importers/remux_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::remux;

// Tests of two kinds share this fixture: those that run the remux driver on files and look at its
// exit code, output and result, and those that call the importer, the factory or KRFile directly.
class Mp4Importer : public testing::Test {
protected:
    // Googletest calls this once before the first test of the suite, not before each one, so
    // whatever the two installs set up is shared by all the tests here.
    static void SetUpTestSuite()
    {
        KRImporterFactory::install();
        KRMP4Muxer::install();
    }
};

// Opens a file for inspection; the caller closes the handle with MP4Close. A failed open is
// recorded as a test failure and the null handle is still returned, because the fatal ASSERT
// macros can only be used in functions that return void.
MP4FileRef readOnly(const std::string& path)
{
    MP4FileRef file = MP4Read(path.c_str());
    EXPECT_NE(file, nullptr) << path;
    return file;
}

TEST_F(Mp4Importer, ARemuxKeepsEveryPacketItsTimesTheEditListsChaptersAndTags)
{
    TempDir dir;
    const std::string source = fixture("file_movie.mp4");  // B-frames, AAC, AC-3, ALAC late, mov_text
    const std::string out = dir.file("out.m4v");
    const CommandResult r = runDriver({source, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(" s\n"), std::string::npos) << r.out;
    // Together with the check before it: there is exactly one newline and it follows " s", so a
    // successful run prints a single line that ends in a number of seconds' unit and nothing else.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;

    // Every stream's packets with their decode and presentation times.
    const std::vector<std::string> maps = mediaStreamMaps(source);
    // The source's streams are pinned down first. Without this, two equally empty lists would
    // compare equal and the packet loop below would check nothing.
    ASSERT_EQ(maps, (std::vector<std::string>{"0:v:0", "0:a:0", "0:a:1", "0:a:2", "0:s:0"}));
    EXPECT_EQ(mediaStreamMaps(out), maps);
    // Streams are compared one at a time, so a different interleaving of the tracks in the new
    // file does not count as a difference.
    for (const std::string& map : maps)
        EXPECT_EQ(packetSumLines(out, {map}), packetSumLines(source, {map})) << map;

    // The streams start where they did (the ALAC track half a second late).
    auto startTimes = [](const std::string& path) {
        std::vector<std::string> times;
        // Data streams and attached pictures are passed over, which keeps the chapter text track
        // and cover art out of the comparison. The times stay as strings and so must agree to the
        // last digit printed.
        for (const QJsonValue& s : streams(path))
            if (s.toObject().value("codec_type").toString() != "data" &&
                s.toObject().value("disposition").toObject().value("attached_pic").toInt() == 0)
                times.push_back(s.toObject().value("start_time").toString().toStdString());
        return times;
    };
    EXPECT_EQ(startTimes(out), startTimes(source));
    EXPECT_EQ(chapters(out), chapters(source));
    EXPECT_EQ(decodeErrors(out), "");

    // The edit lists, rescaled from the source's movie time scale to 600.
    MP4FileRef from = readOnly(source);
    MP4FileRef to = readOnly(out);
    const uint32_t fromScale = MP4GetTimeScale(from);
    EXPECT_EQ(MP4GetTimeScale(to), 600u);
    // Counts on both files giving the same media tracks the ids 1 to 5, in the same order.
    for (MP4TrackId id = 1; id <= 5; ++id) {
        std::vector<Edit> expected = edits(from, id);
        ASSERT_FALSE(expected.empty()) << id;
        uint64_t sum = 0;
        for (Edit& edit : expected) {
            // Only the duration is converted: it is in the movie's time scale, while an edit's
            // start is in the track's own, which the remux keeps. The division drops the fraction
            // per edit. At a source scale of 1000, two edits of 1001 become 600 each, in sum 1200,
            // where converting their total would give 1201; the track header has to hold the sum
            // of the converted edits.
            edit.duration = edit.duration * 600 / fromScale;
            sum += edit.duration;
        }
        EXPECT_EQ(edits(to, id), expected) << id << ": " << describe(edits(to, id));
        uint64_t headerDuration = 0;
        EXPECT_TRUE(MP4GetTrackIntegerProperty(to, id, "tkhd.duration", &headerDuration));
        EXPECT_EQ(headerDuration, sum) << id;
    }
    MP4Close(from, 0);
    MP4Close(to, 0);

    // The tags, as an outside reader sees them.
    const CommandResult tags = run({"AtomicParsley", out, "-t"});
    EXPECT_NE(tags.out.find("contains: Fixture Movie"), std::string::npos) << tags.out;
    EXPECT_NE(tags.out.find("contains: Some Artist"), std::string::npos) << tags.out;
}

// In a file with B-frames the first sample can have a composition offset above zero, so without an
// edit list the picture starts late. The remux is expected to add an edit that skips that lead.
TEST_F(Mp4Importer, AVideoTrackWithoutEditsShownLateGetsOneEditFromItsFirstOffset)
{
    TempDir dir;
    const std::string source = fixture("importers_bframes_noedit.mp4");
    const std::string out = dir.file("out.mp4");
    ASSERT_EQ(runDriver({source, out}).exitCode, 0);

    MP4FileRef from = readOnly(source);
    MP4FileRef to = readOnly(out);
    // This and the offset check below hold the fixture to its premise: no edit list, and a first
    // frame shown later than it is decoded. Otherwise the test could pass without meeting the
    // case.
    ASSERT_TRUE(edits(from, 1).empty());
    const MP4Duration firstOffset = MP4GetSampleRenderingOffset(from, 1, 1);
    ASSERT_GT(firstOffset, 0u);
    // The track's whole duration, converted from the track's time scale to the 600 units per
    // second of the output's movie header.
    const uint64_t duration = MP4ConvertFromTrackDuration(from, 1, MP4GetTrackDuration(from, 1), 600);
    // The start of the edit is the first sample's offset, left in track units, and its length is
    // in movie units. The frame decoded at 0 and shown at firstOffset thus lands at 0 on the
    // movie's timeline.
    EXPECT_EQ(edits(to, 1), (std::vector<Edit>{{int64_t(firstOffset), duration}})) << describe(edits(to, 1));
    MP4Close(from, 0);
    MP4Close(to, 0);

    // The first picture now shows at 0; the packets are the same.
    EXPECT_DOUBLE_EQ(streams(out)[0].toObject().value("start_time").toString().toDouble(), 0.0);
    // Only the packets' data is compared here, not their times, because the added edit moves the
    // presentation times.
    EXPECT_EQ(packetDataSums(out, "0:v:0"), packetDataSums(source, "0:v:0"));
}

TEST_F(Mp4Importer, TwoEditsAreCopiedRescaledAndTheHeaderDurationIsTheirSum)
{
    TempDir dir;
    const std::string source = copyFixture(dir, "importers_av_10s.mp4", "two_edits.mp4");
    {
        MP4FileRef file = MP4Modify(source.c_str());
        ASSERT_NE(file, nullptr);
        // Edits are numbered from 1 and the later ones move down when one is deleted, so deleting
        // number 1 until none remain clears the list.
        while (MP4GetTrackNumberOfEdits(file, 1) > 0)
            MP4DeleteTrackEdit(file, 1, 1);
        // The two units meet in each call below: the start of an edit counts in this track scale,
        // its length in the movie's. The return value is the number of the new edit, hence 1 and
        // then 2.
        const uint32_t scale = MP4GetTrackTimeScale(file, 1);
        // Two seconds from the start, then three from the sixth second on.
        ASSERT_EQ(MP4AddTrackEdit(file, 1, 1, 0, 2 * MP4GetTimeScale(file), false), 1u);
        ASSERT_EQ(MP4AddTrackEdit(file, 1, 2, 5 * scale, 3 * MP4GetTimeScale(file), false), 2u);
        // The close writes the changed edit list, so it has to come before the driver opens the
        // file.
        ASSERT_TRUE(MP4Close(file, 0));
    }
    const std::string out = dir.file("out.mp4");
    ASSERT_EQ(runDriver({source, out}).exitCode, 0);
    MP4FileRef from = readOnly(source);
    MP4FileRef to = readOnly(out);
    const int64_t scale = MP4GetTrackTimeScale(from, 1);
    // Two seconds at 600 units are 1200 and three are 1800, whatever the source's movie scale was.
    // The second start stays at five seconds in the track's own scale.
    EXPECT_EQ(edits(to, 1), (std::vector<Edit>{{0, 1200}, {5 * scale, 1800}})) << describe(edits(to, 1));
    uint64_t headerDuration = 0;
    MP4GetTrackIntegerProperty(to, 1, "tkhd.duration", &headerDuration);
    // 1200 + 1800: the header gives the length that is shown, not the ten seconds of media behind
    // it.
    EXPECT_EQ(headerDuration, 3000u);
    MP4Close(from, 0);
    MP4Close(to, 0);
    // ffmpeg plays the five seconds the two edits show.
    const double shown = probe(out, {"-show_entries", "stream=duration", "-select_streams", "v"})
                             .value("streams").toArray()[0].toObject().value("duration").toString().toDouble();
    EXPECT_NEAR(shown, 5.0, 0.05);
}

TEST_F(Mp4Importer, TheFactoryGivesMP4FamilyFilesThisImporterWithTheirTracks)
{
    TempDir dir;
    // The same movie under three names: extensions in mixed case must lead to the MP4 importer
    // just as the lower-case one does.
    for (const char* name : {"a.mp4", "b.M4V", "c.m4A"}) {
        const std::string path = copyFixture(dir, "file_movie.mp4", name);
        KRError error;
        auto importer = KRImporterFactory::importerForURL(QUrl::fromLocalFile(QString::fromStdString(path)), &error);
        ASSERT_TRUE(std::dynamic_pointer_cast<KRMp4Importer>(importer)) << name;
        // The five media tracks and the chapters, in the source's order,
        // each fed by this importer.
        ASSERT_GE(importer->tracks().size(), 6u) << name;
        EXPECT_EQ(importer->tracks()[0]->format(), "H.264");
        EXPECT_EQ(importer->tracks()[2]->format(), "AC-3");
        // The helper refers to its importer through a weak pointer, as the lock() shows. The
        // tracks alone do not keep the importer alive, so a caller has to hold it for as long as
        // it reads from them.
        for (const auto& track : importer->tracks())
            EXPECT_EQ(track->muxerHelper()->importer.lock(), importer);
        ASSERT_TRUE(importer->metadata());
        EXPECT_EQ(importer->metadata()->tagsDict().value("Name").toString(), "Fixture Movie");
    }
}

TEST_F(Mp4Importer, CodecRecordsComeFromTheSourceTracks)
{
    // Creates the importer directly, without the factory's choice by extension.
    auto importer =
        createImporter<KRMp4Importer>(QUrl::fromLocalFile(QString::fromStdString(fixture("file_movie.mp4"))), nullptr);
    ASSERT_TRUE(importer);
    const auto& tracks = importer->tracks();
    // As the file object does when it takes the tracks.
    for (const auto& track : tracks)
        track->setSourceId(track->Id());

    // avcC: version 1, the source's profile, compatibility and level, two
    // bits of length size, then the sets with their counts.
    MP4FileRef source = readOnly(fixture("file_movie.mp4"));
    // Despite its name this receives the first sequence parameter set, not an esds box. The
    // library allocates the buffer, so it is copied into a QByteArray and then released with
    // MP4ReleaseMemory.
    uint8_t* esds = nullptr;
    uint32_t esdsSize = 0;
    ASSERT_TRUE(MP4GetTrackBytesProperty(source, 1, "mdia.minf.stbl.stsd.avc1.avcC.sequenceEntries.sequenceParameterSetNALUnit", &esds, &esdsSize));
    const QByteArray sps(reinterpret_cast<char*>(esds), qsizetype(esdsSize));
    MP4ReleaseMemory(esds);
    MP4Close(source, 0);
    const QByteArray avc = importer->magicCookieForTrack(*tracks[0]);
    // The parameter set starts at byte 8: four bytes of version and profile data, one for the
    // length size, one for the count, and two for the set's own length. The size is asserted first
    // because the lines below index into the record.
    ASSERT_GE(avc.size(), 8 + sps.size());
    // The profile, compatibility and level bytes follow the one-byte NAL header in the parameter
    // set, so bytes 1 to 3 of the set must reappear as bytes 1 to 3 of the record.
    EXPECT_EQ(avc.left(4).toHex(), QByteArray("01").append(sps.mid(1, 3).toHex()));
    // The field stores the length size minus one. The whole byte is compared, so the six bits
    // above the field are expected to be zero.
    EXPECT_EQ(uint8_t(avc[4]), 3);  // four-byte lengths
    EXPECT_EQ(uint8_t(avc[5]), 1);
    EXPECT_EQ(avc.mid(8, sps.size()), sps);

    // AC-3: the dac3 values as the 48-byte record; ffmpeg made 5.1 at 48 kHz.
    KRAc3Config ac3;
    ASSERT_TRUE(readAc3ConfigRecord(importer->magicCookieForTrack(*tracks[2]), &ac3));
    // In AC-3, fscod 0 is 48 kHz, acmod 7 is three front and two surround channels, and lfeon adds
    // the low-frequency channel: together 5.1.
    EXPECT_EQ(ac3.fscod, 0u);
    EXPECT_EQ(ac3.acmod, 7u);
    EXPECT_EQ(ac3.lfeon, 1u);

    // AAC: the AudioSpecificConfig; ALAC: its cookie; text: none.
    EXPECT_EQ(importer->magicCookieForTrack(*tracks[1]).left(2).toHex(), "1190");
    EXPECT_EQ(importer->magicCookieForTrack(*tracks[3]).size(), 24);
    EXPECT_TRUE(importer->magicCookieForTrack(*tracks[4]).isEmpty());
    // Agrees with the AAC configuration checked above: the bits of 0x1190 split into 00010, 0011
    // and 0010, which is object type 2 (AAC-LC), frequency index 3 (48000 Hz) and two channels.
    EXPECT_EQ(importer->timescaleForTrack(*tracks[1]), 48000u);
    // This is the size in stored pixels. The same movie has a pixel aspect of 32:27 and is shown
    // 379 wide, which the size here does not take into account.
    const KRFrameSize size = importer->sizeForTrack(*tracks[0]);
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, 240);
}

// A subpicture track's palette: sixteen Y'CrCb entries become 0x00RRGGBB,
// and a configuration of fewer entries gives only those (the rest 0).
TEST_F(Mp4Importer, TheSubpicturePaletteIsReadWithItsLength)
{
    TempDir dir;
    struct Case {
        QByteArray config;
        std::vector<uint32_t> expected;  // the first entries; the rest are 0
    };
    // 00eb8080 is Y 235 with both colour differences at the neutral 128, so white in video range;
    // 00108080 is Y 16, so black. The second case has three bytes, less than one entry, and must
    // give no colour at all instead of a partly read one.
    const Case cases[] = {
        {QByteArray::fromHex("00eb8080 00108080"), {0xFFFFFF, 0x000000}},
        {QByteArray::fromHex("00eb80"), {}},
        {[] {
             QByteArray full;
             for (int i = 0; i < 16; ++i)
                 full.append(QByteArray::fromHex("00eb8080"));
             return full;
         }(),
         std::vector<uint32_t>(16, 0xFFFFFF)},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("subp.mp4");
        // The cases share one path, so the file of the case before is removed first.
        std::filesystem::remove(path);
        {
            const char* brands[] = {"mp42"};
            MP4FileRef file = MP4CreateEx(path.c_str(), 0, 1, 1, "mp42", 0, brands, 1);
            const MP4TrackId id = MP4AddSubpicTrack(file, 90000, 720, 576);
            ASSERT_TRUE(MP4SetTrackESConfiguration(file, id, reinterpret_cast<const uint8_t*>(c.config.constData()),
                                                   uint32_t(c.config.size())));
            // A subpicture unit opens with its own length in big-endian order: 00 04 stands for
            // the four bytes of this whole sample.
            const uint8_t unit[4] = {0, 4, 0, 0};
            MP4WriteSample(file, id, unit, 4, 90000, 0, true);
            ASSERT_TRUE(MP4Close(file, 0));
        }
        auto importer = createImporter<KRMp4Importer>(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr);
        ASSERT_TRUE(importer);
        const KRTrackRef track = importer->tracks()[0];
        track->setSourceId(track->Id());
        const QByteArray record = importer->magicCookieForTrack(*track);
        // The record has sixteen entries of four bytes however short the configuration was. This
        // must hold before the loop, whose last copy reads bytes 60 to 63.
        ASSERT_EQ(record.size(), 64);
        for (size_t i = 0; i < 16; ++i) {
            uint32_t entry = 0;
            // Entries are copied as native 32-bit integers, so the record is in the machine's byte
            // order and not in a fixed one.
            std::memcpy(&entry, record.constData() + 4 * i, 4);
            const uint32_t expected = i < c.expected.size() ? c.expected[i] : 0;
            // Blue, green and red are compared one by one, with room for the rounding of the
            // colour conversion. Comparing whole entries would turn a difference of one in red
            // into 65536.
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((entry >> shift) & 0xFF), int((expected >> shift) & 0xFF), 2)
                    << c.config.toHex().toStdString() << " entry " << i;
        }
    }
}

// A VobSub palette read back from an MP4 file and written again is written
// unchanged: Matroska to MP4, then MP4 to MP4 twice, keeps the colours the
// source gave (within the rounding of one conversion) and the stored bytes
// the players read.
TEST_F(Mp4Importer, AVobSubPaletteSurvivesPassesThroughMP4)
{
    TempDir dir;
    // The first entry is pure blue, and the check of the stored bytes at the end of the test
    // depends on that.
    const std::vector<uint32_t> palette = {0x0000ff, 0x00ff00, 0xff0000, 0xff00ff, 0xffffff, 0x000000,
                                           0x808080, 0x123456, 0xfedcba, 0x7f7f00, 0x00c0c0, 0x404040,
                                           0xe0e0e0, 0x102030, 0xa0b0c0, 0x010203};
    // The fixture's pair with its palette line replaced.
    QStringList names;
    // Six hexadecimal digits with leading zeros, so 0x0000ff is written as 0000ff and not as ff.
    for (uint32_t colour : palette)
        names.append(QStringLiteral("%1").arg(colour, 6, 16, QLatin1Char('0')));
    const std::string idx = dir.file("palette.idx");
    {
        QFile in(QString::fromStdString(fixture("mkvimp_src_vobsub.idx")));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
        for (QString& line : lines)
            if (line.startsWith(QLatin1String("palette: ")))
                line = QStringLiteral("palette: ") + names.join(QStringLiteral(", "));
        // Both QFile objects close at the end of this block, which flushes the new index file
        // before mkvmerge reads it.
        QFile out(QString::fromStdString(idx));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lines.join(u'\n').toUtf8());
    }
    // The picture data takes the index file's base name, because mkvmerge is given only the .idx
    // and looks for the .sub beside it.
    std::filesystem::copy_file(fixture("mkvimp_src_vobsub.sub"), dir.file("palette.sub"));
    const std::string mkv = dir.file("palette.mkv");
    const CommandResult made = run({"mkvmerge", "-q", "-o", mkv, idx});
    ASSERT_EQ(made.exitCode, 0) << made.err << made.out;

    // Turns a 64-byte record into sixteen colours. A record of another size gives sixteen zeros,
    // so nothing is read past its end and the colour comparison fails instead.
    auto colours = [](const QByteArray& record) {
        std::vector<uint32_t> out(16, 0);
        if (record.size() == 64)
            std::memcpy(out.data(), record.constData(), 64);
        return out;
    };
    // Gives two views of the first VobSub track in a file: the configuration bytes as they are
    // stored go to the out parameter, and the importer's converted palette is returned. If the
    // bytes cannot be read, the out parameter stays empty and the caller's size check fails.
    auto subpicture = [](const std::string& path, QByteArray* stored) {
        auto importer = createImporter<KRMp4Importer>(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr);
        EXPECT_TRUE(importer) << path;
        if (!importer)
            return QByteArray();
        for (const KRTrackRef& track : importer->tracks()) {
            if (track->format() != KRFormatNameVobSub)
                continue;
            track->setSourceId(track->Id());
            MP4FileRef file = MP4Read(path.c_str());
            uint8_t* config = nullptr;
            uint32_t size = 0;
            if (file && MP4GetTrackESConfiguration(file, track->Id(), &config, &size))
                *stored = QByteArray(reinterpret_cast<const char*>(config), qsizetype(size));
            MP4ReleaseMemory(config);
            MP4Close(file, 0);
            return importer->magicCookieForTrack(*track);
        }
        ADD_FAILURE() << "no VobSub track in " << path;
        return QByteArray();
    };

    std::string from = mkv;
    QByteArray firstStored;
    std::vector<uint32_t> firstRead;
    // Pass 1 goes from Matroska to MP4; passes 2 and 3 each read the MP4 file that the pass before
    // wrote.
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        const std::string to = dir.file("pass" + std::to_string(pass) + ".mp4");
        const CommandResult r = runDriver({from, to});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        QByteArray stored;
        const std::vector<uint32_t> read = colours(subpicture(to, &stored));
        ASSERT_EQ(stored.size(), 64);
        // Each pass is held against the source palette, not against the pass before, so small
        // errors that add up would be noticed. The shift binds tighter than the mask, which makes
        // each term one colour channel.
        for (size_t i = 0; i < 16; ++i)
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int(read[i] >> shift & 0xFF), int(palette[i] >> shift & 0xFF), 4)
                    << "entry " << i << ": " << std::hex << read[i] << " for " << palette[i];
        if (pass == 1) {
            firstStored = stored;
            firstRead = read;
        } else {
            // From the second pass on no tolerance is allowed: the stored bytes and the colours
            // read must equal those of pass 1, so converting back and forth may lose precision
            // once but not again.
            EXPECT_EQ(stored.toHex().toStdString(), firstStored.toHex().toStdString());
            EXPECT_EQ(read, firstRead);
        }
        from = to;
    }
    // Stored as 0, Y, Cr, Cb: blue is Y 40, Cr 109, Cb 239.
    EXPECT_EQ(firstStored.left(4).toHex().toStdString(), "00286def");
}

TEST_F(Mp4Importer, FilesItCannotReadAreErrorsWithTheirReason)
{
    TempDir dir;
    const std::string text = dir.file("notes.mp4");
    writeFile(text, std::string("not a movie at all\n"));
    // A QuickTime movie under an .mp4 name: the extension selects the MP4 importer, which must
    // then refuse the content.
    const std::string quicktime = fixture("importers_quicktime_named.mp4");
    // Plain text, a QuickTime movie and a path that does not exist must all end in the same error,
    // from the factory and from the driver.
    for (const std::string& path : {text, quicktime, dir.file("missing.mp4")}) {
        KRError error;
        EXPECT_EQ(KRImporterFactory::importerForURL(QUrl::fromLocalFile(QString::fromStdString(path)), &error),
                  nullptr)
            << path;
        EXPECT_EQ(error.code(), KRErrorFile);
        EXPECT_EQ(error.localizedDescription(), "The movie could not be opened.");
        EXPECT_EQ(error.localizedRecoverySuggestion(), "The file is not a mp4 file.");

        const CommandResult r = runDriver({path, dir.file("out.mp4")});
        EXPECT_EQ(r.exitCode, 1) << path;
        // The driver prints the description and the recovery suggestion as one line, joined by a
        // space.
        EXPECT_NE(r.err.find("The movie could not be opened. The file is not a mp4 file."), std::string::npos)
            << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.mp4")));
    }
    // An extension no importer reads, and a wrong command line.
    const std::string notes = dir.file("notes.xyz");
    // The content plays no part here; the message names the extension it was refused for.
    writeFile(notes, std::string("x"));
    CommandResult r = runDriver({notes, dir.file("out.mp4")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No importer reads \"xyz\" files."), std::string::npos) << r.err;
    // An option the driver does not know is answered with the usage text, before any complaint
    // about the .xyz source.
    r = runDriver({"--fast", notes, dir.file("out.mp4")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("usage: vantrel-remux"), std::string::npos) << r.err;
}

TEST_F(Mp4Importer, ASourceWithNoTrackToWriteIsAnErrorNamingItsFormats)
{
    TempDir dir;
    const std::string out = dir.file("out.mp4");
    const CommandResult r = runDriver({fixture("importers_vp9_opus.mp4"), out});
    EXPECT_EQ(r.exitCode, 1);
    // The formats are listed in the order of the source's tracks, so the user can see what was
    // found and could not be written.
    EXPECT_NE(r.err.find("No track of the source can be written to an MP4 file (vp09, Opus)."), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A track the muxer can give no MP4 track (a subpicture track without its
// palette) is left out of the loop; the save then fails with a reason.
TEST_F(Mp4Importer, ATrackLeftOutOfTheMuxFailsTheSaveWithAReason)
{
    TempDir dir;
    const std::string source = copyFixture(dir, "importers_bframes_noedit.mp4", "no_palette.mp4");
    {
        MP4FileRef file = MP4Modify(source.c_str());
        ASSERT_NE(file, nullptr);
        // Unlike in the palette test, no ES configuration is set on this track, so the importer
        // has no palette to offer for it.
        const MP4TrackId id = MP4AddSubpicTrack(file, 90000, 720, 576);
        const uint8_t unit[4] = {0, 4, 0, 0};
        ASSERT_TRUE(MP4WriteSample(file, id, unit, 4, 90000, 0, true));
        ASSERT_TRUE(MP4Close(file, 0));
    }
    const std::string out = dir.file("out.mp4");
    const CommandResult r = runDriver({source, out});
    EXPECT_EQ(r.exitCode, 1);
    // The video track beside it could be written, yet the save as a whole fails. The message names
    // the track, its format, the source file and the way out, and no file with only the video is
    // left behind.
    EXPECT_NE(r.err.find("vantrel-remux: Error: couldn't mux subtitle track The subtitle track \"Subtitle Track\" "
                         "(VobSub) from \"no_palette.mp4\" was left out of the file: the source gives no VobSub "
                         "palette for it. Untick it and save again."),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// With --convert the AC-3 track gains an AAC copy (stereo, before it, as
// its fallback) and the rest passes through; --previews adds the chapter
// pictures at the video's display width.
TEST_F(Mp4Importer, ConvertingGivesTheAc3TrackAnAacCopy)
{
    TempDir dir;
    const std::string out = dir.file("out.m4v");
    const CommandResult r = runDriver({"--convert", "--previews", fixture("file_movie.mp4"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> codecs;
    QJsonObject preview;
    for (const QJsonValue& value : streams(out)) {
        const QJsonObject stream = value.toObject();
        codecs.push_back(stream.value("codec_name").toString().toStdString());
        // The height of the video tells the chapter pictures from any other MJPEG stream, such as
        // cover art.
        if (codecs.back() == "mjpeg" && stream.value("height").toInt() == 240)
            preview = stream;
    }
    const auto ac3 = std::find(codecs.begin(), codecs.end(), "ac3");
    ASSERT_NE(ac3, codecs.end());
    // Makes the step back to the stream before the AC-3 track valid.
    ASSERT_NE(ac3, codecs.begin());
    EXPECT_EQ(*(ac3 - 1), "aac");
    // The source's own AAC track, passed through, and the new copy of the AC-3 track.
    EXPECT_EQ(std::count(codecs.begin(), codecs.end(), "aac"), 2);
    ASSERT_FALSE(preview.isEmpty()) << "no preview track";
    // 320 * 32 / 27 is 379.26, which gives 379.
    EXPECT_EQ(preview.value("width").toInt(), 379) << "320 pixels of 32:27";
    EXPECT_EQ(preview.value("nb_frames").toString(), "2") << "one per chapter";
}

// Cancels the save at its first progress report.
struct CancellingDelegate : KRFileDelegate {
    // Set after construction, since KRFile takes the delegate in its constructor and so has to be
    // made second. It must be set before the save starts, because the first report uses it.
    KRFile* file = nullptr;
    int reports = 0;
    bool answersProgressStatus() const override { return true; }
    void progressStatus(float) override
    {
        // Only the first report cancels, but later ones would still be counted. A final count of 1
        // therefore shows that no report followed the cancel.
        if (reports++ == 0)
            file->cancel();
    }
};

std::shared_ptr<KRFileImporterBase> importerOf(const std::string& path)
{
    auto importer = KRImporterFactory::importerForURL(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr);
    EXPECT_TRUE(importer) << path;
    return importer;
}

TEST_F(Mp4Importer, ACancelledNewFileLeavesNothing)
{
    TempDir dir;
    // Held until the end of the test, because the tracks handed to the file refer to their
    // importer only weakly.
    auto importer = importerOf(fixture("importers_av_10s.mp4"));
    CancellingDelegate delegate;
    KRFile file(&delegate);
    delegate.file = &file;
    for (const auto& track : importer->tracks())
        file.addTrack(track);
    const std::string out = dir.file("cancelled.mp4");
    KRError error;
    EXPECT_FALSE(file.writeToUrl(QUrl::fromLocalFile(QString::fromStdString(out)), {}, &error));
    // A cancel counts as a failed save but has a code of its own, by which a caller can tell it
    // from a real error.
    EXPECT_EQ(error.code(), KRErrorSaveCancelled);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(delegate.reports, 1);
}

TEST_F(Mp4Importer, ACancelledUpdateLeavesOnlyTheOriginalTracks)
{
    TempDir dir;
    const std::string target = copyFixture(dir, "importers_bframes_noedit.mp4", "target.mp4");
    const std::string before = packetSumLines(target, {"0"});
    const auto original = readFile(target);

    auto importer = importerOf(fixture("importers_av_10s.mp4"));
    CancellingDelegate delegate;
    auto file = KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromStdString(target)), &delegate);
    ASSERT_TRUE(file);
    delegate.file = file.get();
    for (const auto& track : importer->tracks())
        file->addTrack(track);
    KRError error;
    EXPECT_FALSE(file->updateMP4FileWithAttributes({}, &error));
    EXPECT_EQ(error.code(), KRErrorSaveCancelled);
    // The target had one video stream. Neither of the two added tracks may remain, and the video's
    // packets must be as they were.
    EXPECT_EQ(streams(target).size(), 1);
    EXPECT_EQ(packetSumLines(target, {"0"}), before);

    // Without the cancel the same update adds the two tracks.
    auto again = KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromStdString(target)), nullptr);
    // A new importer and a new file object are used, so nothing the cancelled save did to the
    // first ones can affect this update.
    auto second = importerOf(fixture("importers_av_10s.mp4"));
    for (const auto& track : second->tracks())
        again->addTrack(track);
    ASSERT_TRUE(again->updateMP4FileWithAttributes({}, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(streams(target).size(), 3);
    // The added tracks come after the existing one, so stream 1 of the target is stream 0 of the
    // source.
    EXPECT_EQ(packetTimes(target, 1), packetTimes(fixture("importers_av_10s.mp4"), 0));
}

// Integer tags that mutagen wrote wider than 4 bytes (a content id of 2^31
// or more, a genre id past 32 bits) and the others beside them keep their
// values, as mutagen reads them, through a remux into a new file and
// through a title edit saved in place.
TEST_F(Mp4Importer, WideIntegerTagsKeepTheirValuesThroughARemuxAndASaveInPlace)
{
    const std::string source = fixture("tags_wide_ids.m4v");
    // The values show any narrowing: 3000000000 would turn negative as a signed 32-bit number,
    // 8589934597 is 2^33 + 5 and would become 5 in 32 bits, 70000 would become 4464 in 16 bits,
    // and -5 would become 4294967291 if its sign were lost.
    const std::vector<std::pair<std::string, std::string>> numbers = {
        {"cnID", "3000000000"}, {"geID", "8589934597"}, {"atID", "-5"}, {"tmpo", "70000"},
        {"tvsn", "2"},          {"stik", "10"},         {"rtng", "4"},
    };
    auto expectTags = [&](const std::string& path, const std::string& title) {
        tags::Readings m = tags::mutagenTags(path);
        EXPECT_EQ(m["\xC2\xA9nam"], std::vector<std::string>{title}) << path;
        for (const auto& [code, value] : numbers)
            EXPECT_EQ(m[code], std::vector<std::string>{value}) << code << " in " << path;
    };
    // The source is checked first, so a wrong value later on comes from the save and not from the
    // fixture.
    expectTags(source, "Wide ids");

    TempDir dir;
    const std::string out = dir.file("out.m4v");
    const CommandResult r = runDriver({source, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectTags(out, "Wide ids");

    const std::string inPlace = copyFixture(dir, "tags_wide_ids.m4v", "in_place.m4v");
    auto file = KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromStdString(inPlace)), nullptr);
    ASSERT_NE(file, nullptr);
    // Only the title changes, so every number in the list must come through the in-place save as
    // it was.
    file->metadata()->setTag(QStringLiteral("New title"), QStringLiteral("Name"));
    KRError error;
    ASSERT_TRUE(file->updateMP4FileWithAttributes({}, &error)) << error.localizedDescription().toStdString();
    expectTags(inPlace, "New title");
}

TEST_F(Mp4Importer, TheDriverAddsTracksToAnExistingFileInPlace)
{
    TempDir dir;
    const std::string target = copyFixture(dir, "importers_bframes_noedit.mp4", "target.mp4");
    const std::vector<std::string> before = packetTimes(target, 0);
    const CommandResult r = runDriver({"--update", fixture("importers_av_10s.mp4"), target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(streams(target).size(), 3);
    EXPECT_EQ(packetTimes(target, 0), before);
    EXPECT_EQ(packetDataSums(target, "0:0"), packetDataSums(fixture("importers_bframes_noedit.mp4"), "0:0"));
    // With the video at index 0, the source's streams 0 and 1 become 1 and 2 in the target.
    EXPECT_EQ(packetTimes(target, 2), packetTimes(fixture("importers_av_10s.mp4"), 1));
    EXPECT_EQ(packetDataSums(target, "0:2"), packetDataSums(fixture("importers_av_10s.mp4"), "0:1"));
}

// An update of a file that another editor holds is refused at once: the
// driver says that the file is being changed by another program and exits
// with 1, the file untouched. Two updates started a little apart each add
// their two tracks or are refused so; never do both report success with
// one update missing, and the file stays whole.
TEST_F(Mp4Importer, TwoDriversUpdatingOneFileNeverBothSucceedWithOneLost)
{
    TempDir dir;
    const std::string target = copyFixture(dir, "importers_bframes_noedit.mp4", "target.mp4");
    const std::string source = fixture("importers_av_10s.mp4");
    const std::vector<std::string> before = packetDataSums(target, "0:0");
    {
        const auto bytes = readFile(target);
        // This handle stays open for writing while the driver runs, which makes the test itself
        // the other editor. It is closed before the rounds below, or each of those updates would
        // be refused too.
        MP4FileRef editor = MP4Modify(target.c_str());
        ASSERT_NE(editor, nullptr);
        const CommandResult refused = runDriver({"--update", source, target});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find("vantrel-remux: Unable to open the file"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("being changed by another program"), std::string::npos) << refused.err;
        EXPECT_EQ(readFile(target), bytes);
        MP4Close(editor, 0);
    }
    // The target is not restored between the rounds, so the expected number of streams grows from
    // its single video stream.
    qsizetype expected = 1;
    for (int offset : {0, 40, 120, 250}) {
        SCOPED_TRACE("second driver " + std::to_string(offset) + " ms later");
        // The second driver waits and runs on a thread of its own while the first runs on this
        // one. The offsets start it at different points of the first driver's work, from the same
        // moment to a quarter of a second later.
        auto later = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(offset));
            return runDriver({"--update", source, target});
        });
        const CommandResult first = runDriver({"--update", source, target});
        const CommandResult second = later.get();
        int updated = 0;
        for (const CommandResult* r : {&first, &second}) {
            if (r->exitCode == 0) {
                updated++;
                continue;
            }
            EXPECT_EQ(r->exitCode, 1);
            EXPECT_NE(r->err.find("Unable to open the file"), std::string::npos) << r->err;
            EXPECT_NE(r->err.find("being changed by another program"), std::string::npos) << r->err;
        }
        // The two may not refuse each other: at least one update has to go through in each round.
        EXPECT_GE(updated, 1);
        // Each reported success must have added its two tracks. If both succeed in the first
        // round, 1 + 4 makes 5 streams; if one is refused, 3. A lost update would leave fewer
        // streams than the exit codes promise.
        expected += 2 * updated;
        ASSERT_EQ(streams(target).size(), expected);
    }
    EXPECT_EQ(packetDataSums(target, "0:0"), before);
    // Stream 2 comes from the first update that succeeded, and must still be whole after all the
    // later ones.
    EXPECT_EQ(packetDataSums(target, "0:2"), packetDataSums(source, "0:1"));
    EXPECT_EQ(decodeErrors(target), "");
}

TEST_F(Mp4Importer, ASourceTrackWithoutATimeScaleFailsTheSaveWithItsReason)
{
    TempDir dir;
    const std::string source = copyFixture(dir, "importers_av_10s.mp4", "no_scale.mp4");
    {
        MP4FileRef file = MP4Modify(source.c_str());
        ASSERT_NE(file, nullptr);
        // Only track 2 loses its time scale; track 1 stays usable, and still the whole save must
        // fail and leave no file.
        ASSERT_TRUE(MP4SetTrackIntegerProperty(file, 2, "mdia.mdhd.timeScale", 0));
        ASSERT_TRUE(MP4Close(file, 0));
    }
    const std::string out = dir.file("out.mp4");
    const CommandResult r = runDriver({source, out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Failed to create track"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no time scale"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
