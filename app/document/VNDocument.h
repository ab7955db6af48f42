// One MP4 file being edited: the document holds one KRFile, its change
// count and its undo stack, and does the model side of everything the
// document window offers: opening and reloading, saving (off the interface
// thread), optimizing, exporting a track, track commands, drops, imports
// and the validation of the window's commands. It needs no widgets: the
// window (VNDocumentWindow) shows what it announces and asks it what to do.
//
// Lives on the interface thread; only the save's worker runs elsewhere, and
// it reaches the document through queued calls alone.
#pragma once

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <vector>

#include "app/document/VNDocumentParts.h"
#include "framework/base/KRError.h"
#include "framework/model/KRFile.h"

class KRMetadata;
class KRTrack;

// What a change does to the change count (the document is edited while the
// count is not 0).
enum class VNChangeType { Done, Undone, Cleared };

enum class VNSaveOperation { Save, SaveAs, SaveTo, Autosave };

// The commands of the document window whose state the document decides.
enum class VNDocumentAction {
    Save,
    SaveAs,
    Revert,
    SaveAndOptimize,
    SelectMetadataFile,
    SelectFile,
    DeleteTrack,
    SearchMetadata,
    SendToQueue,
    SendToExternalApp,
    ShowTrackOffsetSheet,
    AddChaptersEvery,
    ITunesFriendlyTrackGroups,
    Export,
};

// The toolbar items of the document window.
enum class VNToolbarItem { AddTracks, DeleteTrack, SearchMetadata, SendToQueue, Other };

// What the window's save panel starts with.
struct VNSavePanelSetup {
    // The extension the panel allows ("m4v"), or empty for any.
    QString allowedExtension;
    // The proposed name without extension, or empty to leave it alone.
    QString defaultName;
    // The selected item of the format pop-up: the allowed extension's, else
    // the default format's.
    int formatIndex = 0;
    // Check the 64-bit data box (never unchecks it).
    bool check64BitData = false;
};

// What the export panel starts with for a track.
struct VNExportSetup {
    QString defaultName;        // without extension
    QString allowedExtension;   // "srt" or "txt"
};

class VNDocument : public QObject, public KRFileDelegate, public VNFileImportDelegate {
    Q_OBJECT

public:
    // A new, untitled document: an empty file object with no file on disk.
    explicit VNDocument(QObject* parent = nullptr);
    ~VNDocument() override;

    // ---- Document life --------------------------------------------------------------
    // Opens an MP4 file; on failure the error (when given) is the system's
    // status error -4 ("unimplemented") and the document holds nothing new.
    bool readFromURL(const QUrl& url, KRError* error);
    // Reads the file again, dropping every unsaved change.
    bool revertToContentsOfURL(const QUrl& url, KRError* error);
    // Reopens the file after a save; closes the document when it cannot be
    // read. Nothing for an empty URL.
    void reloadFile(const QUrl& url);

    std::shared_ptr<KRFile> mp4File() const { return _mp4File; }
    // Replaces the file object (tracks and pane are shown afresh).
    void setMp4File(std::shared_ptr<KRFile> file);

    // The file on disk behind the document, or empty while untitled.
    QUrl fileURL() const;
    // The window title: the file's name, or "Untitled".
    QString displayName() const;

    // ---- Changes --------------------------------------------------------------------
    // Undo commands pushed here count as changes; undoing one takes it back.
    QUndoStack* undoStack() { return &_undoStack; }
    void updateChangeCount(VNChangeType change);
    bool isDocumentEdited() const { return _changeCount != 0; }
    // Drops the undo history without changing the change count (the pane
    // it belonged to is gone, or the file object was replaced).
    void clearUndoHistory();

    // ---- Saving ---------------------------------------------------------------------
    // The save attributes from the settings, plus the two 64-bit options
    // for a Save As.
    QVariantMap saveAttributes(VNSaveOperation operation, bool data64, bool time64) const;
    // Saves on a worker thread while this thread turns a local event loop
    // that the worker's end quits. On success the written file is read
    // back; on failure or cancel the document keeps every unsaved edit and
    // the error is announced. Answers the success.
    bool writeSafelyToURL(const QUrl& url, VNSaveOperation operation, KRError* error);
    // The options of the save panel's accessory view, used by the next
    // Save As.
    void setSaveOptions(bool data64, bool time64);
    // Asks the running save to stop (the saving sheet's cancel button).
    void cancelSaveOperation();
    bool isSaving() const { return _saving; }
    // Save the file, then rewrite it with the movie box first.
    bool saveAndOptimize(KRError* error);
    void setOptimize(bool optimize) { _optimize = optimize; }
    bool optimizeRequested() const { return _optimize; }

    // The save panel's set-up; the format pop-up's choice.
    VNSavePanelSetup prepareSavePanel() const;
    // The extension of a format pop-up index (stored as VNSaveFormat).
    static QString extensionForSaveFormat(int index);
    // The format pop-up index of an extension ("mp4": 1), -1 for none.
    static int saveFormatForExtension(const QString& extension);
    // The URL ending in ".<extension>" (added unless it ends so, in any
    // case); unchanged for an empty extension.
    static QUrl urlWithExtension(const QUrl& url, const QString& extension);
    void setSaveFormat(int index);

    // ---- Exporting --------------------------------------------------------------------
    // Whether the track at the row can be exported: it exists, it is a
    // subtitle or chapter track, and it is in the file already.
    bool canExportTrack(int row) const;
    VNExportSetup exportSetup(int row) const;
    // Writes the track at the row (chapters as chapter text, subtitles as SRT).
    bool exportTrack(int row, const QUrl& url, KRError* error) const;

    // ---- Track commands -----------------------------------------------------------------
    void deleteTrack(int row);
    // Moves a new track (rows dragged in the track table); not a change of
    // the document.
    void moveTrack(int from, int to);
    // Adds the chapters of a chapter text file as the chapter track.
    void addChapterTrack(const QUrl& url);
    // Adds a chapter every N minutes from 0 up to the file's end; a chapter
    // track is made when there is none. An interval of 0 does nothing.
    void addChaptersEvery(int minutes);
    void iTunesFriendlyTrackGroups();
    // The start offset of the track in milliseconds, and setting it.
    qint64 trackOffset(int row) const;
    void setTrackOffset(int row, qint64 milliseconds);
    // Merges the tags of a metadata file ("xml", "nfo") or of an MP4 file.
    void addMetadata(const QUrl& url);
    // The metadata search's answer: merged, and "HD Video" from the size
    // of the video tracks.
    void metadataImportDone(const std::shared_ptr<KRMetadata>& metadata);

    // Hands the file object to the batch queue and closes the document: to
    // update its file in place (empty destination, for a file object on a
    // file on disk) or to write it to the destination. Nothing without a
    // queue.
    void sendToQueue(const QUrl& destination, bool data64, bool time64);
    // A pane changed what the track table shows of a track.
    void notifyTrackDataChanged() { emit trackDataChanged(); }

    // ---- Drops ---------------------------------------------------------------------------
    // Files dropped on the window: chapter text files are added, metadata
    // files merged, importable files opened in one import sheet (through
    // showImportSheetRequested); others are ignored. False without URLs.
    bool performDrop(const QList<QUrl>& urls);

    // ---- The import sheet ---------------------------------------------------------------
    void importDoneWithTracks(const std::vector<std::shared_ptr<KRTrack>>& tracks,
                              const std::shared_ptr<KRMetadata>& metadata) override;

    // ---- Validation -------------------------------------------------------------------------
    // `selectedRow` is the selected track row, or -1.
    bool validateAction(VNDocumentAction action, int selectedRow) const;
    bool validateToolbarItem(VNToolbarItem item, int selectedRow, bool applicationActive) const;

    // ---- KRFileDelegate (called on the saving thread) -------------------------------------
    bool answersProgressStatus() const override { return true; }
    void progressStatus(float percent) override;
    bool answersEndSave() const override { return true; }
    void endSave(KRFile& file) override;

signals:
    // The track list changed: reload the table and refresh the pane.
    void tracksChanged();
    // Only what the table shows of the tracks changed (the pane stays).
    void trackDataChanged();
    // Only the detail pane needs to be made again.
    void paneRefreshRequested();
    void editedChanged(bool edited);
    void fileURLChanged(const QUrl& url);
    // The window shows one import sheet for the files.
    void showImportSheetRequested(const QList<QUrl>& urls);
    // A save began ("Saving…"), its label changed ("Optimizing…"), its
    // progress moved (0 to 100; none yet means indeterminate), it ended.
    void saveStarted(const QString& label);
    void saveLabelChanged(const QString& label);
    void saveProgress(float percent);
    void saveEnded(bool success, const KRError& error);
    // The window presents the error in a sheet; also what a save that
    // succeeded could not read (code KRErrorSaveWarnings).
    void errorPresented(const KRError& error);
    // The document is done: the window and the document go.
    void closeRequested();

private:
    bool openFile(const QUrl& url, std::shared_ptr<KRFile>* file, KRError* error);
    void onUndoIndexChanged(int index);
    void endOfSave(const QUrl& url, bool success, const KRError& error);

    std::shared_ptr<KRFile> _mp4File;
    QUndoStack _undoStack;
    int _undoIndex = 0;
    bool _ignoreUndoIndex = false;
    int _changeCount = 0;
    bool _saving = false;
    std::atomic<bool> _cancelRequested{false};
    bool _optimize = false;
    bool _saveData64 = false;
    bool _saveTime64 = false;
};
